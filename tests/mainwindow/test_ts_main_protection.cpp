// The encrypted key file in the real window: the File menu's command that switches it on and
// off, the password prompt of an encrypted file, and the setting for new files.
#include "main_fixture.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QTimer>

#include <optional>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim1");

// Costly enough that deriving the key spans many turns of the event loop.
constexpr ts::TEnvelopeParameters Costly{2, 32 * 1024};

// Counts the turns of the event loop taken under the wait cursor while it lives.
class TBusyTurns {
public:
    TBusyTurns() {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, &FTimer, [this] {
            const QCursor* cursor = QGuiApplication::overrideCursor();
            if (cursor && cursor->shape() == Qt::WaitCursor)
                ++FTurns;
        });
        FTimer.start();
    }
    int Turns() const { return FTurns; }

private:
    QTimer FTimer;
    int FTurns = 0;
};

} // namespace

class TestTsMainProtection : public TWindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void protectReopenSaveUnprotect();
    void alteredFileOpensNothing();
    void readOnlyModeRefusesTheCommand();
    void newFilesFollowTheSetting_data();
    void newFilesFollowTheSetting();
    void emptyPasswordIsNotProtected();
    void costlyFileOpensWithoutFreezing();
    void costlyFileSavesWithoutFreezing();

private:
    // A file of one key, opened in the window.
    void Open(const QString& path, bool protect) {
        WriteKeyFile(path, Password.toStdString(), {{"Bank", "ich", "1234"}}, {}, protect);
        OpenWithPassword(path, Password);
    }
    QAction* Protect() { return Find<QAction>(Window(), "acProtectFile"); }
    // As from the menu: a disabled command does nothing.
    void Run(const char* action) { Find<QAction>(Window(), action)->trigger(); }
};

void TestTsMainProtection::init() {
    Start();
}

void TestTsMainProtection::cleanup() {
    Finish();
}

void TestTsMainProtection::protectReopenSaveUnprotect() {
    const QString path = FEnv->Path("keys.tvl");
    Open(path, false);
    TwMain& w = Window();
    // A user gets the full cost; the test takes the cheapest, so that every try stays quick.
    QCOMPARE(w.Session().Document().EnvelopeParameters(), ts::kDefaultEnvelopeParameters);
    w.Session().Document().SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    QVERIFY(Protect()->isEnabled());
    QVERIFY(!Protect()->isChecked());

    QList<TSeen> asked;
    TDialogScript protect;
    protect.Then(Press("btYes", &asked));
    RUN_WITH_DIALOGS(protect, Run("acProtectFile"));
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked.first().Headline, QString("Datei stark verschlüsseln?"));
    QVERIFY(asked.first().Text.contains("Ältere Programmversionen"));
    QVERIFY(IsEnvelopeFile(path));
    QVERIFY(Protect()->isChecked());
    QVERIFY(!w.Session().Document().Modified());
    QCOMPARE(ts::ReadEnvelopeHeader(FileBytes(path).toStdString()).Parameters,
             ts::kMinEnvelopeParameters);

    Run("acCloseFile");
    QVERIFY(!w.Session().IsFileOpen());
    QVERIFY(!Protect()->isEnabled());
    QVERIFY(!Protect()->isChecked());

    // A wrong password is refused with a word on both causes; the prompt stays.
    QList<TSeen> refused;
    TDialogScript reopen;
    reopen.Then(EnterPassword("falsch"))
        .Then(Press("btOk", &refused))
        .Then(EnterPassword(Password));
    bool opened = false;
    RUN_WITH_DIALOGS(reopen, opened = w.Session().OpenFile(path));
    QVERIFY(opened);
    QCOMPARE(refused.size(), 1);
    QVERIFY(refused.first().Text.contains(path));
    QVERIFY(refused.first().Text.contains("verändert"));
    QCOMPARE(DescriptionsOf(w.Session().Document()), QStringList{"Bank"});
    QVERIFY(Protect()->isChecked());

    AddKey(w.Session().Document(), {"Mail", "", ""});
    Run("acSaveFile");
    QVERIFY(IsEnvelopeFile(path));
    QCOMPARE(DescriptionsIn(path, Password.toStdString()), (QStringList{"Bank", "Mail"}));

    asked.clear();
    TDialogScript unprotect;
    unprotect.Then(Press("btYes", &asked));
    RUN_WITH_DIALOGS(unprotect, Run("acProtectFile"));
    QCOMPARE(asked.first().Headline, QString("Starke Verschlüsselung aufheben?"));
    QVERIFY(FileBytes(path).startsWith("SEC"));
    QVERIFY(!Protect()->isChecked());
    QCOMPARE(DescriptionsIn(path), (QStringList{"Bank", "Mail"}));
}

void TestTsMainProtection::alteredFileOpensNothing() {
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"Bank", "", ""}}, {}, true);
    FlipByte(path, -5);
    TwMain& w = Window();

    QList<TSeen> refused;
    TDialogScript script;
    script.Then(EnterPassword(Password)).Then(Press("btOk", &refused)).Then(Press("btCancel"));
    bool opened = true;
    RUN_WITH_DIALOGS(script, opened = w.Session().OpenFile(path));

    QVERIFY(!opened);
    QVERIFY(refused.first().Text.contains(path));
    QVERIFY(!w.Session().IsFileOpen());
    QCOMPARE(w.Session().Document().Count(), 0);
    QVERIFY(!Find<QAction>(w, "acSaveFileAs")->isEnabled());
    QCOMPARE(w.windowTitle(), QString("tolvarSecrets"));
}

void TestTsMainProtection::readOnlyModeRefusesTheCommand() {
    const QString path = FEnv->Path("keys.tvl");
    Open(path, true);
    TwMain& w = Window();
    const QByteArray before = FileBytes(path);

    w.Session().SetReadOnlyMode(true);
    QVERIFY(!Protect()->isEnabled());
    // Nothing is asked, nothing written.
    Run("acProtectFile");

    QVERIFY(w.Session().Document().Protected());
    QCOMPARE(FileBytes(path), before);
}

void TestTsMainProtection::newFilesFollowTheSetting_data() {
    QTest::addColumn<bool>("setting");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void TestTsMainProtection::newFilesFollowTheSetting() {
    QFETCH(bool, setting);
    FEnv->Program().WriteBool("Options", "ProtectNewFiles", setting);
    TwMain& w = Window();
    TDialogScript create;
    create.Then(EnterNewPassword(Password));
    RUN_WITH_DIALOGS(create, Run("acNewFile"));
    QCOMPARE(Protect()->isChecked(), setting);
    w.Session().Document().SetEnvelopeParameters(ts::kMinEnvelopeParameters);

    const QString path = FEnv->Path("neu.tvl");
    TDialogScript save;
    save.Then(ChooseFile(path));
    RUN_WITH_DIALOGS(save, Run("acSaveFile"));

    QCOMPARE(IsEnvelopeFile(path), setting);
    QCOMPARE(DescriptionsIn(path, Password.toStdString()), QStringList());
}

// A file without a master password is not encrypted: its key would be anyone's.
void TestTsMainProtection::emptyPasswordIsNotProtected() {
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, "", {{"Bank", "ich", "1234"}});
    OpenWithPassword(path, QString());
    TwMain& w = Window();
    const QByteArray before = FileBytes(path);

    QList<TSeen> told;
    TDialogScript script;
    script.Then(Press("btOk", &told));
    RUN_WITH_DIALOGS(script, Run("acProtectFile"));
    QCOMPARE(told.size(), 1);
    QCOMPARE(told.first().Headline, QString("Kein Masterpasswort."));
    QVERIFY(told.first().Text.contains("Masterpasswort..."));
    QVERIFY(!w.Session().Document().Protected());
    QVERIFY(!Protect()->isChecked());
    QCOMPARE(FileBytes(path), before);
}

// Deriving the key of an encrypted file takes long on purpose: meanwhile the window goes on
// painting and ticking its timers under a wait cursor.
void TestTsMainProtection::costlyFileOpensWithoutFreezing() {
    const QString path = FEnv->Path("keys.tvl");
    {
        ts::TSecretList document;
        document.SetMasterPassword(Password.toStdString());
        AddKey(document, {"Bank", "ich", "1234"});
        document.SetProtected(true);
        document.SetEnvelopeParameters(Costly);
        document.SaveToFile(Local(path));
    }
    TwMain& w = Window();
    int busyTurns = 0;
    {
        const TBusyTurns turns;
        QVERIFY(w.Session().OpenFile(path, &Password));
        busyTurns = turns.Turns();
    }
    QVERIFY2(busyTurns > 0, "the event loop stood still while the key was derived");
    QVERIFY(!QGuiApplication::overrideCursor());
    QCOMPARE(DescriptionsOf(w.Session().Document()), QStringList{"Bank"});
}

// Every save of an encrypted file derives its key anew (a fresh salt): that too runs while
// the window goes on painting and ticking its timers, and the file is sealed as before. A
// request to close the window meanwhile (it comes as no input) neither closes it nor starts
// another save.
void TestTsMainProtection::costlyFileSavesWithoutFreezing() {
    const QString path = FEnv->Path("keys.tvl");
    Open(path, true);
    TwMain& w = Window();
    w.Session().Document().SetEnvelopeParameters(Costly);
    AddKey(w.Session().Document(), {"Mail", "", ""});
    int busyTurns = 0;
    std::optional<bool> closed;
    QTimer closer;
    closer.setInterval(0);
    connect(&closer, &QTimer::timeout, &closer, [&] {
        if (!closed && w.Session().Busy())
            closed = w.close();
    });
    closer.start();
    TDialogScript none;
    {
        const TBusyTurns turns;
        RUN_WITH_DIALOGS(none, Run("acSaveFile"));
        busyTurns = turns.Turns();
    }
    closer.stop();
    QVERIFY2(busyTurns > 0, "the event loop stood still while the file was sealed");
    QVERIFY(closed.has_value());
    QVERIFY2(!*closed, "the window closed while the file was sealed");
    QVERIFY(!QGuiApplication::overrideCursor());
    QVERIFY(!w.Session().Document().Modified());
    QCOMPARE(ts::ReadEnvelopeHeader(FileBytes(path).toStdString()).Parameters, Costly);
    QCOMPARE(DescriptionsIn(path, Password.toStdString()), (QStringList{"Bank", "Mail"}));
}

TS_MAIN_TEST_MAIN(TestTsMainProtection)
#include "test_ts_main_protection.moc"
