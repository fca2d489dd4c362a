// One running program: this test's window owns the program's name on a session bus the test
// started, and the real program, started as a user or a desktop shortcut would start it, hands
// its key file over or runs a verb there.
#include "child_process.h"
#include "main_fixture.h"
#include "private_bus.h"
#include "ts_app_arguments.h"
#include "ts_app_instance.h"
#include "ts_filelock.h"
#include "ts_main_quick.h"
#include "ts_main_search.h"

#include <QClipboard>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QProcess>

#include <csignal>
#include <unistd.h>

using namespace fx;

namespace {

struct TRun {
    int Exit = -1;
    QString Errors;
};

// Runs the program to its end while this process goes on answering the bus and the dialogs.
TRun RunProgram(const QStringList& arguments, const QString& folder = {},
                const QStringList& asUser = {},
                const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
    QProcess program;
    program.setProcessEnvironment(environment);
    if (!folder.isEmpty())
        program.setWorkingDirectory(folder);
    if (asUser.isEmpty())
        program.start(QStringLiteral(TS_PROGRAM), arguments);
    else
        program.start(asUser.first(),
                      asUser.mid(1) + QStringList{QStringLiteral(TS_PROGRAM)} + arguments);
    QElapsedTimer clock;
    clock.start();
    while (program.state() != QProcess::NotRunning && clock.elapsed() < 20000)
        QTest::qWait(5);
    if (program.state() != QProcess::NotRunning) {
        program.kill();
        program.waitForFinished();
        return {};
    }
    return {program.exitStatus() == QProcess::NormalExit ? program.exitCode() : -1,
            QString::fromLocal8Bit(program.readAllStandardError())};
}

// Types as a desktop's virtual keyboard would, into a target that is always there; refuses a
// text with a control character as the real ones do.
class TTypingPaste final : public ts::TForeignPaste {
public:
    explicit TTypingPaste(QString* typed) : FTyped(typed) {}
    bool Available() const override { return true; }
    bool CanType() const override { return true; }
    void Paste() override { Finish(ts::TPasteResult::NotFetched); }
    void Type(const QString& text) override {
        const bool typable = !text.contains(u'\t');
        if (typable)
            *FTyped = text;
        Finish(typable ? ts::TPasteResult::Typed : ts::TPasteResult::Untypable);
    }

private:
    void Finish(ts::TPasteResult result) {
        QMetaObject::invokeMethod(
            this, [this, result] { emit Finished(result); }, Qt::QueuedConnection);
    }
    QString* FTyped;
};

// Plays the field of another program that is slow to fetch: a paste runs until the test lets
// the target fetch the clipboard; a paste meanwhile is refused as the real ones refuse it.
class THeldPaste final : public ts::TForeignPaste {
public:
    bool Available() const override { return true; }
    void Paste() override {
        ++Calls;
        if (FHeld) {
            Finish(ts::TPasteResult::Busy);
            return;
        }
        FHeld = true;
    }
    // The target fetches what the clipboard holds now.
    QString Fetch() {
        const QString text = QGuiApplication::clipboard()->text();
        FHeld = false;
        Finish(ts::TPasteResult::Fetched);
        return text;
    }
    int Calls = 0;

private:
    void Finish(ts::TPasteResult result) {
        QMetaObject::invokeMethod(
            this, [this, result] { emit Finished(result); }, Qt::QueuedConnection);
    }
    bool FHeld = false;
};

const std::vector<TKey> BankKeys = {{"Bank", "ich@bank", "pin-4711"}, {"Post", "ich", "brief"}};

} // namespace

class TestAppInstance : public TWindowTest {
    Q_OBJECT
public:
    TestAppInstance() : TWindowTest(QStringLiteral("geheim1")) {}

private slots:
    void init();
    void cleanup();

    void verbsActOnTheCurrentKey_data();
    void verbsActOnTheCurrentKey();
    void pasteVerbWithTyping_data();
    void pasteVerbWithTyping();
    void searchVerbShowsTheSearchWindow();
    void onePasteAtATime_data();
    void onePasteAtATime();
    void noPasteIntoOurOwnWindow_data();
    void verbsWaitForAnOpenDialog_data();
    void verbsWaitForAnOpenDialog();
    void noPasteIntoOurOwnWindow();
    void verbWithoutARunningProgram_data();
    void verbWithoutARunningProgram();
    void startArgumentsAreRead_data();
    void startArgumentsAreRead();
    void optionsAroundVerbs_data();
    void optionsAroundVerbs();
    void verbWithoutASessionBus();
    void refusedVerbsSayOnlyWhy();
    void secondStartWithTheOpenFileRaisesIt_data();
    void secondStartWithTheOpenFileRaisesIt();
    void secondStartWithAnotherFileOpensItHere();
    void lockStillSeesTheFileHeldElsewhere();
    void callerOfAnotherUserIsRefused();
    void secondProgramEndsAndOneRemains();
    void stoppedProgramIsNamed_data();
    void stoppedProgramIsNamed();
    void programThatDoesNotAnswer();

private:
    // The window, first on the bus: what a first start of the program is.
    TwMain& Primary();
    std::unique_ptr<TAppInstance> FInstance;
};

void TestAppInstance::init() {
    Start();
    QGuiApplication::clipboard()->clear();
}

void TestAppInstance::cleanup() {
    FInstance.reset();
    Finish();
}

TwMain& TestAppInstance::Primary() {
    TwMain& window = Window();
    if (!FInstance) {
        FInstance = std::make_unique<TAppInstance>();
        char name[] = "tolvarsecrets";
        char* argv[] = {name, nullptr};
        if (FInstance->HandOver(1, argv))
            qWarning("the test's window did not get the program's name on the bus");
        FInstance->Serve(window);
    }
    return window;
}

void TestAppInstance::verbsActOnTheCurrentKey_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("select");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("told");
    QTest::newRow("copy password") << "--copy-password" << true << true << 0 << "pin-4711"
                                   << "";
    QTest::newRow("copy login") << "--copy-login" << true << true << 0 << "ich@bank"
                                << "";
    QTest::newRow("no key selected") << "--copy-password" << true << false << 3 << ""
                                     << "MsgVerbNoKey";
    QTest::newRow("no file open") << "--copy-login" << false << false << 3 << ""
                                  << "MsgVerbNoFile";
    QTest::newRow("paste without a key") << "--paste-password" << true << false << 3 << ""
                                         << "MsgVerbNoKey";
    // A read-only file: the key is selected, but copying is off there as in the window.
    QTest::newRow("read-only file") << "--copy-password" << true << true << 3 << ""
                                    << "MsgVerbReadOnly";
    // Without a display server nothing takes the paste: the copy is made, the caller learns
    // that nothing arrived.
    QTest::newRow("paste where nothing can take it") << "--paste-login" << true << true << 3 << ""
                                                     << "StatusPasteNotDone";
}

void TestAppInstance::verbsActOnTheCurrentKey() {
    QFETCH(QString, verb);
    QFETCH(bool, open);
    QFETCH(bool, select);
    QFETCH(int, exit);
    QFETCH(QString, clipboard);
    QFETCH(QString, told);
    TwMain& window = Primary();
    if (open) {
        const QString path = FEnv->Path("a.tvl");
        WriteKeyFile(path, "geheim1", BankKeys);
        OpenWithPassword(path);
    }
    if (select) {
        window.Categories().ShowCategory(-1);
        window.KeyList().SelectKey(0);
    }
    if (told == u"MsgVerbReadOnly")
        window.Session().SetReadOnlyMode(true);
    // The window is not in front: the verbs come from a desktop shortcut over another program.
    window.showMinimized();
    const TRun run = RunProgram({verb});
    QCOMPARE(run.Exit, exit);
    if (!clipboard.isEmpty())
        QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    else if (verb.startsWith(QStringLiteral("--copy")))
        QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    if (!told.isEmpty())
        QVERIFY2(run.Errors.contains(window.Translator().GetString(told)), qPrintable(run.Errors));
    else
        QVERIFY2(run.Errors.isEmpty(), qPrintable(run.Errors));
}

void TestAppInstance::pasteVerbWithTyping_data() {
    QTest::addColumn<std::string>("password");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("told");
    QTest::newRow("typed") << std::string("pin-4711") << 0 << "pin-4711"
                           << "";
    QTest::newRow("untypable") << std::string("pin\t4711") << 3 << ""
                               << "StatusUntypable";
}

// With typing on, the secret goes in key by key: the caller learns that it arrived, or why
// nothing was typed.
void TestAppInstance::pasteVerbWithTyping() {
    QFETCH(std::string, password);
    QFETCH(int, exit);
    QFETCH(QString, typed);
    QFETCH(QString, told);
    FEnv->User().WriteBool("Options", "PasteByTyping", true);
    TwMain& window = Primary();
    QString received;
    window.Clipboard().SetForeignPaste(std::make_unique<TTypingPaste>(&received));
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich@bank", password}});
    OpenWithPassword(path);
    window.Categories().ShowCategory(-1);
    window.KeyList().SelectKey(0);
    window.showMinimized();
    const TRun run = RunProgram({QStringLiteral("--paste-password")});
    QCOMPARE(run.Exit, exit);
    QCOMPARE(received, typed);
    // Typed, the secret never passed the clipboard.
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    if (!told.isEmpty())
        QVERIFY2(run.Errors.contains(window.Translator().GetString(told)), qPrintable(run.Errors));
    else
        QVERIFY2(run.Errors.isEmpty(), qPrintable(run.Errors));
}

void TestAppInstance::searchVerbShowsTheSearchWindow() {
    TwMain& window = Primary();
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    OpenWithPassword(path);
    window.showMinimized();
    const TRun run = RunProgram({QStringLiteral("--search")});
    QCOMPARE(run.Exit, 0);
    TwQuickSearch* search = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TwQuickSearch*>(w))
            search = found;
    QVERIFY(search);
    QVERIFY(search->isVisible());
    auto* field = Find<QLineEdit>(*search, "edSearch");
    QTest::keyClicks(field, QStringLiteral("po"));
    QTest::keyClick(field, Qt::Key_Return);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("brief"));
}

void TestAppInstance::onePasteAtATime_data() {
    QTest::addColumn<QString>("meanwhile");
    QTest::newRow("a second paste") << "--paste-password";
    QTest::newRow("a copy") << "--copy-password";
}

// A verb that comes while a paste waits for its target is refused for what it is, and leaves
// the clipboard to the paste; the paste's own caller learns that its text arrived.
void TestAppInstance::onePasteAtATime() {
    QFETCH(QString, meanwhile);
    TwMain& window = Primary();
    auto* target = new THeldPaste;
    window.Clipboard().SetForeignPaste(std::unique_ptr<ts::TForeignPaste>(target));
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    OpenWithPassword(path);
    window.Categories().ShowCategory(-1);
    window.KeyList().SelectKey(0);
    window.showMinimized();
    QProcess first;
    first.start(QStringLiteral(TS_PROGRAM), {QStringLiteral("--paste-login")});
    QTRY_COMPARE_WITH_TIMEOUT(target->Calls, 1, 20000);
    const TRun second = RunProgram({meanwhile});
    QCOMPARE(second.Exit, 3);
    QVERIFY2(second.Errors.contains(window.Translator().GetString("MsgVerbPasting")),
             qPrintable(second.Errors));
    QCOMPARE(target->Calls, 1);
    QCOMPARE(target->Fetch(), QStringLiteral("ich@bank"));
    QTRY_COMPARE_WITH_TIMEOUT(first.state(), QProcess::NotRunning, 20000);
    QCOMPARE(first.exitCode(), 0);
    QCOMPARE(QString::fromLocal8Bit(first.readAllStandardError()), QString());
}

void TestAppInstance::noPasteIntoOurOwnWindow_data() {
    QTest::addColumn<bool>("typing");
    QTest::newRow("pasted") << false;
    QTest::newRow("typed") << true;
}

// With the program's own window in front a paste or typing would put the secret into one of its
// fields, in clear: refused, and the clipboard keeps what the user had there.
void TestAppInstance::noPasteIntoOurOwnWindow() {
    QFETCH(bool, typing);
    FEnv->User().WriteBool("Options", "PasteByTyping", typing);
    TwMain& window = Primary();
    QString typed;
    auto held = std::make_unique<THeldPaste>();
    const THeldPaste& target = *held;
    if (typing)
        window.Clipboard().SetForeignPaste(std::make_unique<TTypingPaste>(&typed));
    else
        window.Clipboard().SetForeignPaste(std::move(held));
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    OpenWithPassword(path);
    window.Categories().ShowCategory(-1);
    window.KeyList().SelectKey(0);
    window.showNormal();
    window.activateWindow();
    QTRY_VERIFY(QGuiApplication::focusWindow());
    QGuiApplication::clipboard()->setText(QStringLiteral("mine"));
    const TRun run = RunProgram({QStringLiteral("--paste-password")});
    QCOMPARE(run.Exit, 3);
    QVERIFY2(run.Errors.contains(window.Translator().GetString("MsgVerbOwnWindow")),
             qPrintable(run.Errors));
    QCOMPARE(typed, QString());
    QCOMPARE(target.Calls, 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("mine"));
}

// The reason and nothing else, every time: the bus's thread once met Qt's D-Bus types before
// they were registered and printed "invalid type" lines now and then.
void TestAppInstance::refusedVerbsSayOnlyWhy() {
    TwMain& window = Primary();
    const QString expected =
        QStringLiteral("tolvarsecrets: %1\n").arg(window.RefusalText(TwMain::TRefusal::NoFile));
    for (int round = 0; round < 30; ++round) {
        const TRun run = RunProgram(
            {round % 2 ? QStringLiteral("--copy-password") : QStringLiteral("--paste-login")});
        QCOMPARE(run.Exit, 3);
        QCOMPARE(run.Errors, expected);
    }
}

void TestAppInstance::startArgumentsAreRead_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("named");
    QTest::addColumn<QStringList>("positional");
    using K = TStartArguments::TKind;
    QTest::newRow("nothing") << QStringList{} << int(K::Window) << "" << QStringList{};
    QTest::newRow("key file and password from standard input")
        << QStringList{"a.tvl", "-"} << int(K::Window) << "" << QStringList{"a.tvl", "-"};
    QTest::newRow("toolkit options around a key file")
        << QStringList{"-style", "fusion", "a.tvl", "-reverse", "geheim"} << int(K::Window) << ""
        << QStringList{"a.tvl", "geheim"};
    QTest::newRow("a password that looks like an option")
        << QStringList{"a.tvl", "--pastepassword"} << int(K::Window) << ""
        << QStringList{"a.tvl", "--pastepassword"};
    QTest::newRow("a mistyped verb")
        << QStringList{"--pastepassword"} << int(K::Wrong) << "--pastepassword" << QStringList{};
    QTest::newRow("an unknown short option before a key file")
        << QStringList{"-x", "a.tvl"} << int(K::Wrong) << "-x" << QStringList{};
    QTest::newRow("a toolkit option before a verb")
        << QStringList{"-style", "fusion", "--copy-password"} << int(K::Verb) << "--copy-password"
        << QStringList{};
    QTest::newRow("toolkit options after a verb, in every spelling")
        << QStringList{"--search", "--platform", "offscreen", "-style=fusion", "-reverse"}
        << int(K::Verb) << "--search" << QStringList{};
    QTest::newRow("more after a verb")
        << QStringList{"--paste-login", "a.tvl"} << int(K::Wrong) << "a.tvl" << QStringList{};
    QTest::newRow("help after a toolkit option")
        << QStringList{"-platform", "xcb", "--help"} << int(K::Help) << "" << QStringList{};
    QTest::newRow("version") << QStringList{"--version"} << int(K::Version) << "" << QStringList{};
}

void TestAppInstance::startArgumentsAreRead() {
    QFETCH(QStringList, arguments);
    QFETCH(int, kind);
    QFETCH(QString, named);
    QFETCH(QStringList, positional);
    std::vector<QByteArray> bytes = {QByteArrayLiteral("tolvarsecrets")};
    for (const QString& argument : arguments)
        bytes.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& b : bytes)
        argv.push_back(b.data());
    argv.push_back(nullptr);
    const TStartArguments start =
        ReadStartArguments(int(bytes.size()), argv.data(), [](const char* argument) {
            return !TAppInstance::VerbMethod(argument).isEmpty();
        });
    QCOMPARE(int(start.Kind), kind);
    const char* name = start.Kind == TStartArguments::TKind::Verb    ? start.Verb
                       : start.Kind == TStartArguments::TKind::Wrong ? start.Wrong
                                                                     : "";
    QCOMPARE(QString::fromLocal8Bit(name), named);
    QStringList found;
    for (const char* argument : start.Positional)
        found << QString::fromLocal8Bit(argument);
    QCOMPARE(found, positional);
}

void TestAppInstance::optionsAroundVerbs_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exit");
    QTest::addColumn<QString>("clipboard");
    QTest::addColumn<QString>("told");
    QTest::newRow("a mistyped verb") << QStringList{"--pastepassword"} << 2 << ""
                                     << "Usage: tolvarsecrets";
    QTest::newRow("an unknown option") << QStringList{"--copy-pw"} << 2 << ""
                                       << "--copy-pw";
    QTest::newRow("a toolkit option before the verb")
        << QStringList{"-style", "fusion", "--copy-password"} << 0 << "pin-4711"
        << "";
    QTest::newRow("a toolkit option after the verb")
        << QStringList{"--copy-login", "-platform", "offscreen"} << 0 << "ich@bank"
        << "";
}

// Run as a desktop shortcut runs it: a typo must not reach the running program as a key file,
// and the toolkit's options do not stop a verb.
void TestAppInstance::optionsAroundVerbs() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exit);
    QFETCH(QString, clipboard);
    QFETCH(QString, told);
    TwMain& window = Primary();
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    OpenWithPassword(path);
    window.Categories().ShowCategory(-1);
    window.KeyList().SelectKey(0);
    window.showMinimized();
    TDialogScript none;
    none.Start();
    const TRun run = RunProgram(arguments);
    QTest::qWait(50);
    none.Stop();
    QCOMPARE(run.Exit, exit);
    QVERIFY2(none.Unexpected().isEmpty(), qPrintable(none.Unexpected().join(u',')));
    QCOMPARE(window.Session().FileName(), path);
    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
    if (told.isEmpty())
        QVERIFY2(run.Errors.isEmpty(), qPrintable(run.Errors));
    else
        QVERIFY2(run.Errors.contains(told), qPrintable(run.Errors));
}

void TestAppInstance::verbsWaitForAnOpenDialog_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("dialog");
    QTest::newRow("copy while the settings are open") << "--copy-password"
                                                      << "acSettings";
    QTest::newRow("paste while a key is edited") << "--paste-password"
                                                 << "acEditKey";
    QTest::newRow("search while a key is edited") << "--search"
                                                  << "acEditKey";
    QTest::newRow("copy while the master password is asked") << "--copy-login"
                                                             << "open";
}

// One rule for every verb while the program waits for an answer in a dialog: refused with that
// reason, whatever else the state would have allowed or forbidden.
void TestAppInstance::verbsWaitForAnOpenDialog() {
    QFETCH(QString, verb);
    QFETCH(QString, dialog);
    TwMain& window = Primary();
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    OpenWithPassword(path);
    window.Categories().ShowCategory(-1);
    window.KeyList().SelectKey(0);
    const QString other = FEnv->Path("b.tvl");
    WriteKeyFile(other, "geheim2", BankKeys);
    TRun run;
    TDialogScript script;
    script.Then([&](QWidget* shown) {
        Later(shown, [&, shown] {
            run = RunProgram({verb});
            static_cast<QDialog*>(shown)->reject();
        });
    });
    if (dialog == u"open")
        RUN_WITH_DIALOGS(script, window.Session().OpenFile(other));
    else
        RUN_WITH_DIALOGS(script, Find<QAction>(window, qPrintable(dialog))->trigger());
    QCOMPARE(run.Exit, 3);
    QVERIFY2(run.Errors.contains(window.Translator().GetString("MsgVerbBusy")),
             qPrintable(run.Errors));
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
}

void TestAppInstance::verbWithoutARunningProgram_data() {
    QTest::addColumn<QString>("verb");
    QTest::addColumn<QString>("then");
    QTest::newRow("a paste acts on the selected key")
        << "--paste-password"
        << "dann wirkt --paste-password auf den ausgewählten Schlüssel";
    QTest::newRow("the search window finds one") << "--search"
                                                 << "dann sucht --search in ihren Schlüsseln";
}

void TestAppInstance::verbWithoutARunningProgram() {
    QFETCH(QString, verb);
    QFETCH(QString, then);
    const TRun run = RunProgram({verb});
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Errors.contains(QStringLiteral("tolvarSecrets läuft nicht")),
             qPrintable(run.Errors));
    QVERIFY2(run.Errors.contains(then), qPrintable(run.Errors));
}

// The session has no bus: nothing to reach, and no bus of its own started for the X display
// (under make test there is one).
void TestAppInstance::verbWithoutASessionBus() {
    Primary();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    environment.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    const TRun run = RunProgram({QStringLiteral("--copy-login")}, {}, {}, environment);
    QCOMPARE(run.Exit, 1);
    QVERIFY2(run.Errors.contains(Window().Translator().GetString("MsgVerbNoBus")),
             qPrintable(run.Errors));
}

void TestAppInstance::secondStartWithTheOpenFileRaisesIt_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("folder");
    QTest::newRow("the full path") << "DATA/a.tvl"
                                   << "";
    QTest::newRow("a name without extension in the start's own folder") << "a"
                                                                        << "DATA";
    QTest::newRow("a link to the file") << "DATA/link.tvl"
                                        << "";
    QTest::newRow("no file: the window only comes to the front") << ""
                                                                 << "";
}

void TestAppInstance::secondStartWithTheOpenFileRaisesIt() {
    QFETCH(QString, argument);
    QFETCH(QString, folder);
    TwMain& window = Primary();
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    QVERIFY(QFile::link(path, FEnv->Path("link.tvl")));
    OpenWithPassword(path);
    // An unsaved change: opening the file again would ask about it or lose it.
    window.Session().Document().Secrets(0).SetLogin("neu");
    QVERIFY(window.Session().Document().Modified());
    window.showMinimized();
    argument.replace(QStringLiteral("DATA"), FEnv->DataFolder());
    folder.replace(QStringLiteral("DATA"), FEnv->DataFolder());
    TDialogScript none;
    none.Start();
    const TRun run = RunProgram(argument.isEmpty() ? QStringList{} : QStringList{argument}, folder);
    QTest::qWait(50);
    none.Stop();
    QCOMPARE(run.Exit, 0);
    QVERIFY2(none.Unexpected().isEmpty(), qPrintable(none.Unexpected().join(u',')));
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QVERIFY(window.isVisible());
    QCOMPARE(window.Session().FileName(), path);
    QVERIFY(window.Session().Document().Modified());
}

void TestAppInstance::secondStartWithAnotherFileOpensItHere() {
    TwMain& window = Primary();
    const QString first = FEnv->Path("a.tvl");
    const QString second = FEnv->Path("b.tvl");
    WriteKeyFile(first, "geheim1", BankKeys);
    WriteKeyFile(second, "geheim2", {{"Zweite", "z", "zz"}});
    OpenWithPassword(first);
    // The password given to the second start stays there: the running program asks for it.
    TDialogScript script;
    QList<TSeen> seen;
    script.Then(EnterPassword(QStringLiteral("geheim2"), &seen));
    script.Start();
    const TRun run = RunProgram({second, QStringLiteral("geheim2")});
    QTRY_COMPARE(window.Session().FileName(), second);
    script.Stop();
    QCOMPARE(run.Exit, 0);
    QVERIFY(script.Done());
    QVERIFY(script.Unexpected().isEmpty());
    QVERIFY2(run.Errors.contains(window.Translator().GetString("MsgVerbPasswordNotSent")),
             qPrintable(run.Errors));
    QCOMPARE(DescriptionsOf(window.Session().Document()), QStringList{"Zweite"});
}

void TestAppInstance::lockStillSeesTheFileHeldElsewhere() {
    FEnv->Program().WriteBool("Options", "NetworkLock", true);
    TwMain& window = Primary();
    window.ApplyOptions();
    const QString path = FEnv->Path("b.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    // Another program (on this machine or another one through a share) edits the file.
    int elsewhere = ts::TSharedFileLock::Acquire(Local(path));
    QVERIFY(elsewhere >= 0);
    TDialogScript script;
    QList<TSeen> seen;
    script.Then(Press(QStringLiteral("btOk"), &seen))
        .Then(EnterPassword(QStringLiteral("geheim1")));
    script.Start();
    const TRun run = RunProgram({path});
    QTRY_COMPARE(window.Session().FileName(), path);
    script.Stop();
    ts::TSharedFileLock::Release(elsewhere);
    QCOMPARE(run.Exit, 0);
    QVERIFY(script.Done());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Headline, window.Translator().GetString("MsgROLock1"));
    QVERIFY(window.Session().ReadOnlyMode());
}

void TestAppInstance::callerOfAnotherUserIsRefused() {
    if (::geteuid() != 0)
        QSKIP("only root can start a program as another user here");
    if (!FolderClosedToOthers(TS_PROGRAM).empty())
        QSKIP("the program lies where an ordinary user cannot reach it");
    const QStringList nobody = {QStringLiteral("setpriv"), QStringLiteral("--reuid=65534"),
                                QStringLiteral("--regid=65534"), QStringLiteral("--clear-groups"),
                                QStringLiteral("--")};
    if (RunProgram({QStringLiteral("--version")}, {}, nobody).Exit != 0)
        QSKIP("setpriv cannot start the program as another user here");
    TwMain& window = Primary();
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    OpenWithPassword(path);
    window.Categories().ShowCategory(-1);
    window.KeyList().SelectKey(0);
    const TRun run = RunProgram({QStringLiteral("--copy-password")}, {}, nobody);
    QCOMPARE(run.Exit, 3);
    QVERIFY2(run.Errors.contains(window.Translator().GetString("MsgVerbRefused")),
             qPrintable(run.Errors));
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    // The same call from this user works: the refusal was for the caller.
    QCOMPARE(RunProgram({QStringLiteral("--copy-password")}).Exit, 0);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pin-4711"));
}

void TestAppInstance::secondProgramEndsAndOneRemains() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    QProcess first;
    first.start(QStringLiteral(TS_PROGRAM), {path, QStringLiteral("-")});
    QVERIFY(first.waitForStarted());
    first.write("geheim1\n");
    first.closeWriteChannel();
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    const QString name = QStringLiteral("org.tolvar.tolvarsecrets");
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(name), 20000);
    const TRun second = RunProgram({path});
    QCOMPARE(second.Exit, 0);
    QVERIFY(first.state() == QProcess::Running);
    QCOMPARE(qint64(bus->servicePid(name).value()), first.processId());
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
}

void TestAppInstance::stoppedProgramIsNamed_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("a verb") << QStringList{"--copy-login"};
    QTest::newRow("a second start") << QStringList{};
}

// A stopped program cannot answer: the caller learns so at once, in the program's words, with
// what brings it back, instead of waiting for the bus to give up.
void TestAppInstance::stoppedProgramIsNamed() {
    QFETCH(QStringList, arguments);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", BankKeys);
    QProcess first;
    first.start(QStringLiteral(TS_PROGRAM), {path, QStringLiteral("-")});
    QVERIFY(first.waitForStarted());
    first.write("geheim1\n");
    first.closeWriteChannel();
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QTRY_VERIFY_WITH_TIMEOUT(bus->isServiceRegistered(QStringLiteral("org.tolvar.tolvarsecrets")),
                             20000);
    const QString pid = QString::number(first.processId());
    ::kill(pid_t(first.processId()), SIGSTOP);
    QElapsedTimer clock;
    clock.start();
    const TRun run = RunProgram(arguments);
    const qint64 took = clock.elapsed();
    ::kill(pid_t(first.processId()), SIGCONT);
    first.terminate();
    if (!first.waitForFinished(5000)) {
        first.kill();
        first.waitForFinished();
    }
    QCOMPARE(run.Exit, 3);
    const QString told =
        FormatString(Window().Translator().GetString("MsgVerbStopped"), {pid, pid});
    QVERIFY2(run.Errors.contains(told), qPrintable(run.Errors));
    QVERIFY2(took < 5000, qPrintable(QString::number(took)));
}

// A program that hangs in a long piece of work: the bus gives up on it, and the caller is told
// in the program's words, not the bus's.
void TestAppInstance::programThatDoesNotAnswer() {
    Primary();
    QProcess verb;
    verb.start(QStringLiteral(TS_PROGRAM), {QStringLiteral("--copy-login")});
    // This process, the running program, answers nothing until the verb gave up.
    QVERIFY(verb.waitForFinished(20000));
    QCOMPARE(verb.exitCode(), 3);
    const QString pid = QString::number(::getpid());
    const QString told = FormatString(Window().Translator().GetString("MsgVerbHangs"), {pid, pid});
    const QString errors = QString::fromLocal8Bit(verb.readAllStandardError());
    QVERIFY2(errors.contains(told), qPrintable(errors));
}

int main(int argc, char* argv[]) {
    // Before the application object: nothing may reach another bus first.
    TPrivateBus bus(true);
    if (!bus.Started()) {
        std::fprintf(stderr, "no dbus-daemon to start a session bus with\n");
        return 1;
    }
    TSecretsApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TestAppInstance test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_app_instance.moc"
