// The key file session on its own: no window and no dialog; the prompts are answered from a
// list of answers, and what the session asked is noted.
#include "main_fixture.h"

#include "ts_main_widgets.h"

#include <QSignalSpy>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim1");

// Answers in the order the session asks. A prompt with no answer left is cancelled.
class TAnswers : public TSessionPrompts {
public:
    QList<int> Buttons;
    QStringList Passwords;
    // An empty name cancels the file dialog.
    QStringList Files;
    // What was asked: "message <headline>", "password", "new password", "file <dialog name>".
    QStringList Asked;

    int ShowMessage(const QString& headline, const QString&, TMessageKind,
                    TMessageButtons) override {
        Asked.append(QStringLiteral("message ") + headline);
        return Buttons.isEmpty() ? int(mrCancel) : Buttons.takeFirst();
    }
    bool CheckPassword(const QString&, const QString&, const QString& expected) override {
        Asked.append(QStringLiteral("password"));
        return !Passwords.isEmpty() && Passwords.takeFirst() == expected;
    }
    bool NewPassword(const QString&, const QString&, QString& password, int) override {
        Asked.append(QStringLiteral("new password"));
        if (Passwords.isEmpty())
            return false;
        password = Passwords.takeFirst();
        return true;
    }
    bool ChangePassword(const QString&, const QString&, const QString&, QString&, int) override {
        Asked.append(QStringLiteral("change password"));
        return false;
    }
    bool ChooseFile(TFileChoice& choice) override {
        Asked.append(QStringLiteral("file ") + choice.Name);
        const QString name = Files.isEmpty() ? QString() : Files.takeFirst();
        choice.FileName = name;
        return !name.isEmpty();
    }
};

// The headline keys stand for the texts.
QString Key(const QString& key) {
    return key;
}

} // namespace

class TestTsMainSession : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void openFile_data();
    void openFile();
    void querySaveChanges_data();
    void querySaveChanges();
    void newFileThenSaveAs();
    void readOnlyRefusedKeepsTheMode();

private:
    std::unique_ptr<TEnvironment> FEnv;
    TAnswers FAnswers;
    std::unique_ptr<TKeyFileSession> FSession;
};

void TestTsMainSession::init() {
    FEnv = std::make_unique<TEnvironment>();
    FAnswers = TAnswers();
    FSession = std::make_unique<TKeyFileSession>(FAnswers, Key);
}

void TestTsMainSession::cleanup() {
    FSession.reset();
    FEnv.reset();
}

void TestTsMainSession::openFile_data() {
    QTest::addColumn<bool>("exists");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("typed");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("asked");
    const QStringList password = {"password"};
    QTest::newRow("typed right") << true << QString() << QStringList{Password} << true << password;
    QTest::newRow("typed wrong") << true << QString() << QStringList{"falsch"} << false << password;
    QTest::newRow("prompt cancelled") << true << QString() << QStringList() << false << password;
    QTest::newRow("given, blanks after it")
        << true << Password + "  " << QStringList() << true << QStringList();
    QTest::newRow("given wrong, then typed")
        << true << "falsch" << QStringList{Password} << true << password;
    QTest::newRow("missing file") << false << QString() << QStringList() << false
                                  << QStringList{"message MsgFileNotFound1"};
}

void TestTsMainSession::openFile() {
    QFETCH(bool, exists);
    QFETCH(QString, given);
    QFETCH(QStringList, typed);
    QFETCH(bool, opened);
    QFETCH(QStringList, asked);
    const QString path = FEnv->Path("keys.tvl");
    if (exists)
        WriteKeyFile(path, Password.toStdString(), {{"Bank", "ich", "1234"}});
    FAnswers.Passwords = typed;
    QSignalSpy openedSignal(FSession.get(), &TKeyFileSession::Opened);

    QCOMPARE(FSession->OpenFile(path, given.isEmpty() ? nullptr : &given), opened);

    QCOMPARE(FAnswers.Asked, asked);
    QCOMPARE(FSession->IsFileOpen(), opened);
    QCOMPARE(FSession->FileName(), opened ? path : QString());
    QCOMPARE(DescriptionsOf(FSession->Document()), opened ? QStringList{"Bank"} : QStringList());
    QCOMPARE(openedSignal.count(), opened ? 1 : 0);
    // Also a file whose password was refused is offered again.
    QCOMPARE(FSession->RecentFiles().Items(), exists ? QStringList{path} : QStringList());
}

void TestTsMainSession::querySaveChanges_data() {
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goOn");
    QTest::addColumn<QStringList>("inFile");
    QTest::newRow("yes saves") << int(mrYes) << true << QStringList{"A", "B"};
    QTest::newRow("no drops the changes") << int(mrNo) << true << QStringList{"A"};
    QTest::newRow("cancel stays") << int(mrCancel) << false << QStringList{"A"};
}

void TestTsMainSession::querySaveChanges() {
    QFETCH(int, answer);
    QFETCH(bool, goOn);
    QFETCH(QStringList, inFile);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    FAnswers.Passwords = {Password};
    QVERIFY(FSession->OpenFile(path));
    AddKey(FSession->Document(), {"B", "", ""});
    FAnswers.Asked.clear();
    FAnswers.Buttons = {answer};

    QCOMPARE(FSession->QuerySaveChanges(), goOn);

    QCOMPARE(FAnswers.Asked, QStringList{"message MsgSaveChanges1"});
    QCOMPARE(DescriptionsIn(path), inFile);
    QCOMPARE(FSession->Document().Modified(), answer != mrYes);
}

void TestTsMainSession::newFileThenSaveAs() {
    const QString path = FEnv->Path("neu.tvl");
    FAnswers.Passwords = {Password};
    QSignalSpy created(FSession.get(), &TKeyFileSession::Created);
    FSession->NewFile();
    QCOMPARE(created.count(), 1);
    QVERIFY(FSession->IsFileOpen());
    QVERIFY(FSession->FileName().isEmpty());
    AddKey(FSession->Document(), {"Bank", "", ""});

    // Without a name the save asks for one.
    FAnswers.Files = {path};
    QSignalSpy saved(FSession.get(), &TKeyFileSession::Saved);
    QSignalSpy named(FSession.get(), &TKeyFileSession::FileNameChanged);
    QVERIFY(FSession->SaveFile());

    QCOMPARE(FAnswers.Asked, (QStringList{"new password", "file dSave"}));
    QCOMPARE(saved.count(), 1);
    QCOMPARE(named.count(), 1);
    QCOMPARE(named.at(0).at(0).toString(), path);
    QCOMPARE(FSession->FileName(), path);
    QVERIFY(!FSession->Document().Modified());
    QCOMPARE(DescriptionsIn(path), QStringList{"Bank"});
    QCOMPARE(FSession->RecentFiles().Items(), QStringList{path});
}

void TestTsMainSession::readOnlyRefusedKeepsTheMode() {
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    FAnswers.Passwords = {Password};
    QVERIFY(FSession->OpenFile(path));
    AddKey(FSession->Document(), {"B", "", ""});
    FAnswers.Asked.clear();
    FAnswers.Buttons = {mrNo};
    QSignalSpy changed(FSession.get(), &TKeyFileSession::ReadOnlyChanged);

    FSession->SetReadOnlyMode(true);

    QCOMPARE(FAnswers.Asked, QStringList{"message MsgROChanged1"});
    QVERIFY(!FSession->ReadOnlyMode());
    // The window's check box is set back from this.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QCOMPARE(DescriptionsIn(path), QStringList{"A"});
}

TS_MAIN_TEST_MAIN(TestTsMainSession)
#include "test_ts_main_session.moc"
