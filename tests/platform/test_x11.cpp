// System-wide shortcuts and the paste into another program, on a real X server (Xvfb). The
// other programs are played by a second X connection of the test and by paste_target.
#include "ts_globalshortcuts.h"
#include "ts_secretpaste.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

using ts::TPasteResult;
using ts::TShortcutResult;

Q_DECLARE_METATYPE(ts::TPasteResult)

namespace {

template <typename T> struct TFree {
    void operator()(T* p) const { std::free(p); }
};
template <typename T> using TReply = std::unique_ptr<T, TFree<T>>;

constexpr uint16_t CtrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;

// Another X client on the same display: it types through XTest, grabs keys, moves the focus
// and changes the keyboard map as other programs and the user would.
class TOtherClient {
public:
    TOtherClient() : FConnection(xcb_connect(nullptr, nullptr)) {
        FRoot = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data->root;
    }
    ~TOtherClient() { xcb_disconnect(FConnection); }

    xcb_keycode_t Keycode(xcb_keysym_t sym) {
        const std::vector<xcb_keysym_t> syms = Keysyms();
        for (size_t i = 0; i < syms.size(); i += FPerKeycode)
            if (syms[i] == sym)
                return xcb_keycode_t(MinKeycode() + i / FPerKeycode);
        return 0;
    }

    // A keycode that gives no symbol at all, free for a moved key.
    xcb_keycode_t UnusedKeycode() {
        const std::vector<xcb_keysym_t> syms = Keysyms();
        for (size_t i = syms.size(); i >= FPerKeycode; i -= FPerKeycode)
            if (std::all_of(syms.begin() + i - FPerKeycode, syms.begin() + i,
                            [](xcb_keysym_t s) { return s == 0; }))
                return xcb_keycode_t(MinKeycode() + i / FPerKeycode - 1);
        return 0;
    }

    void SetKeysym(xcb_keycode_t code, xcb_keysym_t sym) {
        std::vector<xcb_keysym_t> row(FPerKeycode, 0);
        row[0] = sym;
        xcb_change_keyboard_mapping(FConnection, 1, code, uint8_t(FPerKeycode), row.data());
        Sync();
    }

    void Key(xcb_keycode_t code, bool press) {
        xcb_test_fake_input(FConnection, press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, code,
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        Sync();
    }
    void Hold(std::initializer_list<xcb_keysym_t> syms) {
        for (xcb_keysym_t sym : syms)
            Key(Keycode(sym), true);
    }
    void Release(std::initializer_list<xcb_keysym_t> syms) {
        for (xcb_keysym_t sym : syms)
            Key(Keycode(sym), false);
    }
    void Tap(xcb_keysym_t sym) {
        Hold({sym});
        Release({sym});
    }

    bool Grab(uint16_t modifiers, xcb_keycode_t code) {
        TReply<xcb_generic_error_t> error(xcb_request_check(
            FConnection, xcb_grab_key_checked(FConnection, 0, FRoot, modifiers, code,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC)));
        return !error;
    }
    void Ungrab(uint16_t modifiers, xcb_keycode_t code) {
        xcb_ungrab_key(FConnection, code, FRoot, modifiers);
        Sync();
    }

    uint16_t ModifierState() {
        TReply<xcb_query_pointer_reply_t> pointer(
            xcb_query_pointer_reply(FConnection, xcb_query_pointer(FConnection, FRoot), nullptr));
        return pointer ? pointer->mask & 0xff : 0;
    }

    void Focus(xcb_window_t window) {
        xcb_set_input_focus(FConnection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        Sync();
    }

    // A window of a program that never reads the clipboard.
    xcb_window_t CreateWindow() {
        const xcb_window_t window = xcb_generate_id(FConnection);
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, window, FRoot, 0, 0, 100, 100, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(FConnection, window);
        Sync();
        return window;
    }

private:
    xcb_keycode_t MinKeycode() const { return xcb_get_setup(FConnection)->min_keycode; }

    std::vector<xcb_keysym_t> Keysyms() {
        const xcb_setup_t* setup = xcb_get_setup(FConnection);
        TReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
            FConnection,
            xcb_get_keyboard_mapping(FConnection, setup->min_keycode,
                                     uint8_t(setup->max_keycode - setup->min_keycode + 1)),
            nullptr));
        FPerKeycode = reply->keysyms_per_keycode;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply.get());
        return {syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply.get())};
    }

    // Waits until the server has handled everything sent so far.
    void Sync() {
        free(xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    }

    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
    size_t FPerKeycode = 1;
};

// paste_target with its focused line edit.
class TPasteTarget {
public:
    // With a text, the target first puts it on the clipboard itself.
    explicit TPasteTarget(const QString& copied = {}) {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(TS_PASTE_TARGET),
                       copied.isEmpty() ? QStringList() : QStringList{copied});
    }
    ~TPasteTarget() {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }

    // The window id, once the window is shown; 0 when it never was.
    xcb_window_t Window() {
        if (!WaitForLine([](const QString& line) { return line.toUInt() != 0; }))
            return 0;
        return FLines.first().toUInt();
    }
    bool WaitForFocus() {
        return WaitForLine([](const QString& line) { return line == QLatin1String("FOCUS"); });
    }
    QString Text() const {
        QString text;
        for (const QString& line : FLines)
            if (line.startsWith(QLatin1String("TEXT:")))
                text = line.mid(5);
        return text;
    }
    bool WaitForText(const QString& expected) {
        return WaitForLine([&](const QString&) { return Text() == expected; });
    }

private:
    template <typename TCheck> bool WaitForLine(TCheck check) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            while (FProcess.canReadLine())
                FLines << QString::fromUtf8(FProcess.readLine()).chopped(1);
            for (const QString& line : FLines)
                if (check(line))
                    return true;
            if (!FProcess.waitForReadyRead(100))
                QCoreApplication::processEvents();
        }
        return false;
    }

    QProcess FProcess;
    QStringList FLines;
};

} // namespace

class TestX11 : public QObject {
    Q_OBJECT
private slots:
    void init() {
        FShortcuts = ts::CreateGlobalShortcuts();
        FPaste = ts::CreateForeignPaste();
        QVERIFY(FShortcuts->Available());
        QVERIFY(FPaste->Available());
    }
    void cleanup() {
        FShortcuts.reset();
        FPaste.reset();
    }

    void FiresWhateverTheLocks_data() {
        QTest::addColumn<std::vector<xcb_keysym_t>>("locks");
        QTest::newRow("no lock") << std::vector<xcb_keysym_t>{};
        QTest::newRow("NumLock") << std::vector<xcb_keysym_t>{XK_Num_Lock};
        QTest::newRow("CapsLock") << std::vector<xcb_keysym_t>{XK_Caps_Lock};
        QTest::newRow("both") << std::vector<xcb_keysym_t>{XK_Num_Lock, XK_Caps_Lock};
    }
    void FiresWhateverTheLocks() {
        QFETCH(std::vector<xcb_keysym_t>, locks);
        QCOMPARE(FShortcuts->Register(7, QStringLiteral("Strg+Alt+U")),
                 TShortcutResult::Registered);
        QSignalSpy activated(FShortcuts.get(), &ts::TGlobalShortcuts::Activated);
        const uint16_t before = FOther.ModifierState();
        for (xcb_keysym_t lock : locks)
            FOther.Tap(lock);
        const uint16_t lockState = FOther.ModifierState();
        QVERIFY(locks.empty() || lockState != before);

        FOther.Hold({XK_Control_L, XK_Alt_L, XK_u});
        FOther.Release({XK_u, XK_Alt_L, XK_Control_L});
        for (xcb_keysym_t lock : locks)
            FOther.Tap(lock);
        QCOMPARE(FOther.ModifierState(), before);

        QVERIFY(activated.wait(2000));
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().value<quint16>(), quint16(7));
    }

    // A shortcut held down fires once, and only the exact modifiers fire it.
    void FiresOncePerPressWithExactModifiers() {
        QCOMPARE(FShortcuts->Register(1, QStringLiteral("Ctrl+Alt+U")),
                 TShortcutResult::Registered);
        QCOMPARE(FShortcuts->Register(2, QStringLiteral("Ctrl+Alt+P")),
                 TShortcutResult::Registered);
        QSignalSpy activated(FShortcuts.get(), &ts::TGlobalShortcuts::Activated);
        FOther.Hold({XK_Control_L, XK_Alt_L, XK_p});
        // Long enough for the key to repeat.
        QTest::qWait(800);
        // While P is down every key comes to the shortcut's grab; Shift+Ctrl+Alt+U is not
        // Ctrl+Alt+U, and Ctrl+U alone is nothing.
        FOther.Hold({XK_Shift_L, XK_u});
        FOther.Release({XK_u, XK_Shift_L, XK_Alt_L});
        FOther.Hold({XK_u});
        FOther.Release({XK_u, XK_p, XK_Control_L});
        QTRY_VERIFY_WITH_TIMEOUT(!activated.isEmpty(), 2000);
        QTest::qWait(200);
        QCOMPARE(activated.size(), 1);
        QCOMPARE(activated.first().first().value<quint16>(), quint16(2));
    }

    void TakenByAnotherClient() {
        const xcb_keycode_t k = FOther.Keycode(XK_k);
        QVERIFY(FOther.Grab(CtrlAlt, k));
        QCOMPARE(FShortcuts->Register(1, QStringLiteral("Strg+Alt+K")), TShortcutResult::Taken);
        FOther.Ungrab(CtrlAlt, k);

        // Held only with NumLock on, the combination is still not ours to have.
        QVERIFY(FOther.Grab(CtrlAlt | XCB_MOD_MASK_2, k));
        QCOMPARE(FShortcuts->Register(1, QStringLiteral("Strg+Alt+K")), TShortcutResult::Taken);
        FOther.Ungrab(CtrlAlt | XCB_MOD_MASK_2, k);
        // Nothing of the refused registration stays grabbed.
        QVERIFY(FOther.Grab(CtrlAlt, k));
        FOther.Ungrab(CtrlAlt, k);

        QCOMPARE(FShortcuts->Register(1, QStringLiteral("Strg+Alt+K")),
                 TShortcutResult::Registered);
        QCOMPARE(FShortcuts->Register(2, QStringLiteral("Ctrl+Alt+K")), TShortcutResult::Taken);
        QCOMPARE(FShortcuts->Register(2, QStringLiteral("Strg+Alt+")), TShortcutResult::Invalid);
    }

    void UnregisterReleasesEveryLockVariant() {
        QCOMPARE(FShortcuts->Register(3, QStringLiteral("Strg+Alt+J")),
                 TShortcutResult::Registered);
        FShortcuts->Unregister(3);
        const xcb_keycode_t j = FOther.Keycode(XK_j);
        for (int locks : {0, int(XCB_MOD_MASK_LOCK), int(XCB_MOD_MASK_2),
                          int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2)}) {
            QVERIFY2(FOther.Grab(CtrlAlt | locks, j), qPrintable(QString::number(locks)));
            FOther.Ungrab(CtrlAlt | locks, j);
        }
    }

    // The letter of the shortcut moves to another key: a program changes the key map, or the
    // user switches the layout.
    void FollowsKeyboardMappingChange_data() {
        QTest::addColumn<bool>("switchLayout");
        QTest::newRow("key map changed") << false;
        QTest::newRow("layout switched") << true;
    }
    void FollowsKeyboardMappingChange() {
        QFETCH(bool, switchLayout);
        QCOMPARE(FShortcuts->Register(4, QStringLiteral("Strg+Alt+U")),
                 TShortcutResult::Registered);
        QSignalSpy activated(FShortcuts.get(), &ts::TGlobalShortcuts::Activated);
        const xcb_keycode_t oldU = FOther.Keycode(XK_u);
        xcb_keycode_t newU = 0;
        if (switchLayout) {
            QCOMPARE(QProcess::execute(QStringLiteral("setxkbmap"),
                                       {QStringLiteral("-layout"), QStringLiteral("us"),
                                        QStringLiteral("-variant"), QStringLiteral("dvorak")}),
                     0);
            newU = FOther.Keycode(XK_u);
        } else {
            newU = FOther.UnusedKeycode();
            FOther.SetKeysym(oldU, 0);
            FOther.SetKeysym(newU, XK_u);
        }
        QVERIFY(oldU != 0 && newU != 0 && newU != oldU);
        // The new grab follows the mapping events; until then the key goes nowhere.
        for (int attempt = 0; attempt < 10 && activated.isEmpty(); ++attempt) {
            FOther.Hold({XK_Control_L, XK_Alt_L});
            FOther.Key(newU, true);
            FOther.Key(newU, false);
            FOther.Release({XK_Alt_L, XK_Control_L});
            activated.wait(200);
        }
        if (switchLayout) {
            QProcess::execute(QStringLiteral("setxkbmap"),
                              {QStringLiteral("-layout"), QStringLiteral("us")});
        } else {
            FOther.SetKeysym(newU, 0);
            FOther.SetKeysym(oldU, XK_u);
        }
        QCOMPARE(FOther.Keycode(XK_u), oldU);
        QCOMPARE(activated.size(), 1);
    }

    void PastesIntoFocusedLineEdit() {
        TPasteTarget target;
        const xcb_window_t window = target.Window();
        QVERIFY(window != 0);
        FOther.Focus(window);
        QVERIFY(target.WaitForFocus());

        const QString secret = QStringLiteral("s3cr€t Ünïcode");
        QPointer<ts::TSecretMimeData> data = ts::TSecretMimeData::PutOnClipboard(secret);
        QSignalSpy fetched(data.get(), &ts::TSecretMimeData::Fetched);
        QSignalSpy finished(FPaste.get(), &ts::TForeignPaste::Finished);
        FPaste->Paste();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().value<TPasteResult>(), TPasteResult::Fetched);
        QVERIFY(!fetched.isEmpty());
        QVERIFY2(target.WaitForText(secret), qPrintable(target.Text()));
    }

    // The user still holds Ctrl+Alt of the shortcut: the paste waits until they are released.
    void PasteWaitsForReleasedKeys() {
        TPasteTarget target;
        const xcb_window_t window = target.Window();
        QVERIFY(window != 0);
        FOther.Focus(window);
        QVERIFY(target.WaitForFocus());

        ts::TSecretMimeData::PutOnClipboard(QStringLiteral("login"));
        QSignalSpy finished(FPaste.get(), &ts::TForeignPaste::Finished);
        FOther.Hold({XK_Control_L, XK_Alt_L});
        FPaste->Paste();
        QTest::qWait(300);
        QVERIFY(finished.isEmpty());
        FOther.Release({XK_Alt_L, XK_Control_L});
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().value<TPasteResult>(), TPasteResult::Fetched);
        QVERIFY2(target.WaitForText(QStringLiteral("login")), qPrintable(target.Text()));
    }

    void PasteGivesUpWhileKeysStayHeld() {
        ts::TSecretMimeData::PutOnClipboard(QStringLiteral("login"));
        QSignalSpy finished(FPaste.get(), &ts::TForeignPaste::Finished);
        FOther.Hold({XK_Control_L});
        FPaste->Paste();
        const bool done = finished.wait(3000);
        FOther.Release({XK_Control_L});
        QVERIFY(done);
        QCOMPARE(finished.first().first().value<TPasteResult>(), TPasteResult::KeysHeld);
    }

    void PasteWithoutFetchIsNotDone_data() {
        QTest::addColumn<bool>("focusWindow");
        QTest::addColumn<TPasteResult>("result");
        QTest::newRow("window that never reads the clipboard") << true << TPasteResult::NotFetched;
        QTest::newRow("no window has the focus") << false << TPasteResult::NoTarget;
    }
    void PasteWithoutFetchIsNotDone() {
        QFETCH(bool, focusWindow);
        QFETCH(TPasteResult, result);
        FOther.Focus(focusWindow ? FOther.CreateWindow() : XCB_NONE);
        QPointer<ts::TSecretMimeData> data =
            ts::TSecretMimeData::PutOnClipboard(QStringLiteral("password"));
        QSignalSpy fetched(data.get(), &ts::TSecretMimeData::Fetched);
        QSignalSpy finished(FPaste.get(), &ts::TForeignPaste::Finished);
        FPaste->Paste();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().value<TPasteResult>(), result);
        QVERIFY(fetched.isEmpty());
    }

    // With no secret of ours on the clipboard the paste still happens; there is nothing to
    // watch.
    void PastesAnotherProgramsClipboard() {
        TPasteTarget target(QStringLiteral("copied elsewhere"));
        const xcb_window_t window = target.Window();
        QVERIFY(window != 0);
        QTRY_VERIFY_WITH_TIMEOUT(!QGuiApplication::clipboard()->ownsClipboard(), 2000);
        FOther.Focus(window);
        QVERIFY(target.WaitForFocus());

        QSignalSpy finished(FPaste.get(), &ts::TForeignPaste::Finished);
        FPaste->Paste();
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().value<TPasteResult>(), TPasteResult::SentForeign);
        QVERIFY2(target.WaitForText(QStringLiteral("copied elsewhere")), qPrintable(target.Text()));
    }

    // The whole way a user takes: the shortcut pressed over another program's login field.
    // While the shortcut's letter is down the keyboard belongs to our grab, so the paste must
    // wait for it as well as for the modifiers.
    void ShortcutPastesIntoFocusedLineEdit_data() {
        QTest::addColumn<bool>("letterLast");
        QTest::newRow("letter released first") << false;
        QTest::newRow("letter released last") << true;
    }
    void ShortcutPastesIntoFocusedLineEdit() {
        QFETCH(bool, letterLast);
        TPasteTarget target;
        const xcb_window_t window = target.Window();
        QVERIFY(window != 0);
        FOther.Focus(window);
        QVERIFY(target.WaitForFocus());

        QCOMPARE(FShortcuts->Register(1, QStringLiteral("Strg+Alt+U")),
                 TShortcutResult::Registered);
        connect(FShortcuts.get(), &ts::TGlobalShortcuts::Activated, this, [this] {
            ts::TSecretMimeData::PutOnClipboard(QStringLiteral("user@example.org"));
            FPaste->Paste();
        });
        QSignalSpy finished(FPaste.get(), &ts::TForeignPaste::Finished);
        FOther.Hold({XK_Control_L, XK_Alt_L, XK_u});
        if (letterLast)
            FOther.Release({XK_Alt_L, XK_Control_L});
        else
            FOther.Release({XK_u});
        QTest::qWait(200);
        if (letterLast)
            FOther.Release({XK_u});
        else
            FOther.Release({XK_Alt_L, XK_Control_L});
        QVERIFY(finished.wait(5000));
        QCOMPARE(finished.first().first().value<TPasteResult>(), TPasteResult::Fetched);
        QVERIFY2(target.WaitForText(QStringLiteral("user@example.org")), qPrintable(target.Text()));
    }

private:
    TOtherClient FOther;
    std::unique_ptr<ts::TGlobalShortcuts> FShortcuts;
    std::unique_ptr<ts::TForeignPaste> FPaste;
};

int main(int argc, char** argv) {
    // Without an X server there is nothing to test here; ctest counts this as skipped.
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("no X display");
        return 77;
    }
    QGuiApplication app(argc, argv);
    TestX11 test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_x11.moc"
