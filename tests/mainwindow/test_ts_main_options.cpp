// The settings and categories dialogs opened through their actions, and what follows in the
// window.
#include "main_fixture.h"

#include "dialog_controls.h"
#include "ts_filetype.h"
#include "ts_main_widgets.h"

#include <QListWidget>
#include <QSpinBox>
#include <QTreeView>

using namespace fx;

namespace {} // namespace

class TestTsMainOptions : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void settingsTakeEffectAtOnce();
    void cancelledSettingsChangeNothing();
    void categoriesDialogRenamesAndKeysFollow();
    void registrationAtStart_data();
    void registrationAtStart();

private:
    std::unique_ptr<QTemporaryDir> FDesktop;
    std::unique_ptr<TEnvironment> FEnv;
    std::unique_ptr<TwMain> FWindow;
};

void TestTsMainOptions::init() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    FDesktop = std::make_unique<QTemporaryDir>();
    qputenv("XDG_DATA_HOME", FDesktop->filePath("data").toUtf8());
    qputenv("XDG_DATA_DIRS", FDesktop->filePath("system").toUtf8());
    FEnv = std::make_unique<TEnvironment>();
}

void TestTsMainOptions::cleanup() {
    FWindow.reset();
    FEnv.reset();
    FDesktop.reset();
    TranslatorList.SwitchLanguage(LanguageGerman);
}

void TestTsMainOptions::settingsTakeEffectAtOnce() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    TDialogScript script;
    QString themeShown;
    script.Then([&themeShown](QWidget* d) {
        Later(d, [d, &themeShown] {
            // No theme chosen yet: the window wears the first one.
            themeShown = Child<QComboBox>(d, "cbTbxTheme")->currentText();
            Child<QComboBox>(d, "cbTbxTheme")->setCurrentIndex(2);
            Child<QSpinBox>(d, "edMRUItems")->setValue(2);
            Child<QComboBox>(d, "cbDoppelklick")->setCurrentIndex(1);
            Child<QCheckBox>(d, "cbTimerAktiv")->click();
            Child<QSpinBox>(d, "edTimerMinuten")->setValue(5);
            Child<QCheckBox>(d, "cbBackupFiles")->click();
            ClickLater(d, "btOk");
        });
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acSettings")->trigger());
    QCOMPARE(themeShown, QStringLiteral("Default"));
    QCOMPARE(w.Theme(), QStringLiteral("OfficeXP"));
    QVERIFY(!w.styleSheet().isEmpty());
    QCOMPARE(w.Session().RecentFiles().Limit(), 2);
    QCOMPARE(w.DoubleClickAction(), 2);
    QCOMPARE(w.Inactivity().CloseInactiveFiles(), quint16(5));
    QVERIFY(w.Session().BackupFiles());
    // And they are kept for the next start.
    QCOMPARE(FEnv->User().ReadString("Options", "Theme", ""), QStringLiteral("OfficeXP"));
    QCOMPARE(FEnv->Program().ReadString("Security", "CloseInactiveFiles", ""), QStringLiteral("5"));
}

void TestTsMainOptions::cancelledSettingsChangeNothing() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    const QString theme = w.Theme();
    TDialogScript script;
    script.Then([](QWidget* d) {
        Later(d, [d] {
            Child<QComboBox>(d, "cbTbxTheme")->setCurrentIndex(1);
            Child<QCheckBox>(d, "cbTimerAktiv")->click();
            ClickLater(d, "btCancel");
        });
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acSettings")->trigger());
    QCOMPARE(w.Theme(), theme);
    QCOMPARE(w.Inactivity().CloseInactiveFiles(), quint16(0));
    QVERIFY(!FEnv->User().ValueExists("Options", "Theme"));
}

void TestTsMainOptions::categoriesDialogRenamesAndKeysFollow() {
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, "master", {{"Girokonto", "4711", "pin", 1}, {"Forum", "me", "pw", 2}},
                 {"Bank", "Web"});
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    const QString password = "master";
    QVERIFY(w.Session().OpenFile(path, &password));
    QVERIFY(Find<QAction>(w, "acEditCategories")->isEnabled());

    TDialogScript script;
    script.Then([](QWidget* d) {
        Later(d, [d] {
            // Bank goes, Web becomes Internet.
            Child<QListWidget>(d, "lbCategories")->setCurrentRow(0);
            ClickLater(d, "btDelete");
            Later(d, [d] {
                Child<QListWidget>(d, "lbCategories")->setCurrentRow(0);
                Child<QLineEdit>(d, "edCategory")->setText("Internet");
                Child<QPushButton>(d, "btChange")->click();
                ClickLater(d, "btOk");
            });
        });
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acEditCategories")->trigger());
    const ts::TSecretList& document = w.Session().Document();
    QCOMPARE(document.Categories(), std::vector<ts::Bytes>{"Internet"});
    QCOMPARE(document.Secrets(0).Category(), 0);
    QCOMPARE(document.Secrets(1).Category(), 1);
    QVERIFY(document.Modified());
    QVERIFY(Find<QAction>(w, "acSaveFile")->isEnabled());
    // The tree names the category anew.
    const QModelIndex node =
        w.Categories()
            .View()
            ->model()
            ->match(w.Categories().View()->model()->index(0, 0), Qt::DisplayRole, "Internet", 1,
                    Qt::MatchRecursive | Qt::MatchExactly)
            .value(0);
    QVERIFY(node.isValid());
    // Saved, the file keeps the keys under their names.
    QVERIFY(w.Session().SaveFile());
    ts::TSecretList saved;
    saved.LoadFromFile(Local(path));
    QCOMPARE(saved.Categories(), std::vector<ts::Bytes>{"Internet"});
    QCOMPARE(saved.Secrets(1).Category(), 1);
    QCOMPARE(saved.Secrets(0).Category(), 0);
}

void TestTsMainOptions::registrationAtStart_data() {
    QTest::addColumn<bool>("option");
    QTest::newRow("option on") << true;
    QTest::newRow("option off") << false;
}

void TestTsMainOptions::registrationAtStart() {
    QFETCH(bool, option);
    FEnv->User().WriteBool("Options", "RegisterFiles", option);
    FWindow = NewWindow();
    QCOMPARE(QFile::exists(ts::MimePackageFileName()), option);
    QCOMPARE(QFile::exists(ts::DesktopEntryFileName()), option);
    if (option)
        QVERIFY(FileBytes(ts::DesktopEntryFileName())
                    .contains("\nExec=" + ProgramFilePath().toUtf8() + " %f\n"));
}

TS_MAIN_TEST_MAIN(TestTsMainOptions)
#include "test_ts_main_options.moc"
