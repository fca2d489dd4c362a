// The life of a key file in the main window, end to end on real files: the real dialogs are
// answered by the test.
#include "main_fixture.h"

#include "failing_writes.h"
#include "file_size_limit.h"

#include "tl_fodlg.h"
#include "ts_main_widgets.h"

#include <QAction>
#include <QMenu>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTextBrowser>
#include <QTreeView>

#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim1");

// Permission bits do not stop root: where the tests run as root, the process takes the real and
// effective user id of "nobody" for a while (keeping root as saved id to come back).
class TAsOrdinaryUser {
public:
    TAsOrdinaryUser() {
        if (::getuid() == 0)
            FSwitched = ::setresuid(65534, 65534, 0) == 0;
    }
    ~TAsOrdinaryUser() {
        if (FSwitched && ::setresuid(0, 0, 0) != 0)
            qFatal("cannot return to root");
    }
    bool Ok() const { return ::getuid() != 0; }

private:
    bool FSwitched = false;
};

QStringList EntriesOf(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

QStringList EnabledOf(const TwMain& w, const QStringList& names) {
    QStringList enabled;
    for (const QString& name : names)
        if (auto* a = w.findChild<QAction*>(name); a && a->isEnabled())
            enabled.append(name);
    return enabled;
}

} // namespace

class TestTsMainDocument : public TWindowTest {
    Q_OBJECT
public:
    TestTsMainDocument() : TWindowTest(Password) {}

private slots:
    void init();
    void cleanup();

    void newSaveCloseReopen();
    void commandLine_data();
    void commandLine();
    void extensionRule_data();
    void extensionRule();
    void recentFiles();
    void unsavedChanges_data();
    void unsavedChanges();
    void closingTheWindowAsks_data();
    void closingTheWindowAsks();
    void saveAsWithTextFilterWritesKeyFile();
    void lokIsSavedAsTvl();
    void backups();
    void failingSave_data();
    void failingSave();
    void importMerges_data();
    void importMerges();
    void exportWritesText();
    void changeMasterPassword();
    void readOnlyWithChanges_data();
    void readOnlyWithChanges();
    void readOnlyWithoutChangesAndReload();
    void openDialogReadOnlyBox();
    void readOnlyAttribute();
    void rejectedFile_data();
    void rejectedFile();
    void interruptedSaveOfferedBack_data();
    void interruptedSaveOfferedBack();
    void damagedFileOpensReadOnly_data();
    void damagedFileOpensReadOnly();
    void updateActions_data();
    void updateActions();
    void unrepresentablePasswordRefused();
};

void TestTsMainDocument::init() {
    Start();
}

void TestTsMainDocument::cleanup() {
    Finish();
}

void TestTsMainDocument::newSaveCloseReopen() {
    TwMain& w = Window();
    TDialogScript create;
    create.Then(EnterNewPassword(Password));
    RUN_WITH_DIALOGS(create, w.Session().NewFile());
    QVERIFY(w.Session().IsFileOpen());
    QVERIFY(w.Session().FileName().isEmpty());
    QVERIFY(w.Session().Document().Modified());
    QCOMPARE(QString::fromStdString(w.Session().Document().MasterPassword()), Password);
    QVERIFY(Find<QAction>(w, "acSaveFile")->isEnabled());
    QCOMPARE(w.windowTitle(), QString("tolvarSecrets"));

    AddKey(w.Session().Document(), {"Bank", "ich", "1234"});
    QCOMPARE(w.StatusText(0), QString("1 Eintrag"));
    QCOMPARE(w.StatusText(1), QString("Geändert"));

    // A name typed without extension gets ".tvl".
    const QString path = FEnv->Path("neu.tvl");
    TFileDialogSeen dialog;
    TDialogScript save;
    save.Then(ChooseFile(FEnv->Path("neu"), -1, std::nullopt, &dialog));
    bool saved = false;
    RUN_WITH_DIALOGS(save, saved = w.Session().SaveFile());
    QVERIFY(saved);
    QCOMPARE(dialog.Title, QString("Datei speichern"));
    QCOMPARE(dialog.Filters.size(), 3);
    QCOMPARE(w.Session().FileName(), path);
    QCOMPARE(w.windowTitle(), QString("tolvarSecrets - neu.tvl"));
    QVERIFY(!w.Session().Document().Modified());
    QVERIFY(!Find<QAction>(w, "acSaveFile")->isEnabled());
    QCOMPARE(w.StatusText(1), QString());
    QVERIFY(FileBytes(path).startsWith("SEC"));
    QCOMPARE(DescriptionsIn(path), QStringList{"Bank"});
    QCOMPARE(QFileInfo(path).permissions() & (QFile::ReadOther | QFile::ReadGroup),
             QFile::Permissions());

    w.Session().CloseFile();
    QVERIFY(!w.Session().IsFileOpen());
    QCOMPARE(w.Session().Document().Count(), 0);
    QCOMPARE(w.windowTitle(), QString("tolvarSecrets"));

    // A wrong password is refused, the prompt asks again.
    QList<TSeen> seen;
    TDialogScript reopen;
    reopen.Then(EnterPassword("falsch", &seen)).Then(Press("btOk")).Then(EnterPassword(Password));
    bool opened = false;
    RUN_WITH_DIALOGS(reopen, opened = w.Session().OpenFile(path));
    QVERIFY(opened);
    QCOMPARE(seen.first().Headline, QString("Masterpasswort eingeben."));
    QCOMPARE(w.Session().FileName(), path);
    QCOMPARE(DescriptionsOf(w.Session().Document()), QStringList{"Bank"});
    QVERIFY(!w.Session().Document().Modified());

    // Cancelling the prompt leaves no document.
    TDialogScript refuse;
    refuse.Then(EnterPassword("falsch")).Then(Press("btOk")).Then(Press("btCancel"));
    RUN_WITH_DIALOGS(refuse, opened = w.Session().OpenFile(path));
    QVERIFY(!opened);
    QVERIFY(!w.Session().IsFileOpen());
    QVERIFY(w.Session().FileName().isEmpty());
    QCOMPARE(w.Session().Document().Count(), 0);
}

// Steps the command line brings up, in order.
enum TCommandStep { csPasswordRight, csPasswordCancel, csNotFoundOk, csOpenDialogCancel };

void TestTsMainDocument::commandLine_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("hasPassword");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QList<int>>("steps");
    QTest::addColumn<bool>("opened");
    QTest::newRow("right password: no prompt")
        << "keys.tvl" << true << Password << QList<int>{} << true;
    QTest::newRow("trailing blanks dropped")
        << "keys.tvl" << true << Password + "  " << QList<int>{} << true;
    QTest::newRow("case matters: prompt")
        << "keys.tvl" << true << "GEHEIM1" << QList<int>{csPasswordRight} << true;
    QTest::newRow("leading blank kept: prompt")
        << "keys.tvl" << true << " " + Password << QList<int>{csPasswordRight} << true;
    QTest::newRow("character a key file cannot hold: prompt")
        << "keys.tvl" << true << Password + QString::fromUtf8("✓") << QList<int>{csPasswordRight}
        << true;
    QTest::newRow("one argument: prompt")
        << "keys" << false << QString() << QList<int>{csPasswordRight} << true;
    QTest::newRow("refused: the open dialog follows")
        << "keys.tvl" << true << "falsch" << QList<int>{csPasswordCancel, csOpenDialogCancel}
        << false;
    QTest::newRow("missing file: message, then the open dialog")
        << "fehlt.tvl" << true << Password << QList<int>{csNotFoundOk, csOpenDialogCancel} << false;
}

void TestTsMainDocument::commandLine() {
    QFETCH(QString, file);
    QFETCH(bool, hasPassword);
    QFETCH(QString, password);
    QFETCH(QList<int>, steps);
    QFETCH(bool, opened);
    WriteKeyFile(FEnv->Path("keys.tvl"), Password.toStdString(), {{"Mail", "me", "x"}});
    QDir::setCurrent(FEnv->DataFolder());
    QList<TSeen> seen;
    TDialogScript script;
    for (int step : steps) {
        switch (step) {
        case csPasswordRight:
            script.Then(EnterPassword(Password));
            break;
        case csPasswordCancel:
            script.Then(Press("btCancel"));
            break;
        case csNotFoundOk:
            script.Then(Press("btOk", &seen));
            break;
        case csOpenDialogCancel:
            script.Then(ChooseFile(QString()));
            break;
        }
    }
    TwMain& w = Window();
    RUN_WITH_DIALOGS(script, w.OpenCommandLine(file, hasPassword ? &password : nullptr));
    QCOMPARE(w.Session().IsFileOpen(), opened);
    if (opened) {
        QCOMPARE(w.Session().FileName(), FEnv->Path("keys.tvl"));
        QCOMPARE(DescriptionsOf(w.Session().Document()), QStringList{"Mail"});
    }
    if (steps.contains(csNotFoundOk)) {
        QCOMPARE(seen.first().Headline, QString("Datei nicht gefunden."));
        QVERIFY(seen.first().Text.contains("fehlt.tvl"));
    }
}

void TestTsMainDocument::extensionRule_data() {
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QString>("opened"); // relative to the data folder; empty: not found
    QTest::addColumn<QString>("missing");
    QTest::newRow("no folder, no dot") << "plain"
                                       << "plain.tvl"
                                       << "";
    QTest::newRow("with extension") << "plain.tvl"
                                    << "plain.tvl"
                                    << "";
    QTest::newRow("folder, no dot") << "sub/deep"
                                    << "sub/deep.tvl"
                                    << "";
    QTest::newRow("dot in a folder before the first separator") << "my.files/secret"
                                                                << "my.files/secret"
                                                                << "";
    QTest::newRow("extension added, but only the name as typed exists") << "./plain.tvl"
                                                                        << "plain.tvl"
                                                                        << "";
    QTest::newRow("extension added, neither exists") << "my.files/nothing"
                                                     << ""
                                                     << "my.files/nothing.tvl";
    QTest::newRow("dot in a folder after the first separator") << "$my.files/secret"
                                                               << "my.files/secret"
                                                               << "";
    QTest::newRow("missing") << "fehlt"
                             << ""
                             << "fehlt.tvl";
}

void TestTsMainDocument::extensionRule() {
    QFETCH(QString, argument);
    QFETCH(QString, opened);
    QFETCH(QString, missing);
    QDir(FEnv->DataFolder()).mkpath("sub");
    QDir(FEnv->DataFolder()).mkpath("my.files");
    for (const char* name : {"plain.tvl", "sub/deep.tvl", "my.files/secret"})
        WriteKeyFile(FEnv->Path(name), Password.toStdString(), {{name, "", ""}});
    QDir::setCurrent(FEnv->DataFolder());
    QList<TSeen> seen;
    TDialogScript script;
    if (opened.isEmpty())
        script.Then(Press("btOk", &seen));
    else
        script.Then(EnterPassword(Password));
    if (argument.startsWith('$'))
        argument = FEnv->Path(argument.mid(1));
    bool result = false;
    RUN_WITH_DIALOGS(script, result = Window().Session().OpenFile(argument));
    QCOMPARE(result, !opened.isEmpty());
    if (result)
        QCOMPARE(Window().Session().FileName(), FEnv->Path(opened));
    else
        QVERIFY2(seen.first().Text.contains(" " + missing + " "), qPrintable(seen.first().Text));
}

void TestTsMainDocument::recentFiles() {
    FEnv->User().WriteInteger("Options", "MRUItems", 3);
    QStringList paths;
    for (const char* name : {"a.tvl", "b.tvl", "c.tvl", "d.tvl", "e.tvl"}) {
        paths.append(FEnv->Path(name));
        WriteKeyFile(paths.last(), Password.toStdString(), {{name, "", ""}});
    }
    TwMain& w = Window();
    for (int i = 0; i < 4; ++i)
        OpenWithPassword(paths.at(i));
    QCOMPARE(w.Session().RecentFiles().Items(), (QStringList{paths[3], paths[2], paths[1]}));
    // An entry already listed moves to the top instead of appearing twice.
    OpenWithPassword(paths[1]);
    QCOMPARE(w.Session().RecentFiles().Items(), (QStringList{paths[1], paths[3], paths[2]}));
    // A file whose password is refused is listed all the same.
    TDialogScript refuse;
    refuse.Then(Press("btCancel"));
    RUN_WITH_DIALOGS(refuse, w.Session().OpenFile(paths[4]));
    QCOMPARE(w.Session().RecentFiles().Items(), (QStringList{paths[4], paths[1], paths[3]}));

    // The file menu and the drop-down of the open button list them, numbered.
    QStringList menuTexts;
    for (QAction* a : Find<QMenu>(w, "miFile")->actions())
        if (a->objectName().startsWith("miRecentFile"))
            menuTexts.append(a->text());
    QCOMPARE(menuTexts, (QStringList{"&1 " + paths[4], "&2 " + paths[1], "&3 " + paths[3]}));
    QCOMPARE(Find<QMenu>(w, "pmRecentFiles")->actions().size(), 3);
    const QList<QAction*> fileMenu = Find<QMenu>(w, "miFile")->actions();
    QVERIFY(fileMenu.indexOf(Find<QAction>(w, "acMasterpassword")) <
            fileMenu.indexOf(w.findChild<QAction*>("miRecentFile1")));
    QVERIFY(fileMenu.indexOf(w.findChild<QAction*>("miRecentFile3")) <
            fileMenu.indexOf(Find<QAction>(w, "acExitApplication")));

    // Choosing an entry opens that file.
    TDialogScript choose;
    choose.Then(EnterPassword(Password));
    RUN_WITH_DIALOGS(choose, w.findChild<QAction*>("miRecentFile3")->trigger());
    QCOMPARE(w.Session().FileName(), paths[3]);
    QCOMPARE(w.Session().RecentFiles().Items().first(), paths[3]);

    // Kept for the next start, newest first.
    FWindow.reset();
    const TtvIniFile user = FEnv->User();
    QCOMPARE(user.ReadString("History", "File1", ""), paths[3]);
    QCOMPARE(user.ReadString("History", "File2", ""), paths[4]);
    QCOMPARE(user.ReadString("History", "File3", ""), paths[1]);
    QVERIFY(!user.ValueExists("History", "File4"));
    QCOMPARE(Window().Session().RecentFiles().Items(), (QStringList{paths[3], paths[4], paths[1]}));
}

void TestTsMainDocument::unsavedChanges_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<QStringList>("onDisk");
    QTest::newRow("Yes saves") << "btYes" << true << QStringList{"A", "B"};
    QTest::newRow("No discards") << "btNo" << true << QStringList{"A"};
    QTest::newRow("Cancel keeps the document") << "btCancel" << false << QStringList{"A"};
}

void TestTsMainDocument::unsavedChanges() {
    QFETCH(QString, answer);
    QFETCH(bool, closed);
    QFETCH(QStringList, onDisk);
    const QString path = FEnv->Path("a.tvl");
    const QString other = FEnv->Path("b.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    WriteKeyFile(other, Password.toStdString(), {{"other", "", ""}});
    OpenWithPassword(other);
    OpenWithPassword(path);
    TwMain& w = Window();

    // Every way of leaving the document asks the same question.
    const std::vector<std::pair<const char*, std::function<void()>>> ways = {
        {"close", [&] { Find<QAction>(w, "acCloseFile")->trigger(); }},
        {"recent file", [&] { w.Session().OpenRecentFile(other); }},
        {"new file", [&] { w.Session().NewFile(); }},
    };
    for (const auto& [way, leave] : ways) {
        WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
        w.Session().CloseFile();
        OpenWithPassword(path);
        AddKey(w.Session().Document(), {"B", "", ""});
        QList<TSeen> seen;
        TDialogScript script;
        script.Then(Press(answer, &seen));
        // What follows leaving: the password of the recent file, the new password.
        if (closed && std::string(way) == "recent file")
            script.Then(EnterPassword(Password));
        if (closed && std::string(way) == "new file")
            script.Then(Press("btCancel"));
        RUN_WITH_DIALOGS(script, leave());
        QCOMPARE(seen.first().Headline, QString("Die Schlüsseldatei wurde verändert."));
        QCOMPARE(seen.first().Kind, mkConfirmation);
        QCOMPARE(DescriptionsIn(path), onDisk);
        if (!closed) {
            QCOMPARE(w.Session().FileName(), path);
            QVERIFY(w.Session().Document().Modified());
            QCOMPARE(DescriptionsOf(w.Session().Document()), (QStringList{"A", "B"}));
        } else if (std::string(way) == "recent file") {
            QCOMPARE(w.Session().FileName(), other);
        } else if (std::string(way) == "close") {
            QVERIFY(!w.Session().IsFileOpen());
        }
    }
}

void TestTsMainDocument::closingTheWindowAsks_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("stillOpen");
    QTest::newRow("Cancel keeps the window") << "btCancel" << true;
    QTest::newRow("No closes it") << "btNo" << false;
}

void TestTsMainDocument::closingTheWindowAsks() {
    QFETCH(QString, answer);
    QFETCH(bool, stillOpen);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    OpenWithPassword(path);
    TwMain& w = Window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    AddKey(w.Session().Document(), {"B", "", ""});
    TDialogScript script;
    script.Then(Press(answer));
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acExitApplication")->trigger());
    QCOMPARE(w.isVisible(), stillOpen);
    QCOMPARE(DescriptionsIn(path), QStringList{"A"});
}

void TestTsMainDocument::saveAsWithTextFilterWritesKeyFile() {
    TwMain& w = Window();
    TDialogScript create;
    create.Then(EnterNewPassword(Password));
    RUN_WITH_DIALOGS(create, w.Session().NewFile());
    AddKey(w.Session().Document(), {"Bank", "ich", "1234"});
    TDialogScript save;
    save.Then(ChooseFile(FEnv->Path("liste"), 2));
    RUN_WITH_DIALOGS(save, Find<QAction>(w, "acSaveFileAs")->trigger());
    const QString path = FEnv->Path("liste.txt");
    QCOMPARE(w.Session().FileName(), path);
    QVERIFY(FileBytes(path).startsWith("SEC"));
    QCOMPARE(DescriptionsIn(path), QStringList{"Bank"});
    QVERIFY(!FileBytes(path).contains("1234"));
}

void TestTsMainDocument::lokIsSavedAsTvl() {
    const QString lok = FEnv->Path("old.lok");
    const QString tvl = FEnv->Path("old.tvl");
    WriteKeyFile(lok, Password.toStdString(), {{"A", "", ""}});
    const QByteArray lokBytes = FileBytes(lok);
    OpenWithPassword(lok);
    TwMain& w = Window();
    QCOMPARE(w.windowTitle(), QString("tolvarSecrets - old.lok"));
    AddKey(w.Session().Document(), {"B", "", ""});
    TDialogScript none;
    RUN_WITH_DIALOGS(none, QVERIFY(w.Session().SaveFile()));
    QCOMPARE(w.Session().FileName(), tvl);
    QCOMPARE(w.windowTitle(), QString("tolvarSecrets - old.tvl"));
    QCOMPARE(DescriptionsIn(tvl), (QStringList{"A", "B"}));
    QCOMPARE(FileBytes(lok), lokBytes);

    // Another key file of that name is never replaced unasked: the save dialog offers it.
    const QByteArray tvlBytes = FileBytes(tvl);
    OpenWithPassword(lok);
    AddKey(w.Session().Document(), {"C", "", ""});
    TFileDialogSeen dialog;
    TDialogScript asked;
    asked.Then(ChooseFile(QString(), -1, std::nullopt, &dialog));
    bool saved = true;
    RUN_WITH_DIALOGS(asked, saved = w.Session().SaveFile());
    QVERIFY(!saved);
    QCOMPARE(dialog.SelectedName, QString("old.tvl"));
    QCOMPARE(FileBytes(tvl), tvlBytes);
    QCOMPARE(w.Session().FileName(), lok);
    QVERIFY(w.Session().Document().Modified());
}

void TestTsMainDocument::backups() {
    FEnv->Program().WriteBool("Options", "BackupFiles", true);
    const QString path = FEnv->Path("a.tvl");
    const QString backup = FEnv->Path("a.bak");
    WriteKeyFile(path, Password.toStdString(), {{"1", "", ""}});
    OpenWithPassword(path);
    TwMain& w = Window();
    QVERIFY(w.Session().BackupFiles());
    AddKey(w.Session().Document(), {"2", "", ""});
    QVERIFY(w.Session().SaveFile());
    QCOMPARE(DescriptionsIn(backup), QStringList{"1"});
    AddKey(w.Session().Document(), {"3", "", ""});
    QVERIFY(w.Session().SaveFile());
    // The backup holds the state before the last save.
    QCOMPARE(DescriptionsIn(backup), (QStringList{"1", "2"}));
    QCOMPARE(DescriptionsIn(path), (QStringList{"1", "2", "3"}));
    QCOMPARE(EntriesOf(FEnv->DataFolder()), (QStringList{"a.bak", "a.tvl"}));

    // Saving under a new name makes no backup of a file that does not exist yet.
    TDialogScript saveAs;
    saveAs.Then(ChooseFile(FEnv->Path("b")));
    RUN_WITH_DIALOGS(saveAs, QVERIFY(w.Session().SaveFileAs()));
    QCOMPARE(EntriesOf(FEnv->DataFolder()), (QStringList{"a.bak", "a.tvl", "b.tvl"}));
}

void TestTsMainDocument::failingSave_data() {
    QTest::addColumn<bool>("backups");
    // A folder that refuses new files: the save writes the key file in place.
    QTest::addColumn<bool>("inPlace");
    QTest::newRow("without backup") << false << false;
    QTest::newRow("with backup") << true << false;
    QTest::newRow("in place") << false << true;
}

void TestTsMainDocument::failingSave() {
    QFETCH(bool, backups);
    QFETCH(bool, inPlace);
    FEnv->Program().WriteBool("Options", "BackupFiles", backups);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    const QByteArray before = FileBytes(path);
    if (inPlace) {
        QVERIFY(::chmod(qPrintable(path), 0666) == 0);
        QVERIFY(::chmod(qPrintable(FEnv->DataFolder()), 0555) == 0);
    }
    OpenWithPassword(path);
    TwMain& w = Window();
    auto big = std::make_unique<ts::TSecret>(w.Session().Document());
    big->SetDescription("B");
    big->SetRemarks(std::string(20000, 'r'));
    w.Session().Document().AddSecret(std::move(big));

    QList<TSeen> seen;
    TDialogScript script;
    script.Then(Press("btOk", &seen));
    {
        std::optional<TAsOrdinaryUser> user;
        if (inPlace) {
            user.emplace();
            QVERIFY2(user->Ok(), "cannot run as an ordinary user");
        }
        // Room for the backup copy, not for the new file.
        TFileSizeLimit full(static_cast<rlim_t>(before.size()) + 100);
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acSaveFile")->trigger());
    }
    QVERIFY(::chmod(qPrintable(FEnv->DataFolder()), 0700) == 0);
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Headline, QString("Folgender Fehler ist aufgetreten"));
    QVERIFY2(seen.first().Text.startsWith("EFileError\n\n"), qPrintable(seen.first().Text));
    QVERIFY2(seen.first().Text.contains(path), qPrintable(seen.first().Text));
    QVERIFY2(seen.first().Text.contains(QString::fromLocal8Bit(std::strerror(EFBIG))),
             qPrintable(seen.first().Text));
    QCOMPARE(seen.first().Kind, mkError);
    QCOMPARE(w.Session().FileName(), path);
    QVERIFY(w.Session().Document().Modified());
    QVERIFY(Find<QAction>(w, "acSaveFile")->isEnabled());
    QCOMPARE(FileBytes(path), before);
    QStringList expected{"a.tvl"};
    if (backups) {
        expected.prepend("a.bak");
        QCOMPARE(FileBytes(FEnv->Path("a.bak")), before);
    }
    QCOMPARE(EntriesOf(FEnv->DataFolder()), expected);

    // With room again the same document saves.
    QVERIFY(w.Session().SaveFile());
    QCOMPARE(DescriptionsIn(path), (QStringList{"A", "B"}));
}

void TestTsMainDocument::importMerges_data() {
    QTest::addColumn<QByteArray>("content"); // empty: a key file with keys X and Y
    QTest::addColumn<QString>("answer");     // "right", "cancel" or "" (no prompt)
    QTest::addColumn<QStringList>("keys");
    QTest::addColumn<QString>("message");
    QTest::newRow("right password merges")
        << QByteArray() << "right" << QStringList{"A", "X", "Y"} << "";
    QTest::newRow("cancelled merges nothing") << QByteArray() << "cancel" << QStringList{"A"} << "";
    QTest::newRow("not a key file") << QByteArray("just some text") << "" << QStringList{"A"}
                                    << "ist keine Schlüsseldatei. Es wurde nichts importiert.";
    QTest::newRow("newer version")
        << QByteArray("SEC\x03\x00", 5) << "" << QStringList{"A"} << "Dateiformat 3.00";
    // The keys X and Y, the last bytes cut off.
    ts::TSecretList damaged;
    damaged.SetMasterPassword("anderes");
    AddKey(damaged, {"X", "", ""});
    AddKey(damaged, {"Y", "", ""});
    QByteArray cut = QByteArray::fromStdString(damaged.SaveToBytes());
    cut.chop(5);
    QTest::newRow("damaged file merges nothing")
        << cut << "right" << QStringList{"A"}
        << "Nicht vollständig gelesen: 1 von 2 Schlüsseln. Es wurde nichts importiert.";
}

void TestTsMainDocument::importMerges() {
    QFETCH(QByteArray, content);
    QFETCH(QString, answer);
    QFETCH(QStringList, keys);
    QFETCH(QString, message);
    const QString path = FEnv->Path("a.tvl");
    const QString source = FEnv->Path("import.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    if (content.isEmpty()) {
        WriteKeyFile(source, "anderes", {{"X", "", ""}, {"Y", "", ""}});
    } else {
        QFile file(source);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    OpenWithPassword(path);
    TwMain& w = Window();
    TFileDialogSeen dialog;
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(ChooseFile(source, -1, std::nullopt, &dialog));
    if (answer == "right")
        script.Then(EnterPassword("anderes"));
    else if (answer == "cancel")
        script.Then(Press("btCancel"));
    if (!message.isEmpty())
        script.Then(Press("btOk", &seen));
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acImportFile")->trigger());
    QCOMPARE(dialog.Title, QString("Datei importieren"));
    QVERIFY(!dialog.HasReadOnlyBox);
    QCOMPARE(DescriptionsOf(w.Session().Document()), keys);
    QCOMPARE(w.Session().Document().Modified(), keys.size() > 1);
    QCOMPARE(w.Session().FileName(), path);
    if (!message.isEmpty()) {
        // A file that could be read, only not whole, is damaged rather than unreadable.
        QCOMPARE(seen.first().Headline, answer == "right"
                                            ? QString("Datei beschädigt.")
                                            : QString("Datei kann nicht gelesen werden."));
        QCOMPARE(seen.first().Kind, mkWarning);
        QVERIFY2(seen.first().Text.contains(source), qPrintable(seen.first().Text));
        QVERIFY2(seen.first().Text.contains(message), qPrintable(seen.first().Text));
    }
}

void TestTsMainDocument::exportWritesText() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"Bank", "ich", "1234"}});
    OpenWithPassword(path);
    TFileDialogSeen dialog;
    TDialogScript script;
    script.Then(ChooseFile(FEnv->Path("a.txt"), -1, std::nullopt, &dialog));
    RUN_WITH_DIALOGS(script, Find<QAction>(Window(), "acExportFile")->trigger());
    QCOMPARE(dialog.SelectedName, QString("a.txt"));
    QCOMPARE(dialog.Filters.size(), 2);
    const QByteArray text = FileBytes(FEnv->Path("a.txt"));
    QVERIFY(text.contains("Bank"));
    QVERIFY(text.contains("1234"));
    QVERIFY(!Window().Session().Document().Modified());
}

void TestTsMainDocument::changeMasterPassword() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "ich", "1234"}});
    OpenWithPassword(path);
    TwMain& w = Window();
    TDialogScript script;
    script.Then(ChangePassword(Password, "neues Wort"));
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acMasterpassword")->trigger());
    QVERIFY(w.Session().Document().Modified());
    QVERIFY(w.Session().SaveFile());
    w.Session().CloseFile();
    const QString newPassword = "neues Wort";
    TDialogScript none;
    RUN_WITH_DIALOGS(none, QVERIFY(w.Session().OpenFile(path, &newPassword)));
    QCOMPARE(QString::fromStdString(w.Session().Document().Secrets(0).Password()), QString("1234"));
    // The old password no longer opens it.
    w.Session().CloseFile();
    const QString old = Password;
    TDialogScript refused;
    refused.Then(Press("btCancel"));
    RUN_WITH_DIALOGS(refused, QVERIFY(!w.Session().OpenFile(path, &old)));
}

void TestTsMainDocument::readOnlyWithChanges_data() {
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("onDisk");
    QTest::newRow("Yes saves and switches") << "btYes" << true << QStringList{"A", "B"};
    QTest::newRow("No leaves everything") << "btNo" << false << QStringList{"A"};
}

void TestTsMainDocument::readOnlyWithChanges() {
    QFETCH(QString, answer);
    QFETCH(bool, readOnly);
    QFETCH(QStringList, onDisk);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    OpenWithPassword(path);
    TwMain& w = Window();
    AddKey(w.Session().Document(), {"B", "", ""});
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(Press(answer, &seen));
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acReadOnly")->trigger());
    QCOMPARE(seen.first().Headline, QString("Die Schlüsseldatei wurde verändert."));
    QVERIFY(seen.first().Text.startsWith("Die Datei wurde verändert. Bevor"));
    QCOMPARE(w.Session().ReadOnlyMode(), readOnly);
    QCOMPARE(Find<QAction>(w, "acReadOnly")->isChecked(), readOnly);
    QCOMPARE(w.Session().Document().Modified(), !readOnly);
    QCOMPARE(DescriptionsIn(path), onDisk);
    QCOMPARE(w.StatusText(1), readOnly ? QString("Nur lesen") : QString("Geändert"));
}

void TestTsMainDocument::readOnlyWithoutChangesAndReload() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    OpenWithPassword(path);
    TwMain& w = Window();
    TDialogScript none;
    RUN_WITH_DIALOGS(none, Find<QAction>(w, "acReadOnly")->trigger());
    QVERIFY(w.Session().ReadOnlyMode());
    QVERIFY(Find<QAction>(w, "acReadOnly")->isChecked());
    QVERIFY(!Find<QAction>(w, "acSaveFileAs")->isEnabled());
    QCOMPARE(w.StatusText(1), QString("Nur lesen"));
    // Read-only mode stays through closing and opening.
    w.Session().CloseFile();
    OpenWithPassword(path);
    QVERIFY(w.Session().ReadOnlyMode());

    // Another instance saved meanwhile: leaving read-only mode reads the file again, with the
    // key list in front. The tree is built anew and the overview shows, so that no list stays
    // whose keys no command could reach.
    w.Categories().ShowCategory(-1);
    auto* pages = Find<QStackedWidget>(w, "nbInfoArea");
    QCOMPARE(pages->currentWidget()->objectName(), QString("spKeyList"));
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}, {"fremd", "", ""}});
    TDialogScript leave;
    RUN_WITH_DIALOGS(leave, Find<QAction>(w, "acReadOnly")->trigger());
    QVERIFY(!w.Session().ReadOnlyMode());
    QVERIFY(!Find<QAction>(w, "acReadOnly")->isChecked());
    QCOMPARE(DescriptionsOf(w.Session().Document()), (QStringList{"A", "fremd"}));
    QCOMPARE(w.StatusText(0), QString("2 Einträge"));
    QVERIFY(Find<QAction>(w, "acSaveFileAs")->isEnabled());
    QCOMPARE(pages->currentWidget()->objectName(), QString("hvKeys"));
    QCOMPARE(w.Categories().CurrentNodeKind(), 5);
    QVERIFY(Find<QTextBrowser>(w, "hvKeys")->toPlainText().contains("Alle (2)"));
    // A category chosen again: a key clicked can be copied, edited and deleted at once.
    w.Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(w, "stKeys");
    keys->setCurrentIndex(keys->model()->index(1, 0));
    for (const char* action : {"acCopyUser", "acCopyPassword", "acEditKey", "acDeleteKey"})
        QVERIFY2(Find<QAction>(w, action)->isEnabled(), action);
}

void TestTsMainDocument::openDialogReadOnlyBox() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    TwMain& w = Window();
    TFileDialogSeen dialog;
    TDialogScript script;
    script.Then(ChooseFile(path, -1, true, &dialog)).Then(EnterPassword(Password));
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acOpenFile")->trigger());
    QCOMPARE(dialog.Title, QString("Datei öffnen"));
    QVERIFY(dialog.HasReadOnlyBox);
    QVERIFY(!dialog.ReadOnlyBoxChecked);
    QCOMPARE(w.Session().FileName(), path);
    QVERIFY(w.Session().ReadOnlyMode());

    // The box shows the mode; clearing it leaves read-only mode.
    TDialogScript again;
    again.Then(ChooseFile(path, -1, false, &dialog)).Then(EnterPassword(Password));
    RUN_WITH_DIALOGS(again, Find<QAction>(w, "acOpenFile")->trigger());
    QVERIFY(dialog.ReadOnlyBoxChecked);
    QVERIFY(!w.Session().ReadOnlyMode());
}

void TestTsMainDocument::readOnlyAttribute() {
    const QString locked = FEnv->Path("locked.tvl");
    const QString writable = FEnv->Path("writable.tvl");
    WriteKeyFile(locked, Password.toStdString(), {{"A", "", ""}});
    WriteKeyFile(writable, Password.toStdString(), {{"B", "", ""}});
    QVERIFY(::chmod(qPrintable(FEnv->DataFolder()), 0755) == 0);
    QVERIFY(::chmod(qPrintable(locked), 0444) == 0);
    QVERIFY(::chmod(qPrintable(writable), 0666) == 0);
    TwMain& w = Window();
    TAsOrdinaryUser user;
    QVERIFY2(user.Ok(), "cannot run as an ordinary user");

    OpenWithPassword(writable);
    QVERIFY(!w.Session().ReadOnlyMode());
    OpenWithPassword(locked);
    QVERIFY(w.Session().ReadOnlyMode());
    QVERIFY(Find<QAction>(w, "acReadOnly")->isChecked());
    // Leaving read-only mode is refused while the attribute is set.
    QList<TSeen> seen;
    TDialogScript refused;
    refused.Then(Press("btOk", &seen));
    RUN_WITH_DIALOGS(refused, Find<QAction>(w, "acReadOnly")->trigger());
    QCOMPARE(seen.first().Headline, QString("Schreibschutz aktiv."));
    QVERIFY(w.Session().ReadOnlyMode());
    QVERIFY(Find<QAction>(w, "acReadOnly")->isChecked());
}

void TestTsMainDocument::rejectedFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("text");
    QTest::newRow("not a key file")
        << QByteArray("hello world") << 0 << "Datei kann nicht gelesen werden."
        << "ist keine Schlüsseldatei. Sie wurde nicht geöffnet.";
    QTest::newRow("newer version")
        << QByteArray("SEC\x02\x0b\x00\x00", 7) << 0 << "Datei kann nicht gelesen werden."
        << "im Dateiformat 2.11 geschrieben. Dieses Programm liest Schlüsseldateien bis zum "
           "Format 2.10. Sie wurde nicht geöffnet.";
    QTest::newRow("ends in its header")
        << QByteArray("SE") << 0 << "Datei kann nicht gelesen werden."
        << "ist unvollständig";
    QTest::newRow("in English") << QByteArray("SEC\x03\x00", 5) << 1 << "File cannot be read."
                                << "in file format 3.00. This program reads key files up to "
                                   "format 2.10. It was not opened.";
    // What a save in place leaves while it writes, should it be stopped there.
    const QByteArray rescue = "/home/u/.local/state/tolvar/a.tvl.rescue-Xy12Zw";
    const QByteArray interrupted = "TVLSAVNG" + QByteArray(1, char(rescue.size())) +
                                   QByteArray(1, '\0') + rescue + QByteArray(300, 'x');
    QTest::newRow("interrupted save")
        << interrupted << 0 << "Datei kann nicht gelesen werden."
        << "ist nur halb geschrieben: Ein Speichern wurde unterbrochen (Absturz, Stromausfall "
           "oder abgebrochenes Programm). Ihr bisheriger Inhalt liegt in der Rettungskopie " +
               QString(rescue);
    QTest::newRow("interrupted save, in English")
        << interrupted << 1 << "File cannot be read."
        << "is only half written: a save was interrupted (a crash, a power cut or a killed "
           "program). Its previous content is in the rescue copy " +
               QString(rescue);
}

void TestTsMainDocument::rejectedFile() {
    QFETCH(QByteArray, content);
    QFETCH(int, language);
    QFETCH(QString, headline);
    QFETCH(QString, text);
    const QString path = FEnv->Path("fremd.tvl");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    TwMain& w = Window();
    w.SetLanguage(language);
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(Press("btOk", &seen));
    bool opened = true;
    RUN_WITH_DIALOGS(script, opened = w.Session().OpenFile(path));
    QVERIFY(!opened);
    QCOMPARE(seen.first().Headline, headline);
    QCOMPARE(seen.first().Kind, mkWarning);
    QVERIFY2(seen.first().Text.contains(path), qPrintable(seen.first().Text));
    QVERIFY2(seen.first().Text.contains(text), qPrintable(seen.first().Text));
    QVERIFY(!w.Session().IsFileOpen());
    QVERIFY(w.Session().FileName().isEmpty());
    QVERIFY(!Find<QAction>(w, "acSaveFile")->isEnabled());
    QVERIFY(!Find<QAction>(w, "acSaveFileAs")->isEnabled());
    QCOMPARE(FileBytes(path), content);
}

void TestTsMainDocument::interruptedSaveOfferedBack_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QString>("text");
    QTest::newRow("German") << 0 << "Letzten gespeicherten Stand zurückholen?"
                            << "Ihr bisheriger Inhalt liegt in der Rettungskopie %1. Soll er "
                               "zurückgeholt werden?";
    QTest::newRow("English") << 1 << "Restore the last saved state?"
                             << "Its previous content is in the rescue copy %1. Restore it?";
}

// A key file that an interrupted save left is offered back from its rescue copy, which the
// question names, and opens with its old content.
void TestTsMainDocument::interruptedSaveOfferedBack() {
    QFETCH(int, language);
    QFETCH(QString, headline);
    QFETCH(QString, text);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, "geheim", {{"Bank", "ich", "1234"}});
    const QByteArray whole = FileBytes(path);
    const std::string rescue = LeaveInterruptedSave(Local(path), std::string(whole.size(), 'n'));
    QVERIFY(!rescue.empty());
    TwMain& w = Window();
    w.SetLanguage(language);
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(Press("btYes", &seen)).Then(EnterPassword("geheim"));
    bool opened = false;
    RUN_WITH_DIALOGS(script, opened = w.Session().OpenFile(path));
    QVERIFY(opened);
    QCOMPARE(seen.first().Headline, headline);
    QVERIFY2(seen.first().Text.contains(path), qPrintable(seen.first().Text));
    QVERIFY2(seen.first().Text.contains(text.arg(QString::fromStdString(rescue))),
             qPrintable(seen.first().Text));
    QCOMPARE(FileBytes(path), whole);
    QCOMPARE(DescriptionsOf(w.Session().Document()), QStringList{"Bank"});
}

void TestTsMainDocument::damagedFileOpensReadOnly_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<QStringList>("text");
    QTest::newRow("German") << 0 << "Datei beschädigt."
                            << QStringList{"ist beschädigt: Sie endet nach %1 Bytes",
                                           "Nicht vollständig gelesen: 1 von 3 Schlüsseln.",
                                           "schreibgeschützt geöffnet"};
    QTest::newRow("English") << 1 << "File damaged."
                             << QStringList{"is damaged: it ends after %1 bytes",
                                            "Not read whole: 1 of 3 keys.",
                                            "opened in read only mode"};
}

// The open dialog's read-only box is left clear: the damage alone makes the file read-only, and
// a user who does nothing leaves the file as it was.
void TestTsMainDocument::damagedFileOpensReadOnly() {
    QFETCH(int, language);
    QFETCH(QString, headline);
    QFETCH(QStringList, text);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}, {"B", "", ""}, {"C", "ich", "1"}});
    CutFile(path, 5);
    const QByteArray before = FileBytes(path);
    TwMain& w = Window();
    w.SetLanguage(language);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(ChooseFile(path, -1, false))
        .Then(EnterPassword(Password))
        .Then(Press("btOk", &seen));
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acOpenFile")->trigger());

    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Headline, headline);
    QCOMPARE(seen.first().Kind, mkWarning);
    QVERIFY2(seen.first().Text.contains(path), qPrintable(seen.first().Text));
    for (const QString& part : text)
        QVERIFY2(seen.first().Text.contains(part.arg(before.size())),
                 qPrintable(seen.first().Text));
    QCOMPARE(w.Session().FileName(), path);
    QCOMPARE(DescriptionsOf(w.Session().Document()), (QStringList{"A", "B", "C"}));
    QVERIFY(w.Session().ReadOnlyMode());
    QVERIFY(Find<QAction>(w, "acReadOnly")->isChecked());
    QVERIFY(!Find<QAction>(w, "acSaveFile")->isEnabled());
    QVERIFY(!Find<QAction>(w, "acSaveFileAs")->isEnabled());

    // Leaving the program asks nothing and writes nothing.
    TDialogScript quit;
    RUN_WITH_DIALOGS(quit, Find<QAction>(w, "acExitApplication")->trigger());
    QVERIFY(!w.isVisible());
    FWindow.reset();
    QCOMPARE(FileBytes(path), before);
}

void TestTsMainDocument::updateActions_data() {
    QTest::addColumn<QString>("state");
    QTest::addColumn<QStringList>("enabled");
    const QStringList open = {"acSaveFileAs",     "acMasterpassword", "acProtectFile",
                              "acEditCategories", "acNewCategory",    "acNewTanList",
                              "acExportFile",     "acImportFile",     "acCloseFile",
                              "acViewKeys",       "acViewTanlists",   "acExportForeign"};
    const QStringList readOnly = {"acExportFile", "acImportFile",   "acCloseFile",
                                  "acViewKeys",   "acViewTanlists", "acExportForeign"};
    const QStringList category = {"acNewKey", "acEditCategory", "acDeleteCategory"};
    const QStringList key = {"acEditKey",  "acDeleteKey",    "acPrintKey",
                             "acCopyUser", "acCopyPassword", "acGoto"};
    const QStringList tanList = {"acGetNextTan", "acEditTanList", "acDeleteTanList", "acNewTan",
                                 "acAppendTans"};
    QTest::newRow("no document") << "none" << QStringList();
    QTest::newRow("new document") << "new" << QStringList{"acSaveFile"} + open;
    QTest::newRow("open, unchanged") << "open" << open;
    QTest::newRow("open, changed") << "changed" << QStringList{"acSaveFile"} + open;
    QTest::newRow("read-only") << "readonly" << readOnly;
    QTest::newRow("category chosen") << "category" << open + category;
    QTest::newRow("category and key") << "key" << open + category + key;
    QTest::newRow("key, read-only") << "key readonly" << readOnly;
    QTest::newRow("with a TAN list") << "tans" << open + QStringList{"acGetNextTan"};
    QTest::newRow("TAN list chosen") << "tanlist" << open + tanList;
    QTest::newRow("TAN list and TAN")
        << "tan" << open + tanList + QStringList{"acEditTan", "acDeleteTan"};
    QTest::newRow("TAN list, read-only") << "tanlist readonly" << readOnly;
}

void TestTsMainDocument::updateActions() {
    QFETCH(QString, state);
    QFETCH(QStringList, enabled);
    const QString path = FEnv->Path("a.tvl");
    {
        ts::TSecretList document;
        document.SetMasterPassword(Password.toStdString());
        AddKey(document, {"A", "", ""});
        if (state.startsWith("tan")) {
            auto list = std::make_unique<ts::TTanList>(document);
            list->SetName("Bank");
            list->SetTanLength(6);
            document.TanLists().Add(std::move(list));
            document.TanLists().Items(0).AppendTan("123456", "", false);
        }
        document.SaveToFile(Local(path));
    }
    TwMain& w = Window();
    if (state == "new") {
        TDialogScript create;
        create.Then(EnterNewPassword(Password));
        RUN_WITH_DIALOGS(create, w.Session().NewFile());
    } else if (state != "none") {
        OpenWithPassword(path);
    }
    if (state == "changed")
        AddKey(w.Session().Document(), {"B", "", ""});
    if (state.startsWith("category") || state.startsWith("key"))
        w.Categories().ShowCategory(-1);
    if (state.startsWith("key"))
        Find<QTreeView>(w, "stKeys")
            ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(0, 0));
    if (state.startsWith("tanlist") || state == "tan")
        w.Categories().ShowTanList(0);
    if (state == "tan")
        Find<QTreeView>(w, "stTanList")
            ->setCurrentIndex(Find<QTreeView>(w, "stTanList")->model()->index(0, 0));
    if (state.endsWith("readonly"))
        w.Session().SetReadOnlyMode(true);

    QStringList names;
    for (QAction* a : w.Actions())
        names.append(a->objectName());
    const QStringList always = {"acNewFile",
                                "acOpenFile",
                                "acExitApplication",
                                "acSortDescription",
                                "acSortLogin",
                                "acSortPassword",
                                "acSortURL",
                                "acSortCreation",
                                "acSortExpiration",
                                "acViewCategories",
                                "acViewRemarks",
                                "acReadOnly",
                                "acLanguageGerman",
                                "acLanguageEnglish",
                                "acViewMenuBar",
                                "acViewIconBar",
                                "acSettings",
                                "miHomepage",
                                "miInfo"};
    // Another manager's export can come in without an open file: it then starts a new one.
    QStringList expected = always + enabled + QStringList{"acImportForeign"};
    std::sort(expected.begin(), expected.end());
    QStringList actual = EnabledOf(w, names);
    std::sort(actual.begin(), actual.end());
    QCOMPARE(actual, expected);
}

void TestTsMainDocument::unrepresentablePasswordRefused() {
    TwMain& w = Window();
    // The prompt refuses such characters as they are typed; a text that gets past it is refused
    // before it becomes the master password.
    QList<TSeen> seen;
    TDialogScript script;
    script
        .Then([](QWidget* dialog) {
            for (const char* name : {"edPassword", "edPassword2"}) {
                auto* edit = dialog->findChild<QLineEdit*>(name);
                Later(dialog, [edit] {
                    edit->setValidator(nullptr);
                    edit->setText(QString::fromUtf8("geheim✓"));
                });
            }
            ClickLater(dialog, "btOk");
        })
        .Then(Press("btOk", &seen));
    RUN_WITH_DIALOGS(script, w.Session().NewFile());
    QCOMPARE(seen.first().Headline, QString("Passwort nicht verwendbar."));
    QVERIFY(seen.first().Text.contains(QString::fromUtf8("✓")));
    QVERIFY(!w.Session().IsFileOpen());
}

TS_MAIN_TEST_MAIN(TestTsMainDocument)
#include "test_ts_main_document.moc"
