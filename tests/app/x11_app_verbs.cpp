// The verbs on a real X server (Xvfb), as a desktop shortcut runs them: the real program is
// started with --paste-password while another program's field has the focus, and the text
// arrives there; --copy-login leaves the login where other programs read the clipboard.
#include "main_fixture.h"
#include "private_bus.h"
#include "ts_app_instance.h"
#include "x11_fixture.h"

#include <QClipboard>
#include <QProcess>
#include <QTreeView>

using namespace fx;

namespace {

// The exit code of the program, run while this process answers the bus and the clipboard.
int RunVerb(const QString& verb) {
    QProcess program;
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(TS_PROGRAM), {verb});
    QElapsedTimer clock;
    clock.start();
    while (program.state() != QProcess::NotRunning && clock.elapsed() < 15000)
        QTest::qWait(5);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
        return -1;
    }
    return program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1;
}

} // namespace

class TestX11AppVerbs : public QObject {
    Q_OBJECT
private slots:
    void verbsReachAnotherProgram();
};

void TestX11AppVerbs::verbsReachAnotherProgram() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    TEnvironment env;
    const QString path = env.Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich@bank", "pin-4711"}});
    auto w = NewWindow();
    TAppInstance instance;
    char name[] = "tolvarsecrets";
    char* argv[] = {name, nullptr};
    QVERIFY(!instance.HandOver(1, argv));
    instance.Serve(*w);
    w->show();
    OpenWithPassword(*w, path, "geheim1");
    w->Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(*w, "stKeys");
    keys->setCurrentIndex(keys->model()->index(0, 0));

    TPasteTarget target;
    const QString id = target.WaitForLine([](const QString& l) { return l.toUInt() != 0; });
    QVERIFY2(!id.isEmpty(), "the paste target never showed");
    QVERIFY(Xdotool({"windowfocus", "--sync", id}));
    QVERIFY(!target.WaitForLine([](const QString& l) { return l == u"FOCUS"; }).isEmpty());

    QCOMPARE(RunVerb(QStringLiteral("--paste-password")), 0);
    QVERIFY2(target.WaitForText("pin-4711"), qPrintable(target.Lines().join('|')));
    // Fetched, so wiped at once, as after the system-wide shortcut.
    QCOMPARE(SelectionText("clipboard"), QString("---GEHEIM---"));

    QCOMPARE(RunVerb(QStringLiteral("--copy-login")), 0);
    QCOMPARE(SelectionText("clipboard"), QString("ich@bank"));
    QVERIFY2(ClipboardTargets().contains("x-kde-passwordManagerHint"),
             qPrintable(ClipboardTargets().join(' ')));
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X server: skipped\n");
        return 77;
    }
    TPrivateBus bus;
    if (!bus.Started()) {
        std::fprintf(stderr, "no dbus-daemon to start a session bus with\n");
        return 1;
    }
    TSecretsApplication app(argc, argv);
    TestX11AppVerbs test;
    return QTest::qExec(&test, argc, argv);
}

#include "x11_app_verbs.moc"
