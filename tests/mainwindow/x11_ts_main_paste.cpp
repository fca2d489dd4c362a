// The system-wide shortcuts of the real window on a real X server (Xvfb): pressed over another
// program's focused line edit (paste_target), they paste the selected key's login and
// password there, and the clipboard keeps only the placeholder. The user is played by xdotool,
// the other programs by paste_target and xclip.
#include "main_fixture.h"
#include "x11_fixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTreeView>

#include <xcb/xcb.h>

#include <cstdio>
#include <cstdlib>

using namespace fx;

Q_DECLARE_METATYPE(ts::TPasteResult)

namespace {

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

} // namespace

class TestX11MainPaste : public QObject {
    Q_OBJECT
private slots:
    void shortcutsPasteIntoAnotherProgram();
    void shortcutHeldByAnotherProgram();
    void pasteServesEveryFetch();
    void shortcutFieldRecordsTheActiveShortcut();

private:
    // A window with shortcuts on (Strg+Alt+U, Ctrl+Alt+P) and the first key of a file selected.
    std::unique_ptr<TwMain> OpenWithShortcuts(TEnvironment& env);
};

std::unique_ptr<TwMain> TestX11MainPaste::OpenWithShortcuts(TEnvironment& env) {
    TtvIniFile user = env.User();
    user.WriteBool("Options", "Shortcuts", true);
    user.WriteString("Options", "LoginShortcut", "Strg+Alt+U");
    user.WriteString("Options", "PasswordShortcut", "Ctrl+Alt+P");
    const QString path = env.Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich@bank", "pin-4711"}});
    auto w = NewWindow();
    w->show();
    OpenWithPassword(*w, path, "geheim1");
    w->Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(*w, "stKeys");
    keys->setCurrentIndex(keys->model()->index(0, 0));
    return w;
}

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
    // Longer than a paste that is not fetched takes, so that its end is seen first.
    env.Program().WriteInteger("Security", "ClearClipboard", 4);
    auto w = OpenWithShortcuts(env);
    QCOMPARE(w->StatusMessage(), QString());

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

    // Over our own window the secret would land in one of its fields: nothing is copied or
    // sent, and the status bar says why.
    QVERIFY(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    QVERIFY(Xdotool({"key", "ctrl+alt+p"}));
    QTRY_COMPARE(w->StatusMessage(), w->RefusalText(TwMain::TRefusal::OwnWindow));
    QVERIFY(finished.isEmpty());
    QCOMPARE(clipboard->text(), QString("---GEHEIM---"));
    // A copy in the window: other programs are told it is a secret, and it goes away after the
    // set seconds.
    Find<QAction>(*w, "acCopyPassword")->trigger();
    QCOMPARE(clipboard->text(), QString("pin-4711"));
    QVERIFY2(ClipboardTargets().contains("x-kde-passwordManagerHint"),
             qPrintable(ClipboardTargets().join(' ')));
    QTRY_COMPARE_WITH_TIMEOUT(SelectionText("clipboard"), QString("---GEHEIM---"), 6000);
}

// A target that asks for the text twice, in two formats, gets the secret both times: the
// placeholder comes only after it is done.
void TestX11MainPaste::pasteServesEveryFetch() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    TEnvironment env;
    auto w = OpenWithShortcuts(env);
    TPasteTarget target({"--fetch-twice"});
    const QString id = target.WaitForLine([](const QString& l) { return l.toUInt() != 0; });
    QVERIFY2(!id.isEmpty(), "the paste target never showed");
    QVERIFY(Xdotool({"windowfocus", "--sync", id}));
    QVERIFY(!target.WaitForLine([](const QString& l) { return l == u"FOCUS"; }).isEmpty());
    QSignalSpy finished(&w->Clipboard(), &TSecretClipboard::PasteFinished);
    QVERIFY(Xdotool({"key", "ctrl+alt+p"}));
    QCOMPARE(target.WaitForLines("FETCH:", 2), (QStringList{"pin-4711", "pin-4711"}));
    QVERIFY(finished.wait(5000) || !finished.isEmpty());
    QCOMPARE(finished.first().first().value<ts::TPasteResult>(), ts::TPasteResult::Fetched);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("---GEHEIM---"));
}

// Pressing the active login shortcut in its own field of the settings records it there: it
// neither fires (copying the login and pasting Ctrl+V into the field) nor is Ctrl+V stored.
void TestX11MainPaste::shortcutFieldRecordsTheActiveShortcut() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    TEnvironment env;
    auto w = OpenWithShortcuts(env);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("vorher");
    QString recorded;
    QString clipboardMeanwhile;
    QString afterOwnPaste;
    TDialogScript script;
    script.Then([&](QWidget* dialog) {
        Later(dialog, [&, dialog] {
            dialog->findChild<QTabWidget*>("pgOptionen")->setCurrentIndex(3);
            auto* field = dialog->findChild<QLineEdit*>("edLoginShortcut");
            dialog->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(dialog));
            field->setFocus();
            QTest::keyClick(field, Qt::Key_Backspace);
            QVERIFY(Xdotool({"key", "ctrl+alt+u"}));
            // Long enough for a paste to wait for the keys, send Ctrl+V and see it arrive.
            QTest::qWait(1000);
            recorded = field->text();
            clipboardMeanwhile = clipboard->text();
            // The program's own paste, had it started anyway, reaches the field as a Ctrl+V
            // that nobody pressed.
            QSignalSpy finished(&w->Clipboard(), &TSecretClipboard::PasteFinished);
            w->Clipboard().Copy("geheim");
            w->Clipboard().PasteIntoForeground();
            QVERIFY(finished.wait(5000));
            afterOwnPaste = field->text();
            ClickLater(dialog, QStringLiteral("btOk"));
        });
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(*w, "acSettings")->trigger());
    QCOMPARE(recorded, QString("Strg+Alt+U"));
    QCOMPARE(clipboardMeanwhile, QString("vorher"));
    QCOMPARE(afterOwnPaste, QString("Strg+Alt+U"));
    QCOMPARE(env.User().ReadString("Options", "LoginShortcut", ""), QString("Strg+Alt+U"));
    // After OK the shortcut works again.
    QSignalSpy finished(&w->Clipboard(), &TSecretClipboard::PasteFinished);
    QVERIFY(Xdotool({"key", "ctrl+alt+u"}));
    QVERIFY(finished.wait(5000));
    QCOMPARE(clipboard->text(), QString("ich@bank"));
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
