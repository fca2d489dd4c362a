// The system-wide shortcuts of the real window on a real X server (Xvfb): pressed over another
// program's focused line edit (x11_paste_target), they paste the selected key's login and
// password there, and the clipboard keeps only the placeholder. The user is played by xdotool.
#include "main_fixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTreeView>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

using namespace fx;

Q_DECLARE_METATYPE(ts::TPasteResult)

namespace {

// x11_paste_target: writes its window id, "FOCUS" and "TEXT:<text>" lines.
class TPasteTarget {
public:
    TPasteTarget() {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(TS_PASTE_TARGET));
    }
    ~TPasteTarget() {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
    QString WaitForLine(const std::function<bool(const QString&)>& wanted) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            while (FProcess.canReadLine())
                FLines << QString::fromUtf8(FProcess.readLine()).chopped(1);
            for (const QString& line : std::as_const(FLines))
                if (wanted(line))
                    return line;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            FProcess.waitForReadyRead(20);
        }
        return {};
    }
    bool WaitForText(const QString& text) {
        const QString line = QStringLiteral("TEXT:") + text;
        return !WaitForLine([&](const QString& l) { return l == line; }).isEmpty();
    }
    QStringList Lines() const { return FLines; }

private:
    QProcess FProcess;
    QStringList FLines;
};

// Another program that holds Ctrl+Alt+<letter> for itself while it lives.
class TOtherGrab {
public:
    explicit TOtherGrab(xcb_keysym_t letter) : FConnection(xcb_connect(nullptr, nullptr)) {
        const xcb_setup_t* setup = xcb_get_setup(FConnection);
        FRoot = xcb_setup_roots_iterator(setup).data->root;
        const auto count = uint8_t(setup->max_keycode - setup->min_keycode + 1);
        xcb_get_keyboard_mapping_reply_t* map = xcb_get_keyboard_mapping_reply(
            FConnection, xcb_get_keyboard_mapping(FConnection, setup->min_keycode, count), nullptr);
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map);
        for (int code = 0; code < count && !FKeycode; ++code)
            if (syms[code * map->keysyms_per_keycode] == letter)
                FKeycode = xcb_keycode_t(setup->min_keycode + code);
        std::free(map);
        xcb_generic_error_t* error = xcb_request_check(
            FConnection, xcb_grab_key_checked(FConnection, 0, FRoot, Mods, FKeycode,
                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        FGrabbed = FKeycode != 0 && !error;
        std::free(error);
    }
    ~TOtherGrab() { xcb_disconnect(FConnection); }
    bool Grabbed() const { return FGrabbed; }

private:
    static constexpr uint16_t Mods = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
    xcb_connection_t* FConnection;
    xcb_window_t FRoot = 0;
    xcb_keycode_t FKeycode = 0;
    bool FGrabbed = false;
};

bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

class TestX11MainPaste : public QObject {
    Q_OBJECT
private slots:
    void shortcutsPasteIntoAnotherProgram();
    void shortcutHeldByAnotherProgram();
};

void TestX11MainPaste::shortcutHeldByAnotherProgram() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    TEnvironment env;
    TtvIniFile user = env.User();
    user.WriteBool("Options", "Shortcuts", true);
    TOtherGrab other('p');
    QVERIFY(other.Grabbed());
    auto w = NewWindow();
    QCOMPARE(w->StatusMessage(),
             QString("Ein systemweites Tastenkürzel gehört schon einem anderen Programm."));
}

void TestX11MainPaste::shortcutsPasteIntoAnotherProgram() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    TEnvironment env;
    TtvIniFile user = env.User();
    user.WriteBool("Options", "Shortcuts", true);
    user.WriteString("Options", "LoginShortcut", "Strg+Alt+U");
    user.WriteString("Options", "PasswordShortcut", "Ctrl+Alt+P");
    const QString path = env.Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich@bank", "pin-4711"}});
    auto w = NewWindow();
    QCOMPARE(w->StatusMessage(), QString());
    w->show();
    TDialogScript open;
    open.Then(EnterPassword("geheim1"));
    RUN_WITH_DIALOGS(open, QVERIFY(w->Session().OpenFile(path)));
    w->Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(*w, "stKeys");
    keys->setCurrentIndex(keys->model()->index(0, 0));

    TPasteTarget target;
    const QString id = target.WaitForLine([](const QString& l) { return l.toUInt() != 0; });
    QVERIFY2(!id.isEmpty(), "the paste target never showed");
    QVERIFY(Xdotool({"windowfocus", "--sync", id}));
    QVERIFY(!target.WaitForLine([](const QString& l) { return l == u"FOCUS"; }).isEmpty());

    QSignalSpy finished(&w->Clipboard(), &TSecretClipboard::PasteFinished);
    QClipboard* clipboard = QGuiApplication::clipboard();
    QVERIFY(Xdotool({"key", "ctrl+alt+u"}));
    QVERIFY2(target.WaitForText("ich@bank"), qPrintable(target.Lines().join('|')));
    QVERIFY(finished.wait(5000) || !finished.isEmpty());
    QCOMPARE(finished.takeFirst().first().value<ts::TPasteResult>(), ts::TPasteResult::Fetched);
    QCOMPARE(clipboard->text(), QString("---GEHEIM---"));

    QVERIFY(Xdotool({"key", "ctrl+alt+p"}));
    QVERIFY2(target.WaitForText("ich@bankpin-4711"), qPrintable(target.Lines().join('|')));
    QVERIFY(finished.wait(5000) || !finished.isEmpty());
    QCOMPARE(finished.takeFirst().first().value<ts::TPasteResult>(), ts::TPasteResult::Fetched);
    QCOMPARE(clipboard->text(), QString("---GEHEIM---"));
    QCOMPARE(w->StatusMessage(), QString());

    // Our own key list reads no clipboard: the paste is not done, the status bar says so and
    // the password stays for the user to paste by hand.
    QVERIFY(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    QVERIFY(Xdotool({"key", "ctrl+alt+p"}));
    QVERIFY(finished.wait(5000));
    QVERIFY(finished.first().first().value<ts::TPasteResult>() != ts::TPasteResult::Fetched);
    QCOMPARE(clipboard->text(), QString("pin-4711"));
    QVERIFY(w->StatusMessage().startsWith("Nicht eingefügt"));
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("no X display");
        return 77;
    }
    TSecretsApplication app(argc, argv);
    TestX11MainPaste test;
    return QTest::qExec(&test, argc, argv);
}

#include "x11_ts_main_paste.moc"
