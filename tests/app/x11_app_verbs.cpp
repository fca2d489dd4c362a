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

struct TEnded {
    int Exit = -1;
    QString Errors;
};

// Starts both programs at once and runs them to their end while this process answers.
std::pair<TEnded, TEnded> RunTogether(const QString& first, const QString& second) {
    QProcess a;
    QProcess b;
    a.start(QStringLiteral(TS_PROGRAM), {first});
    b.start(QStringLiteral(TS_PROGRAM), {second});
    QElapsedTimer clock;
    clock.start();
    while ((a.state() != QProcess::NotRunning || b.state() != QProcess::NotRunning) &&
           clock.elapsed() < 15000)
        QTest::qWait(5);
    auto ended = [](QProcess& p) {
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            return TEnded{};
        }
        return TEnded{p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                      QString::fromLocal8Bit(p.readAllStandardError())};
    };
    return {ended(a), ended(b)};
}

// The running program on the bus, with a key file of one key open and that key selected.
void ServeOneOpenKey(const TEnvironment& env, TwMain& w, TAppInstance& instance) {
    const QString path = env.Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich@bank", "pin-4711"}});
    char name[] = "tolvarsecrets";
    char* argv[] = {name, nullptr};
    QVERIFY(!instance.HandOver(1, argv));
    instance.Serve(w);
    w.show();
    OpenWithPassword(w, path, "geheim1");
    w.Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(w, "stKeys");
    keys->setCurrentIndex(keys->model()->index(0, 0));
}

} // namespace

class TestX11AppVerbs : public QObject {
    Q_OBJECT
private slots:
    void verbsReachAnotherProgram();
    void pastesStartedTogether();
};

void TestX11AppVerbs::verbsReachAnotherProgram() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    TEnvironment env;
    auto w = NewWindow();
    TAppInstance instance;
    ServeOneOpenKey(env, *w, instance);
    if (QTest::currentTestFailed())
        return;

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

// Two paste verbs started together, round after round: the field receives exactly what each
// verb that says it pasted asked for, and the other one is told that a paste was still running.
void TestX11AppVerbs::pastesStartedTogether() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    TEnvironment env;
    auto w = NewWindow();
    TAppInstance instance;
    ServeOneOpenKey(env, *w, instance);
    if (QTest::currentTestFailed())
        return;
    const QString busy = w->RefusalText(TwMain::TRefusal::Pasting);

    TPasteTarget target;
    const QString id = target.WaitForLine([](const QString& l) { return l.toUInt() != 0; });
    QVERIFY2(!id.isEmpty(), "the paste target never showed");
    QVERIFY(Xdotool({"windowfocus", "--sync", id}));
    QVERIFY(!target.WaitForLine([](const QString& l) { return l == u"FOCUS"; }).isEmpty());

    QString field;
    for (int round = 0; round < 20; ++round) {
        const bool loginFirst = round % 2 == 0;
        const QString login = QStringLiteral("--paste-login");
        const QString password = QStringLiteral("--paste-password");
        const auto [a, b] =
            RunTogether(loginFirst ? login : password, loginFirst ? password : login);
        const QString textA = loginFirst ? "ich@bank" : "pin-4711";
        const QString textB = loginFirst ? "pin-4711" : "ich@bank";
        for (const TEnded& ended : {a, b})
            QVERIFY2(ended.Exit == 0 || (ended.Exit == 3 && ended.Errors.contains(busy)),
                     qPrintable(QString::number(ended.Exit) + u' ' + ended.Errors));
        // Both may have pasted when the first was done before the second came: then in either
        // order.
        if (a.Exit == 0 && b.Exit == 0) {
            const bool inOrder = target.WaitForText(field + textA + textB);
            QVERIFY2(inOrder || target.WaitForText(field + textB + textA),
                     qPrintable(target.Lines().join('|')));
            field += inOrder ? textA + textB : textB + textA;
        } else {
            field += a.Exit == 0 ? textA : b.Exit == 0 ? textB : QString();
            QVERIFY2(field.isEmpty() || target.WaitForText(field),
                     qPrintable(QStringLiteral("%1 %2 %3 %4 %5")
                                    .arg(a.Exit)
                                    .arg(b.Exit)
                                    .arg(a.Errors, b.Errors, target.Lines().join('|'))));
        }
    }
    // Every paste was fetched, so the clipboard was wiped each time.
    QCOMPARE(SelectionText("clipboard"), QString("---GEHEIM---"));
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
