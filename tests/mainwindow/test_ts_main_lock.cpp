// The shared-file lock in the main window: a second instance falls back to read-only mode, and
// the lock follows the open file through every command that names, saves or merges it.
#include "main_fixture.h"

#include "ts_filelock.h"

#include <QAction>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim1");

bool Held(const QString& path) {
    return !ts::TSharedFileLock::TestExclusive(Local(path));
}

} // namespace

class TestTsMainLock : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void lockBetweenInstances();
    void localLocksWarnOnce();
    void lockFollowsTheFile_data();
    void lockFollowsTheFile();

private:
    TwMain& Window() {
        if (!FWindow)
            FWindow = NewWindow();
        return *FWindow;
    }
    void OpenWithPassword(const QString& path, const QString& password = Password) {
        fx::OpenWithPassword(Window(), path, password);
    }

    std::unique_ptr<TEnvironment> FEnv;
    std::unique_ptr<TwMain> FWindow;
};

void TestTsMainLock::init() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    FEnv = std::make_unique<TEnvironment>();
}

void TestTsMainLock::cleanup() {
    FWindow.reset();
    FEnv.reset();
    TranslatorList.SwitchLanguage(LanguageGerman);
}

void TestTsMainLock::lockBetweenInstances() {
    FEnv->Program().WriteBool("Options", "NetworkLock", true);
    const QString path = FEnv->Path("shared.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    const std::string local = Local(path);
    TwMain& first = Window();
    OpenWithPassword(path);
    QVERIFY(first.Session().LockHandle() >= 0);
    QVERIFY(!ts::TSharedFileLock::TestExclusive(local));

    // A second instance gets the warning and read-only mode; the file opens.
    auto second = NewWindow();
    QList<TSeen> seen;
    TDialogScript opening;
    opening.Then(Press("btOk", &seen)).Then(EnterPassword(Password));
    RUN_WITH_DIALOGS(opening, QVERIFY(second->Session().OpenFile(path)));
    QCOMPARE(seen.first().Headline, QString("Datei bereits geöffnet"));
    QVERIFY(second->Session().ReadOnlyMode());
    QCOMPARE(second->Session().LockHandle(), -1);
    QCOMPARE(DescriptionsOf(second->Session().Document()), QStringList{"A"});

    // While the first holds it, the second cannot leave read-only mode.
    TDialogScript refused;
    refused.Then(Press("btOk"));
    RUN_WITH_DIALOGS(refused, Find<QAction>(*second, "acReadOnly")->trigger());
    QVERIFY(second->Session().ReadOnlyMode());

    // A save of the first keeps the file held.
    AddKey(first.Session().Document(), {"B", "", ""});
    QVERIFY(first.Session().SaveFile());
    QVERIFY(first.Session().LockHandle() >= 0);
    QVERIFY(!ts::TSharedFileLock::TestExclusive(local));

    // Once the first closes, the second leaves read-only mode, reloads and holds the file.
    first.Session().CloseFile();
    QCOMPARE(first.Session().LockHandle(), -1);
    TDialogScript leave;
    RUN_WITH_DIALOGS(leave, Find<QAction>(*second, "acReadOnly")->trigger());
    QVERIFY(!second->Session().ReadOnlyMode());
    QVERIFY(second->Session().LockHandle() >= 0);
    QCOMPARE(DescriptionsOf(second->Session().Document()), (QStringList{"A", "B"}));
    QVERIFY(!ts::TSharedFileLock::TestExclusive(local));
    second->Session().CloseFile();
    QVERIFY(ts::TSharedFileLock::TestExclusive(local));
    second.reset();
}

void TestTsMainLock::localLocksWarnOnce() {
    FEnv->Program().WriteBool("Options", "NetworkLock", true);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, Password.toStdString(), {{"A", "", ""}});
    TwMain& w = Window();
    w.Session().SetLocksAreLocalOnly([](const std::string&) { return true; });
    QList<TSeen> seen;
    TDialogScript first;
    first.Then(Press("btOk", &seen)).Then(EnterPassword(Password));
    RUN_WITH_DIALOGS(first, QVERIFY(w.Session().OpenFile(path)));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Headline, QString("Dateisperre nur auf diesem Rechner wirksam"));
    QVERIFY(seen.first().Text.contains(path));
    QCOMPARE(seen.first().Kind, mkWarning);
    OpenWithPassword(path);
    QCOMPARE(seen.size(), 1);
}

// After a save as, the first save of a new document and an import, the lock holds the file that
// is open then, and no other. Each starts with shared.tvl open and held; other.tvl is a second
// key file.
enum TLockCommand { lcSaveAs, lcSaveNewFile, lcImport };

void TestTsMainLock::lockFollowsTheFile_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QString>("held");
    QTest::addColumn<QString>("free");
    QTest::newRow("save as") << int(lcSaveAs) << "copy.tvl"
                             << "shared.tvl";
    QTest::newRow("first save of a new file") << int(lcSaveNewFile) << "new.tvl"
                                              << "shared.tvl";
    QTest::newRow("import") << int(lcImport) << "shared.tvl"
                            << "other.tvl";
}

void TestTsMainLock::lockFollowsTheFile() {
    QFETCH(int, command);
    QFETCH(QString, held);
    QFETCH(QString, free);
    FEnv->Program().WriteBool("Options", "NetworkLock", true);
    WriteKeyFile(FEnv->Path("shared.tvl"), Password.toStdString(), {{"A", "", ""}});
    WriteKeyFile(FEnv->Path("other.tvl"), Password.toStdString(), {{"B", "", ""}});
    TwMain& w = Window();
    OpenWithPassword(FEnv->Path("shared.tvl"));
    QVERIFY(Held(FEnv->Path("shared.tvl")));

    TDialogScript script;
    switch (command) {
    case lcSaveAs:
        script.Then(ChooseFile(FEnv->Path("copy.tvl")));
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acSaveFileAs")->trigger());
        break;
    case lcSaveNewFile: {
        TDialogScript create;
        create.Then(EnterNewPassword(Password));
        RUN_WITH_DIALOGS(create, Find<QAction>(w, "acNewFile")->trigger());
        QCOMPARE(w.Session().LockHandle(), -1);
        script.Then(ChooseFile(FEnv->Path("new.tvl")));
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acSaveFile")->trigger());
        break;
    }
    case lcImport:
        script.Then(ChooseFile(FEnv->Path("other.tvl"))).Then(EnterPassword(Password));
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acImportFile")->trigger());
        QCOMPARE(DescriptionsOf(w.Session().Document()), (QStringList{"A", "B"}));
        break;
    }
    QCOMPARE(w.Session().FileName(), FEnv->Path(held));
    QVERIFY(w.Session().LockHandle() >= 0);
    QVERIFY(Held(FEnv->Path(held)));
    QVERIFY(!Held(FEnv->Path(free)));
    // The lock goes with the file.
    w.Session().CloseFile();
    QVERIFY(!Held(FEnv->Path(held)));
}

TS_MAIN_TEST_MAIN(TestTsMainLock)
#include "test_ts_main_lock.moc"
