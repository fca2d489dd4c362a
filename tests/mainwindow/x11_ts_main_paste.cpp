// The system-wide shortcuts of the real window on a real X server (Xvfb): pressed over another
// program's focused line edit (x11_paste_target), they paste the selected key's login and
// password there, and the clipboard keeps only the placeholder. The user is played by xdotool.
#include "main_fixture.h"

#include <QClipboard>
#include <QElapsedTimer>
#include <QProcess>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTreeView>

#include <cstdio>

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

bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

} // namespace

class TestX11MainPaste : public QObject {
    Q_OBJECT
private slots:
    void shortcutsPasteIntoAnotherProgram();
};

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
    auto* status = Find<QStatusBar>(*w, "sbStatus");
    QCOMPARE(status->currentMessage(), QString());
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
    QCOMPARE(status->currentMessage(), QString());

    // Our own key list reads no clipboard: the paste is not done, the status bar says so and
    // the password stays for the user to paste by hand.
    QVERIFY(Xdotool({"windowfocus", "--sync", QString::number(w->winId())}));
    QVERIFY(Xdotool({"key", "ctrl+alt+p"}));
    QVERIFY(finished.wait(5000));
    QVERIFY(finished.first().first().value<ts::TPasteResult>() != ts::TPasteResult::Fetched);
    QCOMPARE(clipboard->text(), QString("pin-4711"));
    QVERIFY(status->currentMessage().startsWith("Nicht eingefügt"));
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
