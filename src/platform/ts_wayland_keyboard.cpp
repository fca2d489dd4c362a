// Typing into the focused window on wlroots desktops through a virtual keyboard of our own.
// Its keymap holds exactly the keys the text needs, one keysym each, so every character of a
// secret is one key press, whatever layout the user's own keyboard has.
#include "ts_wayland.h"

#include "ts_util.h"

#include <QGuiApplication>

#include <virtual-keyboard-unstable-v1-client-protocol.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon-keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>

namespace ts {

std::vector<uint32_t> KeysymsOfText(const QString& text, int* untypable) {
    std::vector<uint32_t> keysyms;
    int position = 0;
    for (auto it = text.cbegin(); it != text.cend(); ++it, ++position) {
        char32_t code = it->unicode();
        if (it->isHighSurrogate() && it + 1 != text.cend() && (it + 1)->isLowSurrogate()) {
            code = QChar::surrogateToUcs4(*it, *(it + 1));
            ++it;
        }
        // A tab or line feed typed into a form moves the focus or sends it: the rest of the
        // secret would land elsewhere.
        const bool control = code < 0x20 || (code >= 0x7f && code < 0xa0);
        const xkb_keysym_t sym =
            control || QChar::isSurrogate(code) ? XKB_KEY_NoSymbol : xkb_utf32_to_keysym(code);
        if (sym == XKB_KEY_NoSymbol) {
            if (untypable)
                *untypable = position;
            SecureWipe(keysyms.data(), keysyms.size() * sizeof(uint32_t));
            return {};
        }
        keysyms.push_back(sym);
    }
    if (untypable)
        *untypable = -1;
    return keysyms;
}

std::string KeymapOfKeysyms(const std::vector<uint32_t>& keysyms) {
    std::string map = "xkb_keymap {\nxkb_keycodes \"(unnamed)\" {\nminimum = 8;\nmaximum = " +
                      std::to_string(9 + std::max<size_t>(keysyms.size(), 1)) + ";\n";
    for (size_t i = 0; i < keysyms.size(); ++i)
        map += "<K" + std::to_string(i) + "> = " + std::to_string(9 + i) + ";\n";
    map += "};\nxkb_types \"(unnamed)\" { include \"complete\" };\n"
           "xkb_compatibility \"(unnamed)\" { include \"complete\" };\n"
           "xkb_symbols \"(unnamed)\" {\n";
    for (size_t i = 0; i < keysyms.size(); ++i) {
        char name[64];
        if (xkb_keysym_get_name(keysyms[i], name, sizeof name) < 0)
            std::snprintf(name, sizeof name, "0x%08x", keysyms[i]);
        map += "key <K" + std::to_string(i) + "> {[ " + name + " ]};\n";
    }
    if (!keysyms.empty() && keysyms.front() == XKB_KEY_Control_L)
        map += "modifier_map Control { <K0> };\n";
    map += "};\n};\n";
    return map;
}

namespace {

constexpr uint32_t KeyReleased = 0;
constexpr uint32_t KeyPressed = 1;
// Control is the third real modifier in every XKB keymap.
constexpr uint32_t ControlMask = 1u << 2;

class TVirtualKeyboardPaste final : public TForeignPaste {
public:
    static std::unique_ptr<TVirtualKeyboardPaste> Connect() {
        wl_display* display = wl_display_connect(nullptr);
        if (!display)
            return nullptr;
        std::unique_ptr<TVirtualKeyboardPaste> paste(new TVirtualKeyboardPaste(display));
        wl_registry* registry = wl_display_get_registry(display);
        static const wl_registry_listener listener{&TVirtualKeyboardPaste::Global,
                                                   [](void*, wl_registry*, uint32_t) {}};
        wl_registry_add_listener(registry, &listener, paste.get());
        wl_display_roundtrip(display);
        wl_registry_destroy(registry);
        if (!paste->FSeat || !paste->FManager)
            return nullptr;
        paste->FKeyboard =
            zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(paste->FManager, paste->FSeat);
        // A compositor that refuses us says so with a protocol error on this round trip.
        if (wl_display_roundtrip(display) < 0)
            return nullptr;
        return paste;
    }

    ~TVirtualKeyboardPaste() override {
        if (FKeyboard)
            zwp_virtual_keyboard_v1_destroy(FKeyboard);
        if (FManager)
            zwp_virtual_keyboard_manager_v1_destroy(FManager);
        if (FSeat)
            wl_seat_destroy(FSeat);
        wl_display_flush(FDisplay);
        wl_display_disconnect(FDisplay);
    }

    bool Available() const override { return wl_display_get_error(FDisplay) == 0; }
    bool CanType() const override { return Available(); }

    void Paste() override {
        if (!BeginRun())
            return;
        FWatch.Arm();
        if (!Send({XKB_KEY_Control_L, XKB_KEY_v}, [this] {
                Key(0, KeyPressed);
                zwp_virtual_keyboard_v1_modifiers(FKeyboard, ControlMask, 0, 0, 0);
                Key(1, KeyPressed);
                Key(1, KeyReleased);
                Key(0, KeyReleased);
                zwp_virtual_keyboard_v1_modifiers(FKeyboard, 0, 0, 0, 0);
            }))
            return;
        FWatch.Sent();
    }

    void Type(const QString& text) override {
        if (!BeginRun())
            return;
        std::vector<uint32_t> keysyms = KeysymsOfText(text);
        if (keysyms.empty() && !text.isEmpty()) {
            Finish(TPasteResult::Untypable);
            return;
        }
        // One key per distinct keysym; the order of the text stays in Codes.
        std::vector<uint32_t> keys;
        std::vector<uint32_t> codes;
        for (uint32_t sym : keysyms) {
            auto it = std::find(keys.begin(), keys.end(), sym);
            if (it == keys.end())
                it = keys.insert(keys.end(), sym);
            codes.push_back(uint32_t(it - keys.begin()));
        }
        const bool sent = Send(keys, [this, &codes] {
            zwp_virtual_keyboard_v1_modifiers(FKeyboard, 0, 0, 0, 0);
            for (uint32_t code : codes) {
                Key(code, KeyPressed);
                Key(code, KeyReleased);
            }
        });
        SecureWipe(keysyms.data(), keysyms.size() * sizeof(uint32_t));
        SecureWipe(keys.data(), keys.size() * sizeof(uint32_t));
        SecureWipe(codes.data(), codes.size() * sizeof(uint32_t));
        if (sent)
            Finish(TPasteResult::Typed);
    }

private:
    explicit TVirtualKeyboardPaste(wl_display* display) : FDisplay(display) {
        connect(&FWatch, &TFetchWatch::Done, this, [this](TPasteResult result) { Finish(result); });
    }

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface,
                       uint32_t) {
        auto* self = static_cast<TVirtualKeyboardPaste*>(data);
        if (!self->FSeat && std::strcmp(interface, wl_seat_interface.name) == 0)
            self->FSeat =
                static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        else if (!self->FManager &&
                 std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0)
            self->FManager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
    }

    // Uploads a keymap of Keysyms, runs Keys and waits until the compositor has taken them.
    template <typename F> bool Send(const std::vector<uint32_t>& keysyms, F keys) {
        std::string keymap = KeymapOfKeysyms(keysyms);
        const int fd = memfd_create("tolvar-keymap", MFD_CLOEXEC);
        bool written = fd >= 0;
        for (size_t done = 0; written && done <= keymap.size();) {
            // The compositor reads the keymap as a string: its closing zero goes with it.
            const ssize_t n = write(fd, keymap.c_str() + done, keymap.size() + 1 - done);
            written = n > 0;
            done += size_t(std::max<ssize_t>(n, 0));
        }
        if (written)
            zwp_virtual_keyboard_v1_keymap(FKeyboard, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                                           uint32_t(keymap.size() + 1));
        // The keymap names the keysyms of the secret.
        SecureWipe(keymap);
        if (fd >= 0)
            close(fd);
        if (!written) {
            Finish(TPasteResult::Unavailable);
            return false;
        }
        keys();
        if (wl_display_roundtrip(FDisplay) < 0) {
            Finish(TPasteResult::Unavailable);
            return false;
        }
        return true;
    }

    void Key(uint32_t index, uint32_t state) {
        // Keycode 9 + i in the keymap is evdev code 1 + i on the wire.
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
        zwp_virtual_keyboard_v1_key(FKeyboard, uint32_t(ms.count()), index + 1, state);
    }

    void Finish(TPasteResult result) {
        FWatch.Stop();
        EndRun(result);
    }

    wl_display* FDisplay;
    wl_seat* FSeat = nullptr;
    zwp_virtual_keyboard_manager_v1* FManager = nullptr;
    zwp_virtual_keyboard_v1* FKeyboard = nullptr;
    TFetchWatch FWatch;
};

} // namespace

std::unique_ptr<TForeignPaste> CreateVirtualKeyboardPaste() {
    return TVirtualKeyboardPaste::Connect();
}

std::unique_ptr<TForeignPaste> CreateWaylandPaste() {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    if (auto portal = CreatePortalPaste())
        return portal;
    return CreateVirtualKeyboardPaste();
}

} // namespace ts
