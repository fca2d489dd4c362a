// The key file session on its own: no window and no dialog; the prompts are answered from a
// list of answers, and what the session asked is noted.
#include "main_fixture.h"

#include "failing_writes.h"

#include "ts_main_widgets.h"

#include <QSignalSpy>

#include <filesystem>

#include <optional>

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
    // How the user leaves the read-only box of the open dialog; unset: as it came up.
    std::optional<bool> ReadOnlyBox;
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
    // As the dialog does: asks again after every refused password until none is left.
    bool TryPassword(const QString&, const QString&, const QString&,
                     const std::function<bool(const QString&)>& accept) override {
        Asked.append(QStringLiteral("password"));
        while (!Passwords.isEmpty()) {
            if (accept(Passwords.takeFirst()))
                return true;
            Asked.append(QStringLiteral("refused"));
        }
        return false;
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
        if (ReadOnlyBox)
            choice.Options = *ReadOnlyBox ? choice.Options | ofReadOnly
                                          : choice.Options & ~TOpenOptions(ofReadOnly);
        return !name.isEmpty();
    }
};

// Three keys; a cut of the last few bytes damages the last of them, a cut of 300 bytes the last
// two (a key of the current format takes some 210 bytes).
const std::vector<TKey> ThreeKeys = {{"A", "ich", "1"}, {"B", "du", "2"}, {"C", "er", "3"}};
const QStringList ThreeNames = {"A", "B", "C"};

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
    void openEnvelope_data();
    void openEnvelope();
    void saveKeepsTheEnvelope();
    void leavingReadOnlyReopensTheEnvelope();
    void importEnvelope();
    void protection_data();
    void protection();
    void newFilesFollowTheOption_data();
    void newFilesFollowTheOption();
    void openDamaged_data();
    void openDamaged();
    void openDialogKeepsDamageReadOnly_data();
    void openDialogKeepsDamageReadOnly();
    void leavingReadOnlyWithDamage_data();
    void leavingReadOnlyWithDamage();
    void importDamagedRefused();
    void interruptedSaveOfferedBack_data();
    void interruptedSaveOfferedBack();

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

void TestTsMainSession::openEnvelope_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QStringList>("typed");
    // Where to invert a byte; 0: nowhere.
    QTest::addColumn<int>("flip");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("asked");
    const QStringList password = {"password"};
    const QStringList rejected = {"message MsgRejected1"};
    QTest::newRow("typed right") << QString() << QStringList{Password} << 0 << true << password;
    QTest::newRow("blanks after it")
        << QString() << QStringList{Password + "  "} << 0 << true << password;
    QTest::newRow("typed wrong, then right") << QString() << QStringList{"falsch", Password} << 0
                                             << true << QStringList{"password", "refused"};
    QTest::newRow("typed wrong") << QString() << QStringList{"falsch"} << 0 << false
                                 << QStringList{"password", "refused"};
    QTest::newRow("prompt cancelled") << QString() << QStringList() << 0 << false << password;
    QTest::newRow("given") << Password << QStringList() << 0 << true << QStringList();
    QTest::newRow("given wrong, then typed")
        << "falsch" << QStringList{Password} << 0 << true << password;
    // The cipher cannot tell an altered byte from a wrong password.
    QTest::newRow("content altered")
        << QString() << QStringList{Password} << -1 << false << QStringList{"password", "refused"};
    QTest::newRow("salt altered") << QString() << QStringList{Password} << 30 << false
                                  << QStringList{"password", "refused"};
    QTest::newRow("altered, password given")
        << Password << QStringList() << -20 << false << password;
    // A header this program does not read is refused before anything is asked.
    QTest::newRow("version altered")
        << QString() << QStringList{Password} << 8 << false << rejected;
    QTest::newRow("cost beyond bounds")
        << QString() << QStringList{Password} << 17 << false << rejected;
}

void TestTsMainSession::openEnvelope() {
    QFETCH(QString, given);
    QFETCH(QStringList, typed);
    QFETCH(int, flip);
    QFETCH(bool, opened);
    QFETCH(QStringList, asked);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"Bank", "ich", "1234"}}, {}, true);
    if (flip != 0)
        FlipByte(path, flip);
    const QByteArray before = FileBytes(path);
    FAnswers.Passwords = typed;
    QSignalSpy openedSignal(FSession.get(), &TKeyFileSession::Opened);

    QCOMPARE(FSession->OpenFile(path, given.isEmpty() ? nullptr : &given), opened);

    QCOMPARE(FAnswers.Asked, asked);
    QCOMPARE(FSession->IsFileOpen(), opened);
    QCOMPARE(FSession->FileName(), opened ? path : QString());
    QCOMPARE(DescriptionsOf(FSession->Document()), opened ? QStringList{"Bank"} : QStringList());
    QCOMPARE(FSession->Document().Protected(), opened);
    QCOMPARE(openedSignal.count(), opened ? 1 : 0);
    QCOMPARE(FSession->RecentFiles().Items(), QStringList{path});
    QCOMPARE(FileBytes(path), before);
}

void TestTsMainSession::saveKeepsTheEnvelope() {
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}}, {}, true);
    const QByteArray before = FileBytes(path);
    FSession->SetOptions(true, false);
    FAnswers.Passwords = {Password};
    QVERIFY(FSession->OpenFile(path));
    AddKey(FSession->Document(), {"B", "", ""});

    QVERIFY(FSession->SaveFile());

    QVERIFY(IsEnvelopeFile(path));
    QCOMPARE(DescriptionsIn(path, Password.toStdString()), (QStringList{"A", "B"}));
    // The file's own key derivation cost is kept, and the backup is the envelope as it was.
    const std::string saved = FileBytes(path).toStdString();
    QCOMPARE(ts::ReadEnvelopeHeader(saved).Parameters, ts::kMinEnvelopeParameters);
    QCOMPARE(FileBytes(FEnv->Path("keys.bak")), before);

    const QString copy = FEnv->Path("kopie.tvl");
    FAnswers.Files = {copy};
    QVERIFY(FSession->SaveFileAs());
    QVERIFY(IsEnvelopeFile(copy));
    QCOMPARE(DescriptionsIn(copy, Password.toStdString()), (QStringList{"A", "B"}));
}

void TestTsMainSession::leavingReadOnlyReopensTheEnvelope() {
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}}, {}, true);
    FAnswers.Passwords = {Password};
    QVERIFY(FSession->OpenFile(path));
    FSession->SetReadOnlyMode(true);
    // Another instance saves the file meanwhile.
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}, {"B", "", ""}}, {}, true);

    FSession->SetReadOnlyMode(false);

    QVERIFY(!FSession->ReadOnlyMode());
    QCOMPARE(FSession->FileName(), path);
    QCOMPARE(DescriptionsOf(FSession->Document()), (QStringList{"A", "B"}));
    QVERIFY(FSession->Document().Protected());
}

void TestTsMainSession::importEnvelope() {
    const QString path = FEnv->Path("keys.tvl");
    const QString other = FEnv->Path("andere.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    WriteKeyFile(other, "anderes", {{"B", "", ""}}, {}, true);
    FAnswers.Passwords = {Password, "falsch", "anderes"};
    QVERIFY(FSession->OpenFile(path));
    FAnswers.Asked.clear();
    FAnswers.Files = {other};

    FSession->ImportFile();

    QCOMPARE(FAnswers.Asked, (QStringList{"file dOpen", "password", "refused"}));
    QCOMPARE(DescriptionsOf(FSession->Document()), (QStringList{"A", "B"}));
    // The open file keeps its own format.
    QVERIFY(!FSession->Document().Protected());
}

void TestTsMainSession::protection_data() {
    QTest::addColumn<bool>("protectedBefore");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("protectedAfter");
    QTest::newRow("protect") << false << false << int(mrYes) << QStringList{"message MsgProtect1"}
                             << true;
    QTest::newRow("unprotect") << true << false << int(mrYes)
                               << QStringList{"message MsgUnprotect1"} << false;
    QTest::newRow("protect declined")
        << false << false << int(mrNo) << QStringList{"message MsgProtect1"} << false;
    QTest::newRow("unprotect declined")
        << true << false << int(mrNo) << QStringList{"message MsgUnprotect1"} << true;
    QTest::newRow("read-only") << false << true << int(mrYes) << QStringList() << false;
}

void TestTsMainSession::protection() {
    QFETCH(bool, protectedBefore);
    QFETCH(bool, readOnly);
    QFETCH(int, answer);
    QFETCH(QStringList, asked);
    QFETCH(bool, protectedAfter);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "ich", "1234"}}, {"Bank"}, protectedBefore);
    FAnswers.Passwords = {Password};
    QVERIFY(FSession->OpenFile(path));
    FSession->Document().SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    if (readOnly)
        FSession->SetReadOnlyMode(true);
    const QByteArray before = FileBytes(path);
    FAnswers.Asked.clear();
    FAnswers.Buttons = {answer};

    QCOMPARE(FSession->SetProtection(!protectedBefore), protectedAfter != protectedBefore);

    QCOMPARE(FAnswers.Asked, asked);
    QCOMPARE(FSession->Document().Protected(), protectedAfter);
    QVERIFY(!FSession->Document().Modified());
    QCOMPARE(IsEnvelopeFile(path), protectedAfter);
    if (protectedAfter == protectedBefore)
        QCOMPARE(FileBytes(path), before);
    ts::TSecretList reread;
    reread.LoadFromFile(Local(path), Password.toStdString());
    QCOMPARE(DescriptionsOf(reread), QStringList{"A"});
    QCOMPARE(reread.Secrets(0).Password(), std::string("1234"));
    QCOMPARE(reread.Categories().at(0), std::string("Bank"));
}

void TestTsMainSession::newFilesFollowTheOption_data() {
    QTest::addColumn<bool>("option");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
}

void TestTsMainSession::newFilesFollowTheOption() {
    QFETCH(bool, option);
    const QString path = FEnv->Path("neu.tvl");
    FSession->SetProtectNewFiles(option);
    FAnswers.Passwords = {Password};
    FSession->NewFile();
    QCOMPARE(FSession->Document().Protected(), option);
    FSession->Document().SetEnvelopeParameters(ts::kMinEnvelopeParameters);
    AddKey(FSession->Document(), {"Bank", "", ""});
    FAnswers.Files = {path};

    QVERIFY(FSession->SaveFile());

    QCOMPARE(IsEnvelopeFile(path), option);
    QCOMPARE(DescriptionsIn(path, Password.toStdString()), QStringList{"Bank"});
}

void TestTsMainSession::openDamaged_data() {
    QTest::addColumn<qint64>("cut");
    QTest::addColumn<bool>("readOnlyBefore");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("readOnly");
    const QStringList damaged = {"password", "message MsgDamaged1"};
    QTest::newRow("whole") << qint64(0) << false << Password << true << QStringList{"password"}
                           << false;
    QTest::newRow("cut") << qint64(5) << false << Password << true << damaged << true;
    QTest::newRow("cut, read-only already")
        << qint64(5) << true << Password << true << damaged << true;
    // Nothing is told of a file that stays closed.
    QTest::newRow("cut, password refused")
        << qint64(5) << false << "falsch" << false << QStringList{"password"} << false;
}

void TestTsMainSession::openDamaged() {
    QFETCH(qint64, cut);
    QFETCH(bool, readOnlyBefore);
    QFETCH(QString, typed);
    QFETCH(bool, opened);
    QFETCH(QStringList, asked);
    QFETCH(bool, readOnly);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), ThreeKeys);
    CutFile(path, cut);
    const QByteArray before = FileBytes(path);
    FSession->SetReadOnlyMode(readOnlyBefore);
    FAnswers.Passwords = {typed};

    QCOMPARE(FSession->OpenFile(path), opened);

    QCOMPARE(FAnswers.Asked, asked);
    QCOMPARE(FSession->ReadOnlyMode(), readOnly || readOnlyBefore);
    // Every readable key is there, and nothing counts as changed.
    QCOMPARE(DescriptionsOf(FSession->Document()), opened ? ThreeNames : QStringList());
    QVERIFY(!FSession->Document().Modified());
    // Closing asks nothing and writes nothing.
    FAnswers.Asked.clear();
    QVERIFY(FSession->QuerySaveChanges());
    FSession->CloseFile();
    QCOMPARE(FAnswers.Asked, QStringList());
    QCOMPARE(FileBytes(path), before);
}

void TestTsMainSession::openDialogKeepsDamageReadOnly_data() {
    QTest::addColumn<qint64>("cut");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("whole file: the cleared box leaves read-only mode") << qint64(0) << false;
    QTest::newRow("damaged file stays read-only") << qint64(5) << true;
}

void TestTsMainSession::openDialogKeepsDamageReadOnly() {
    QFETCH(qint64, cut);
    QFETCH(bool, readOnly);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), ThreeKeys);
    CutFile(path, cut);
    FSession->SetReadOnlyMode(true);
    FAnswers.Files = {path};
    FAnswers.ReadOnlyBox = false;
    FAnswers.Passwords = {Password};

    QVERIFY(FSession->OpenFileWithDialog());

    QCOMPARE(FSession->ReadOnlyMode(), readOnly);
    QCOMPARE(FAnswers.Asked.contains("message MsgDamaged1"), readOnly);
}

void TestTsMainSession::leavingReadOnlyWithDamage_data() {
    QTest::addColumn<qint64>("cutBeforeOpening");
    QTest::addColumn<qint64>("cutWhileOpen");
    QTest::addColumn<bool>("left");
    // The user was told and decides: the file is read again and may be saved.
    QTest::newRow("damage told at opening") << qint64(5) << qint64(0) << true;
    // The file was damaged since it was read: told again, and it stays read-only.
    QTest::newRow("damaged while open") << qint64(0) << qint64(5) << false;
    QTest::newRow("damaged further while open") << qint64(5) << qint64(300) << false;
}

void TestTsMainSession::leavingReadOnlyWithDamage() {
    QFETCH(qint64, cutBeforeOpening);
    QFETCH(qint64, cutWhileOpen);
    QFETCH(bool, left);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), ThreeKeys);
    CutFile(path, cutBeforeOpening);
    FAnswers.Passwords = {Password};
    QVERIFY(FSession->OpenFile(path));
    FSession->SetReadOnlyMode(true);
    CutFile(path, cutWhileOpen);
    const QByteArray before = FileBytes(path);
    FAnswers.Asked.clear();
    QSignalSpy changed(FSession.get(), &TKeyFileSession::ReadOnlyChanged);

    FSession->SetReadOnlyMode(false);

    QCOMPARE(FSession->ReadOnlyMode(), !left);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toBool(), !left);
    QCOMPARE(FAnswers.Asked, left ? QStringList() : QStringList{"message MsgDamaged1"});
    // The document shows the file as it is now.
    QCOMPARE(FSession->Document().Truncation().FileSize, std::size_t(before.size()));
    QCOMPARE(FSession->FileName(), path);
    QCOMPARE(FileBytes(path), before);
    if (left) {
        AddKey(FSession->Document(), {"D", "", ""});
        QVERIFY(FSession->SaveFile());
        ts::TSecretList saved;
        saved.LoadFromFile(Local(path));
        QVERIFY(!saved.Truncated());
        QCOMPARE(DescriptionsOf(saved), ThreeNames + QStringList{"D"});
    }
}

void TestTsMainSession::importDamagedRefused() {
    const QString path = FEnv->Path("keys.tvl");
    const QString damaged = FEnv->Path("kaputt.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"Z", "", ""}});
    WriteKeyFile(damaged, "anderes", ThreeKeys);
    CutFile(damaged, 5);
    FAnswers.Passwords = {Password, "anderes"};
    QVERIFY(FSession->OpenFile(path));
    FAnswers.Asked.clear();
    FAnswers.Files = {damaged};
    QSignalSpy opened(FSession.get(), &TKeyFileSession::Opened);

    FSession->ImportFile();

    QCOMPARE(FAnswers.Asked, (QStringList{"file dOpen", "password", "message MsgDamaged1"}));
    QCOMPARE(DescriptionsOf(FSession->Document()), QStringList{"Z"});
    QVERIFY(!FSession->Document().Modified());
    QCOMPARE(opened.count(), 0);
}

// A file an interrupted save left is offered back from its rescue copy and opened; declined, it
// stays as it is, copy and all. Without its copy it is refused, naming where to look. Once a
// file opens whole and newer than its copies, they go.
void TestTsMainSession::interruptedSaveOfferedBack_data() {
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("opened");
    QTest::addColumn<QStringList>("asked");
    QTest::addColumn<bool>("copyStays");
    const QString offer = QStringLiteral("message MsgRestoreRescue1");
    QTest::newRow("put back") << "interrupted" << int(mrYes) << true
                              << QStringList{offer, "password"} << false;
    QTest::newRow("declined") << "interrupted" << int(mrNo) << false << QStringList{offer} << true;
    QTest::newRow("its copy gone")
        << "copy gone" << int(mrYes) << false << QStringList{"message MsgRejected1"} << false;
    QTest::newRow("saved whole since")
        << "saved whole" << int(mrYes) << true << QStringList{"password"} << false;
}

void TestTsMainSession::interruptedSaveOfferedBack() {
    QFETCH(QString, before);
    QFETCH(int, answer);
    QFETCH(bool, opened);
    QFETCH(QStringList, asked);
    QFETCH(bool, copyStays);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, Password.toStdString(), ThreeKeys);
    const QByteArray whole = FileBytes(path);
    const std::string rescue = LeaveInterruptedSave(Local(path), std::string(whole.size(), 'n'));
    QVERIFY(!rescue.empty());
    if (before == u"copy gone")
        std::filesystem::remove(rescue);
    else if (before == u"saved whole")
        ts::WriteFileSafely(Local(path), whole.toStdString());
    const QByteArray found = FileBytes(path);

    FAnswers.Buttons = {answer};
    FAnswers.Passwords = {Password};
    QCOMPARE(FSession->OpenFile(path), opened);
    QCOMPARE(FAnswers.Asked, asked);
    QCOMPARE(std::filesystem::exists(rescue), copyStays);
    if (opened) {
        QCOMPARE(FileBytes(path), whole);
        QCOMPARE(DescriptionsOf(FSession->Document()), ThreeNames);
        QCOMPARE(FSession->FileName(), path);
    } else {
        QCOMPARE(FileBytes(path), found);
        QVERIFY(!FSession->IsFileOpen());
    }
}

TS_MAIN_TEST_MAIN(TestTsMainSession)
#include "test_ts_main_session.moc"
