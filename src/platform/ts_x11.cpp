#include "ts_x11.h"

#include "ts_shortcut.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <map>
#include <set>
#include <utility>
#include <vector>

namespace ts {
namespace {

template <typename T> struct TFree {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using TReply = std::unique_ptr<T, TFree<T>>;

xcb_connection_t* QtConnection() {
    if (!qGuiApp)
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* connection = x11 ? x11->connection() : nullptr;
    return connection && !xcb_connection_has_error(connection) ? connection : nullptr;
}

// Asked of the server rather than of Qt: Qt lets a lost focus go only a moment later, so that
// a focus moving between its own windows does not flicker.
bool IsOurWindow(xcb_window_t window) {
    if (window == XCB_NONE || window == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    const QWindowList windows = QGuiApplication::allWindows();
    return std::any_of(windows.begin(), windows.end(), [window](const QWindow* ours) {
        return ours->handle() && ours->winId() == window;
    });
}

std::vector<xcb_window_t> RootWindows(xcb_connection_t* connection) {
    std::vector<xcb_window_t> roots;
    for (auto it = xcb_setup_roots_iterator(xcb_get_setup(connection)); it.rem;
         xcb_screen_next(&it))
        roots.push_back(it.data->root);
    return roots;
}

// The server's key and modifier maps as they are now; they change with the keyboard layout.
class TKeyboardMap {
public:
    explicit TKeyboardMap(xcb_connection_t* connection) {
        const xcb_setup_t* setup = xcb_get_setup(connection);
        FMinKeycode = setup->min_keycode;
        const auto count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        TReply<xcb_get_keyboard_mapping_reply_t> keys(xcb_get_keyboard_mapping_reply(
            connection, xcb_get_keyboard_mapping(connection, FMinKeycode, count), nullptr));
        if (keys) {
            FPerKeycode = keys->keysyms_per_keycode;
            const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(keys.get());
            FKeysyms.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(keys.get()));
        }
        TReply<xcb_get_modifier_mapping_reply_t> mods(xcb_get_modifier_mapping_reply(
            connection, xcb_get_modifier_mapping(connection), nullptr));
        if (mods) {
            const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(mods.get());
            for (int m = 0; m < 8; ++m)
                for (int i = 0; i < mods->keycodes_per_modifier; ++i)
                    if (const xcb_keycode_t code = codes[m * mods->keycodes_per_modifier + i])
                        FModifiers[m].push_back(code);
        }
    }

    // Every keycode that gives Sym in the first group, unshifted or shifted.
    std::vector<xcb_keycode_t> KeycodesOf(xcb_keysym_t sym) const {
        std::vector<xcb_keycode_t> codes;
        if (sym == 0 || FPerKeycode == 0)
            return codes;
        const int columns = std::min(FPerKeycode, 2);
        for (size_t k = 0; k * FPerKeycode < FKeysyms.size(); ++k)
            for (int c = 0; c < columns; ++c)
                if (FKeysyms[k * FPerKeycode + c] == sym) {
                    codes.push_back(xcb_keycode_t(FMinKeycode + k));
                    break;
                }
        return codes;
    }

    // The modifier bit that a key giving Sym sets; 0 when no modifier holds such a key.
    uint16_t MaskOf(xcb_keysym_t sym) const {
        const std::vector<xcb_keycode_t> codes = KeycodesOf(sym);
        for (int m = 0; m < 8; ++m)
            for (xcb_keycode_t code : FModifiers[m])
                if (std::find(codes.begin(), codes.end(), code) != codes.end())
                    return uint16_t(1u << m);
        return 0;
    }

    uint16_t AltMask() const {
        for (xcb_keysym_t sym : {XK_Alt_L, XK_Alt_R, XK_Meta_L})
            if (const uint16_t mask = MaskOf(sym))
                return mask;
        return XCB_MOD_MASK_1;
    }

    uint16_t MaskOf(Qt::KeyboardModifiers modifiers) const {
        uint16_t mask = 0;
        if (modifiers & Qt::ShiftModifier)
            mask |= XCB_MOD_MASK_SHIFT;
        if (modifiers & Qt::ControlModifier)
            mask |= XCB_MOD_MASK_CONTROL;
        if (modifiers & Qt::AltModifier)
            mask |= AltMask();
        return mask;
    }

    // CapsLock, NumLock and ScrollLock each change the modifier state that a key event
    // carries, so a grab must name every combination of them to fire whatever their state.
    std::vector<uint16_t> LockCombinations() const {
        std::vector<uint16_t> locks{XCB_MOD_MASK_LOCK};
        for (xcb_keysym_t sym : {XK_Num_Lock, XK_Scroll_Lock}) {
            const uint16_t mask = MaskOf(sym);
            if (mask != 0 && std::find(locks.begin(), locks.end(), mask) == locks.end())
                locks.push_back(mask);
        }
        std::vector<uint16_t> combinations;
        for (unsigned subset = 0; subset < (1u << locks.size()); ++subset) {
            uint16_t mask = 0;
            for (size_t i = 0; i < locks.size(); ++i)
                if (subset & (1u << i))
                    mask |= locks[i];
            combinations.push_back(mask);
        }
        return combinations;
    }

    uint16_t LockMask() const {
        uint16_t mask = 0;
        for (uint16_t combination : LockCombinations())
            mask |= combination;
        return mask;
    }

    std::vector<xcb_keycode_t> ModifierKeycodes() const {
        std::vector<xcb_keycode_t> codes;
        for (const auto& modifier : FModifiers)
            codes.insert(codes.end(), modifier.begin(), modifier.end());
        return codes;
    }

private:
    xcb_keycode_t FMinKeycode = 0;
    int FPerKeycode = 0;
    std::vector<xcb_keysym_t> FKeysyms;
    std::array<std::vector<xcb_keycode_t>, 8> FModifiers;
};

// ---- System-wide shortcuts ----------------------------------------------------------------

constexpr uint8_t BadAccess = 10;
constexpr uint8_t XkbNewKeyboardNotify = 0;
constexpr uint8_t XkbMapNotify = 1;

class TX11Shortcuts final : public TGlobalShortcuts, public QAbstractNativeEventFilter {
public:
    explicit TX11Shortcuts(xcb_connection_t* connection)
        : FConnection(connection), FRoots(RootWindows(connection)), FMap(connection) {
        // A client that uses XKB, as Qt's connection does, gets no core MappingNotify when the
        // server replaces the whole keyboard description; only XKB's own events tell it.
        TReply<xcb_query_extension_reply_t> xkb(xcb_query_extension_reply(
            connection, xcb_query_extension(connection, 9, "XKEYBOARD"), nullptr));
        if (xkb && xkb->present)
            FXkbEvent = xkb->first_event;
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~TX11Shortcuts() override {
        if (!QCoreApplication::instance())
            return;
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (QtConnection() != FConnection)
            return;
        for (auto& [id, grab] : FGrabs)
            Ungrab(grab);
        xcb_flush(FConnection);
    }

    bool Available() const override { return true; }
    TShortcutMechanism Mechanism() const override { return TShortcutMechanism::X11Grab; }

    using TGlobalShortcuts::Register;
    TShortcutResult Register(quint16 id, const TShortcut& shortcut) override {
        Unregister(id);
        if (!shortcut.IsValid())
            return TShortcutResult::Invalid;
        for (const auto& [other, grab] : FGrabs)
            if (grab.Shortcut == shortcut)
                return TShortcutResult::Taken;
        TGrab grab{shortcut, {}, 0};
        const TShortcutResult result = Grab(grab);
        if (result == TShortcutResult::Registered)
            FGrabs.emplace(id, grab);
        return result;
    }

    void Unregister(quint16 id) override {
        const auto it = FGrabs.find(id);
        if (it == FGrabs.end())
            return;
        Ungrab(it->second);
        xcb_flush(FConnection);
        FGrabs.erase(it);
    }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const uint8_t type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE)
            return KeyEvent(type == XCB_KEY_PRESS,
                            *reinterpret_cast<const xcb_key_press_event_t*>(event));
        if (type == XCB_MAPPING_NOTIFY) {
            if (reinterpret_cast<const xcb_mapping_notify_event_t*>(event)->request !=
                XCB_MAPPING_POINTER)
                QueueRegrab();
        } else if (FXkbEvent != 0 && type == FXkbEvent) {
            // The second byte of every XKB event names its kind.
            const uint8_t kind = event->pad0;
            if (kind == XkbNewKeyboardNotify || kind == XkbMapNotify)
                QueueRegrab();
        }
        return false;
    }

private:
    struct TGrab {
        TShortcut Shortcut;
        std::vector<xcb_keycode_t> Keycodes;
        uint16_t Mask;
    };

    TShortcutResult Grab(TGrab& grab) {
        grab.Keycodes = FMap.KeycodesOf(KeysymOfKey(grab.Shortcut.Key));
        grab.Mask = FMap.MaskOf(grab.Shortcut.Modifiers);
        if (grab.Keycodes.empty())
            return TShortcutResult::Invalid;
        std::vector<xcb_void_cookie_t> cookies;
        for (xcb_window_t root : FRoots)
            for (xcb_keycode_t code : grab.Keycodes)
                for (uint16_t locks : FMap.LockCombinations())
                    cookies.push_back(xcb_grab_key_checked(FConnection, 0, root, grab.Mask | locks,
                                                           code, XCB_GRAB_MODE_ASYNC,
                                                           XCB_GRAB_MODE_ASYNC));
        TShortcutResult result = TShortcutResult::Registered;
        for (xcb_void_cookie_t cookie : cookies)
            if (TReply<xcb_generic_error_t> error{xcb_request_check(FConnection, cookie)})
                result = error->error_code == BadAccess ? TShortcutResult::Taken
                                                        : TShortcutResult::Invalid;
        // Half a grab would fire only with some lock states: give all of it back.
        if (result != TShortcutResult::Registered) {
            Ungrab(grab);
            xcb_flush(FConnection);
        }
        return result;
    }

    void Ungrab(TGrab& grab) {
        for (xcb_window_t root : FRoots)
            for (xcb_keycode_t code : grab.Keycodes)
                for (uint16_t locks : FMap.LockCombinations())
                    xcb_ungrab_key(FConnection, code, root, grab.Mask | locks);
        grab.Keycodes.clear();
    }

    bool KeyEvent(bool press, const xcb_key_press_event_t& event) {
        if (std::find(FRoots.begin(), FRoots.end(), event.event) == FRoots.end())
            return false;
        if (!press) {
            if (FDown.erase(event.detail) == 0)
                return false;
            FLastRelease = {event.detail, event.time};
            return true;
        }
        const uint16_t state = event.state & 0xff & ~FMap.LockMask();
        for (const auto& [id, grab] : FGrabs) {
            if (grab.Mask != state || std::find(grab.Keycodes.begin(), grab.Keycodes.end(),
                                                event.detail) == grab.Keycodes.end())
                continue;
            // A key held down repeats, as presses alone or as a release and a press with the
            // same time stamp; one press is one activation.
            const bool repeated = !FDown.insert(event.detail).second ||
                                  FLastRelease == std::pair{event.detail, event.time};
            if (!repeated)
                QMetaObject::invokeMethod(
                    this, [this, id = id] { emit Activated(id); }, Qt::QueuedConnection);
            return true;
        }
        return false;
    }

    void QueueRegrab() {
        if (FRegrabQueued)
            return;
        FRegrabQueued = true;
        QTimer::singleShot(0, this, [this] { Regrab(); });
    }

    // The keycodes and lock modifiers of a shortcut follow the layout, so the grabs are
    // released with the old map and taken again with the new one.
    void Regrab() {
        FRegrabQueued = false;
        for (auto& [id, grab] : FGrabs)
            Ungrab(grab);
        FMap = TKeyboardMap(FConnection);
        FDown.clear();
        for (auto& [id, grab] : FGrabs)
            Grab(grab);
        xcb_flush(FConnection);
    }

    xcb_connection_t* FConnection;
    std::vector<xcb_window_t> FRoots;
    TKeyboardMap FMap;
    uint8_t FXkbEvent = 0;
    std::map<quint16, TGrab> FGrabs;
    std::set<xcb_keycode_t> FDown;
    std::pair<xcb_keycode_t, xcb_timestamp_t> FLastRelease{0, 0};
    bool FRegrabQueued = false;
};

// ---- Paste into the focused window --------------------------------------------------------

constexpr int KeysPollMs = 20;
constexpr int KeysWaitMs = 1000;
constexpr int FetchWaitMs = 1500;
// Some targets ask for the text in several formats, one after the other.
constexpr int FetchGraceMs = 150;

class TX11Paste final : public TForeignPaste {
public:
    explicit TX11Paste(xcb_connection_t* connection) : FConnection(connection) {
        FPoll.setInterval(KeysPollMs);
        connect(&FPoll, &QTimer::timeout, this, [this] { PollKeys(); });
        FFetchTimeout.setSingleShot(true);
        FFetchTimeout.setInterval(FetchWaitMs);
        connect(&FFetchTimeout, &QTimer::timeout, this,
                [this] { Finish(TPasteResult::NotFetched); });
        FGrace.setSingleShot(true);
        FGrace.setInterval(FetchGraceMs);
        connect(&FGrace, &QTimer::timeout, this, [this] { Finish(TPasteResult::Fetched); });
    }

    bool Available() const override {
        const xcb_query_extension_reply_t* xtest =
            xcb_get_extension_data(FConnection, &xcb_test_id);
        return xtest && xtest->present;
    }

    void Paste() override {
        if (!BeginRun())
            return;
        FWaiting.start();
        QTimer::singleShot(0, this, [this] { PollKeys(); });
    }

private:
    // When the shortcut fires the user still holds its keys. Sent now, Ctrl+V would reach the
    // target as Ctrl+Alt+V, and while the shortcut's own key is down our grab of the keyboard
    // would keep the keystroke from the target altogether.
    bool AnyKeyHeld() {
        TReply<xcb_query_keymap_reply_t> keymap(
            xcb_query_keymap_reply(FConnection, xcb_query_keymap(FConnection), nullptr));
        return keymap && std::any_of(std::begin(keymap->keys), std::end(keymap->keys),
                                     [](uint8_t bits) { return bits != 0; });
    }

    void PollKeys() {
        if (!Running())
            return;
        if (AnyKeyHeld()) {
            if (FWaiting.elapsed() >= KeysWaitMs)
                Finish(TPasteResult::KeysHeld);
            else if (!FPoll.isActive())
                FPoll.start();
            return;
        }
        FPoll.stop();
        Send();
    }

    void Send() {
        TReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
        const TKeyboardMap map(FConnection);
        const std::vector<xcb_keycode_t> control = map.KeycodesOf(XK_Control_L);
        const std::vector<xcb_keycode_t> v = map.KeycodesOf(XK_v);
        if (!focus || focus->focus == XCB_NONE || control.empty() || v.empty()) {
            Finish(TPasteResult::NoTarget);
            return;
        }
        // The user may have come over to one of our windows while we waited for the keys.
        if (IsOurWindow(focus->focus)) {
            Finish(TPasteResult::OwnWindow);
            return;
        }
        FWatched = TSecretMimeData::OnClipboard();
        if (FWatched)
            FFetchConnection = connect(FWatched, &TSecretMimeData::Fetched, this, [this] {
                FFetchTimeout.stop();
                FGrace.start();
            });
        for (auto [type, code] :
             {std::pair{XCB_KEY_PRESS, control.front()}, std::pair{XCB_KEY_PRESS, v.front()},
              std::pair{XCB_KEY_RELEASE, v.front()}, std::pair{XCB_KEY_RELEASE, control.front()}})
            xcb_test_fake_input(FConnection, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_flush(FConnection);
        if (FWatched)
            FFetchTimeout.start();
        else
            Finish(TPasteResult::SentForeign);
    }

    void Finish(TPasteResult result) {
        FPoll.stop();
        FFetchTimeout.stop();
        FGrace.stop();
        disconnect(FFetchConnection);
        FWatched = nullptr;
        SetRunning(false);
        emit Finished(result);
    }

    xcb_connection_t* FConnection;
    QElapsedTimer FWaiting;
    QTimer FPoll;
    QTimer FFetchTimeout;
    QTimer FGrace;
    QPointer<const TSecretMimeData> FWatched;
    QMetaObject::Connection FFetchConnection;
};

} // namespace

std::unique_ptr<TForeignPaste> CreateX11Paste() {
    xcb_connection_t* connection = QtConnection();
    if (!connection)
        return nullptr;
    return std::make_unique<TX11Paste>(connection);
}

std::optional<bool> X11FocusIsOurs() {
    xcb_connection_t* connection = QtConnection();
    if (!connection)
        return std::nullopt;
    TReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return focus && IsOurWindow(focus->focus);
}

std::unique_ptr<TGlobalShortcuts> CreateX11Shortcuts() {
    xcb_connection_t* connection = QtConnection();
    if (!connection)
        return nullptr;
    return std::make_unique<TX11Shortcuts>(connection);
}

} // namespace ts
