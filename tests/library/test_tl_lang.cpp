#include "tl_lang.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <memory>

namespace {

const char* const SampleTable = "# a window for the tests\n"
                                "kind\tname\tproperty\tGerman\tEnglish\n"
                                "prop\twSample\twindowTitle\tMuster\tSample\n"
                                "prop\ttxName\ttext\t&Name:\t&Name:\n"
                                "prop\tbtGo\ttext\tLos\tGo\n"
                                "prop\tbtGo\ttoolTip\tStartet\\nsofort\tStarts\\nat once\n"
                                "prop\tcbMode\titems[1]\tzwei\ttwo\n"
                                "prop\tacRun\ttext\tAusführen\tRun\n"
                                "prop\tnbPages\ttabText[1]\tZweite\tSecond\n"
                                "prop\tstList\theaderText[0]\tSpalte\tColumn\n"
                                "runtime\ttxStatus\ttext\t\t\n"
                                "str\tGreeting\t-\tHallo %s\tHello %s\n"
                                "str\tEmptyInEnglish\t-\tnur deutsch\t\n";

// A window with one control of each kind the tables address.
class SampleWindow : public QWidget {
public:
    explicit SampleWindow(const QString& table = QString::fromUtf8(SampleTable)) {
        setObjectName("wSample");
        auto* layout = new QVBoxLayout(this);
        txName = new QLabel(this);
        txName->setObjectName("txName");
        txStatus = new QLabel("set by code", this);
        txStatus->setObjectName("txStatus");
        btGo = new QPushButton(this);
        btGo->setObjectName("btGo");
        cbMode = new QComboBox(this);
        cbMode->setObjectName("cbMode");
        cbMode->addItems({"one", "", "three"});
        acRun = new QAction(this);
        acRun->setObjectName("acRun");
        nbPages = new QTabWidget(this);
        nbPages->setObjectName("nbPages");
        nbPages->addTab(new QWidget, "first");
        nbPages->addTab(new QWidget, "");
        stList = new QTreeWidget(this);
        stList->setObjectName("stList");
        stList->setColumnCount(2);
        for (QWidget* w : {static_cast<QWidget*>(txName), static_cast<QWidget*>(txStatus),
                           static_cast<QWidget*>(btGo), static_cast<QWidget*>(cbMode),
                           static_cast<QWidget*>(nbPages), static_cast<QWidget*>(stList)})
            layout->addWidget(w);
        Translator = new TtvTranslator(this, ParseStringTable(table));
        Translator->Loaded();
    }

    // Every text the table writes, in row order.
    QStringList Texts() const {
        return {windowTitle(),       txName->text(),
                btGo->text(),        btGo->toolTip(),
                cbMode->itemText(1), acRun->text(),
                nbPages->tabText(1), stList->headerItem()->text(0)};
    }

    TtvTranslator* Translator;
    QLabel* txName;
    QLabel* txStatus;
    QPushButton* btGo;
    QComboBox* cbMode;
    QAction* acRun;
    QTabWidget* nbPages;
    QTreeWidget* stList;
};

const QStringList GermanTexts = {"Muster", "&Name:",    "Los",    "Startet\nsofort",
                                 "zwei",   "Ausführen", "Zweite", "Spalte"};
const QStringList EnglishTexts = {"Sample", "&Name:", "Go",     "Starts\nat once",
                                  "two",    "Run",    "Second", "Column"};

} // namespace

class TestTlLang : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { TranslatorList.SwitchLanguage(LanguageGerman); }

    void parseKeepsGoodRowsAndReportsBadOnes_data();
    void parseKeepsGoodRowsAndReportsBadOnes();
    void parseEscapesAndSameTextMarker();
    void shippedTablesAreWellFormed();
    void languageIndexOfName_data();
    void languageIndexOfName();
    void switchRetextsLiveWindowsAndLaterOnes();
    void destroyedWindowIsUnlisted();
    void sameLanguageLeavesCodeTextsAlone();
    void unknownLanguageRaisesAndChangesNothing();
    void getStringFallbacks();
    void unresolvedRowsNameTypos();
    void formatStringFillsInOrder_data();
    void formatStringFillsInOrder();
    void propertyNamesSplit_data();
    void propertyNamesSplit();
};

void TestTlLang::propertyNamesSplit_data() {
    QTest::addColumn<QString>("property");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("plain") << "windowTitle" << true << "windowTitle" << -1;
    QTest::newRow("underscore and digits") << "_a1_b2" << true << "_a1_b2" << -1;
    QTest::newRow("indexed") << "items[12]" << true << "items" << 12;
    QTest::newRow("index zero") << "items[0]" << true << "items" << 0;
    QTest::newRow("empty") << "" << false << "" << -1;
    QTest::newRow("leading digit") << "1items" << false << "" << -1;
    QTest::newRow("no name before the index") << "[1]" << false << "" << -1;
    QTest::newRow("letter index") << "items[x]" << false << "" << -1;
    QTest::newRow("empty index") << "items[]" << false << "" << -1;
    QTest::newRow("negative index") << "items[-1]" << false << "" << -1;
    QTest::newRow("unclosed") << "items[1" << false << "" << -1;
    QTest::newRow("after the index") << "items[1]x" << false << "" << -1;
    QTest::newRow("two indexes") << "items[1][2]" << false << "" << -1;
    QTest::newRow("index too large") << "items[99999999999]" << false << "" << -1;
    QTest::newRow("blank") << "items [1]" << false << "" << -1;
    QTest::newRow("not ASCII") << QStringLiteral("titel\u00e4") << false << "" << -1;
}

void TestTlLang::propertyNamesSplit() {
    QFETCH(QString, property);
    QFETCH(bool, valid);
    QFETCH(QString, name);
    QFETCH(int, index);
    QString gotName;
    int gotIndex = -7;
    QCOMPARE(SplitPropertyName(property, &gotName, &gotIndex), valid);
    if (valid) {
        QCOMPARE(gotName, name);
        QCOMPARE(gotIndex, index);
    }
}

void TestTlLang::parseKeepsGoodRowsAndReportsBadOnes_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("reason");
    QTest::newRow("too few columns") << "prop\tbtOk\ttext\tOk"
                                     << "4 columns instead of 5";
    QTest::newRow("too many columns") << "str\tKey\t-\ta\tb\tc"
                                      << "6 columns instead of 5";
    QTest::newRow("unknown kind") << "label\tbtOk\ttext\tOk\tOk"
                                  << "unknown kind 'label'";
    QTest::newRow("empty name") << "prop\t\ttext\tOk\tOk"
                                << "empty name";
    QTest::newRow("empty property") << "prop\tbtOk\t\tOk\tOk"
                                    << "bad property ''";
    QTest::newRow("bad property") << "prop\tbtOk\titems[x]\tOk\tOk"
                                  << "bad property 'items[x]'";
    QTest::newRow("duplicate key") << "str\tFirst\t-\tnoch mal\tagain"
                                   << "duplicate key 'First'";
    QTest::newRow("bad escape") << "str\tOther\t-\tC:\\temp\\x\tx"
                                << "bad escape";
    QTest::newRow("trailing backslash") << "str\tOther\t-\tx\tx\\"
                                        << "bad escape";
    QTest::newRow("string with property") << "str\tOther\ttext\tx\tx"
                                          << "code string with a property 'text'";
    QTest::newRow("runtime with texts") << "runtime\ttxA\ttext\tx\t"
                                        << "runtime row with texts";
}

void TestTlLang::parseKeepsGoodRowsAndReportsBadOnes() {
    QFETCH(QString, row);
    QFETCH(QString, reason);
    const QString text = "str\tFirst\t-\teins\tone\n" + row + "\nprop\tbtOk\ttext\tOk\t=\n";
    QStringList errors;
    const TtvStringTable table = ParseStringTable(text, &errors);
    QCOMPARE(errors, QStringList{"line 2: " + reason});
    QCOMPARE(table.Strings.size(), 1);
    QCOMPARE(table.Strings.at(0).Key, QString("First"));
    QCOMPARE(table.Properties.size(), 1);
    QCOMPARE(table.Properties.at(0).Line, 3);
}

void TestTlLang::parseEscapesAndSameTextMarker() {
    QStringList errors;
    const TtvStringTable table =
        ParseStringTable("# comment\r\n"
                         "kind\tname\tproperty\tGerman\tEnglish\r\n"
                         "\r\n"
                         "str\tLines\t-\teins\\nzwei\\tdrei\\\\\tone\\ntwo\r\n"
                         "str\tSame\t\tGleich\t=\r\n"
                         "str\tLiteral\t-\tx\t\\=\r\n"
                         "str\tEmpty\t-\t\t\r\n"
                         "runtime\ttxHeadline\ttext\r\n"
                         "prop\tcbList\titems[12]\tä\tä\r\n",
                         &errors);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    const auto text = [&](const char* key, int language) {
        return table.Strings.at(table.IndexOfKey(key)).Texts[language];
    };
    QCOMPARE(text("Lines", LanguageGerman), QString("eins\nzwei\tdrei\\"));
    QCOMPARE(text("Lines", LanguageEnglish), QString("one\ntwo"));
    QCOMPARE(text("Same", LanguageEnglish), QString("Gleich"));
    QCOMPARE(text("Literal", LanguageEnglish), QString("="));
    QCOMPARE(text("Empty", LanguageEnglish), QString());
    QCOMPARE(table.Properties.size(), 2);
    QVERIFY(!table.Properties.at(0).Translate);
    QCOMPARE(table.Properties.at(1).Property, QString("items[12]"));
    QCOMPARE(table.Properties.at(1).Texts[LanguageGerman], QString::fromUtf8("ä"));
}

void TestTlLang::shippedTablesAreWellFormed() {
    const QStringList names = StringTableNames();
    QVERIFY(names.contains("TwMain"));
    QVERIFY(names.contains("TwTvMessage"));
    for (const QString& name : names) {
        QStringList errors;
        LoadStringTable(name, &errors);
        QVERIFY2(errors.isEmpty(), qPrintable(name + ": " + errors.join("; ")));
    }
    // The keys the code of the main window and of the message dialog look up.
    const QStringList mainKeys = {"CatAll",
                                  "CatEmpty",
                                  "CatKeys",
                                  "CatTANs",
                                  "CatUnfiled",
                                  "dOpenTitleImport",
                                  "dOpenTitleOpen",
                                  "HdrKeyCreation",
                                  "HdrKeyDescription",
                                  "HdrKeyExpiration",
                                  "HdrKeyLogin",
                                  "HdrKeyPassword",
                                  "HdrKeyURL",
                                  "HT_HOME",
                                  "HT_KEY",
                                  "HT_KEYS",
                                  "HT_TANS",
                                  "MsgChangePassword1",
                                  "MsgChangePassword2",
                                  "MsgCreatePassword1",
                                  "MsgCreatePassword2",
                                  "MsgDeleteCat1",
                                  "MsgDeleteCat2",
                                  "MsgDeleteCat3",
                                  "MsgDeleteCatAll",
                                  "MsgDeleteCatUnfiled",
                                  "MsgDeleteMRU1",
                                  "MsgDeleteMRU2",
                                  "MsgDeleteTanList1",
                                  "MsgDeleteTanList2",
                                  "MsgException",
                                  "MsgFileNotFound1",
                                  "MsgFileNotFound2",
                                  "MsgInactiveSaveFailed1",
                                  "MsgInactiveSaveFailed2",
                                  "MsgInputPassword1",
                                  "MsgInputPassword2",
                                  "MsgNewCategory1",
                                  "MsgNewCategory2",
                                  "MsgNewCategory3",
                                  "MsgNextTan1",
                                  "MsgNextTan2",
                                  "MsgNextTan3",
                                  "MsgROAttr1",
                                  "MsgROAttr2",
                                  "MsgROChanged1",
                                  "MsgROChanged2",
                                  "MsgROLock1",
                                  "MsgROLock2",
                                  "MsgSaveChanges1",
                                  "MsgSaveChanges2",
                                  "StatusChanged",
                                  "StatusEntries",
                                  "StatusEntry",
                                  "StatusUntypable",
                                  "StatusPasteNotDone",
                                  "StatusReadOnly",
                                  "StatusShortcutTaken",
                                  "ShortcutPasteLogin",
                                  "ShortcutPastePassword",
                                  "StatusShortcutsUnavailable",
                                  "StatusTimeout",
                                  "StatusTimeoutShort",
                                  "dExportFilter",
                                  "dOpenFilter",
                                  "dSaveFilter",
                                  "dSaveTitle",
                                  "MsgChooseLanguage1",
                                  "MsgChooseLanguage2",
                                  "MsgChooseLanguage3",
                                  "MsgHeaderKey1",
                                  "MsgHeaderKey2",
                                  "MsgLocalLock1",
                                  "MsgLocalLock2",
                                  "MsgPasswordRefused1",
                                  "MsgRejected1",
                                  "dImportForeignTitle",
                                  "dImportForeignFilter",
                                  "dExportForeignFilter",
                                  "MsgImportForeignFormat1",
                                  "MsgImportForeignFormat2",
                                  "MsgImportForeignFormat3",
                                  "MsgImportForeignRejected1",
                                  "MsgImportForeignRejected2",
                                  "MsgImportForeignDone1",
                                  "MsgImportForeignDone2",
                                  "MsgExportPlain1",
                                  "MsgExportPlain2",
                                  "MsgRejectedImport",
                                  "MsgRejectedNewer",
                                  "MsgRejectedNoKeyFile",
                                  "MsgRejectedOpen",
                                  "MsgRejectedTruncated",
                                  "MsgRejectedInterrupted",
                                  "MsgRescueFolder",
                                  "MsgRestoreRescue1",
                                  "MsgRestoreRescue2",
                                  "MsgEnvelopeRefused",
                                  "MsgProtect1",
                                  "MsgProtect2",
                                  "MsgProtectEmpty1",
                                  "MsgProtectEmpty2",
                                  "MsgRejectedEnvelope",
                                  "MsgUnprotect1",
                                  "MsgUnprotect2",
                                  "MsgTooManyCategories1",
                                  "MsgTooManyCategories2",
                                  "MsgDamaged1",
                                  "MsgDamaged2",
                                  "MsgDamagedOpen",
                                  "MsgDamagedImport",
                                  "MsgDamagedCategoryCount",
                                  "MsgDamagedCategories",
                                  "MsgDamagedKeys",
                                  "MsgDamagedTanLists",
                                  "MsgDamagedTans",
                                  "BtnKeepMine",
                                  "BtnMerge",
                                  "BtnReload",
                                  "ConflictMarkWord",
                                  "MergeKeyDeleted",
                                  "MergeKeyTwice",
                                  "MergeTanLengths",
                                  "MergeTanListDeleted",
                                  "MergeTanTwice",
                                  "MergeTanNoDetails",
                                  "MsgConflictCopy1",
                                  "MsgConflictCopy2",
                                  "MsgConflictCopyDelete2",
                                  "MsgDiscardMine1",
                                  "MsgDiscardMine2",
                                  "MsgMergeConflicts1",
                                  "MsgMergeConflicts2",
                                  "MsgMergeConflictsLost2",
                                  "MsgOutsideChange1",
                                  "MsgOutsideChange2",
                                  "MsgOutsidePassword2",
                                  "MsgOutsideUnreadable1",
                                  "MsgOutsideUnreadable2",
                                  "MsgSaveOverUnreadable2",
                                  "StatusFileKept",
                                  "StatusFileMerged",
                                  "StatusFileUnreadable",
                                  "StatusFileReloaded",
                                  "StatusMergedBeforeSave",
                                  "MsgGotoFailed1",
                                  "MsgGotoFailed2",
                                  "MsgVerbNoFile",
                                  "MsgVerbNoKey",
                                  "MsgVerbBusy",
                                  "MsgVerbReadOnly",
                                  "MsgVerbPasting",
                                  "MsgVerbOwnWindow",
                                  "MsgVerbRefused",
                                  "MsgVerbNotRunning",
                                  "MsgVerbNotRunningSearch",
                                  "MsgVerbNoBus",
                                  "MsgVerbNoAnswer",
                                  "MsgVerbStopped",
                                  "MsgVerbHangs",
                                  "MsgVerbPasswordNotSent",
                                  "MsgVerbFailed"};
    const QStringList messageKeys = {"BtnAbort",
                                     "BtnAll",
                                     "BtnCancel",
                                     "BtnHelp",
                                     "BtnIgnore",
                                     "BtnNo",
                                     "BtnNoToAll",
                                     "BtnOk",
                                     "BtnRetry",
                                     "BtnYes",
                                     "BtnYesToAll",
                                     "LblNewPassword",
                                     "LblPassword",
                                     "MsgToShort1",
                                     "MsgToShort2",
                                     "MsgWrongConfirmation1",
                                     "MsgWrongConfirmation2",
                                     "MsgWrongPassword1",
                                     "MsgWrongPassword2",
                                     "MsgWrongPassword3"};
    const std::pair<QString, QStringList> expected[] = {{"TwMain", mainKeys},
                                                        {"TwTvMessage", messageKeys}};
    for (const auto& [name, keys] : expected) {
        const TtvStringTable table = LoadStringTable(name);
        QStringList actual;
        for (const TtvCodeString& s : table.Strings) {
            actual.append(s.Key);
            for (int language = 0; language < LanguageCount; ++language)
                QVERIFY2(!s.Texts[language].isEmpty(), qPrintable(name + " " + s.Key));
        }
        QCOMPARE(actual, keys);
    }
}

void TestTlLang::languageIndexOfName_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("index");
    QTest::newRow("English") << "English" << 1;
    QTest::newRow("upper case") << "ENGLISH" << 1;
    QTest::newRow("lower case") << "english" << 1;
    QTest::newRow("Deutsch") << "Deutsch" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("other") << "Français" << 0;
    QTest::newRow("German spelling") << "Englisch" << 0;
    QTest::newRow("blank around") << " English" << 0;
}

void TestTlLang::languageIndexOfName() {
    QFETCH(QString, name);
    QFETCH(int, index);
    QCOMPARE(TtvTranslatorList::LanguageIndexOf(name), index);
    QCOMPARE(TtvTranslatorList::LanguageNameOf(index),
             index ? QString("English") : QString("Deutsch"));
}

void TestTlLang::switchRetextsLiveWindowsAndLaterOnes() {
    SampleWindow first;
    QCOMPARE(first.Texts(), GermanTexts);
    QCOMPARE(first.Translator->Language(), QString("Deutsch"));
    SampleWindow second;

    TranslatorList.SwitchLanguage(LanguageEnglish);
    QCOMPARE(TranslatorList.CurrentLanguage(), LanguageEnglish);
    QCOMPARE(TranslatorList.CurrentLanguageName(), QString("English"));
    QCOMPARE(first.Texts(), EnglishTexts);
    QCOMPARE(second.Texts(), EnglishTexts);
    QCOMPARE(first.txStatus->text(), QString("set by code"));
    QCOMPARE(first.Translator->GetString("Greeting"), QString("Hello %s"));

    SampleWindow later;
    QCOMPARE(later.Texts(), EnglishTexts);
    QCOMPARE(later.Translator->Language(), QString("English"));

    TranslatorList.SwitchLanguage(LanguageGerman);
    for (const SampleWindow* w : {&first, &second, &later})
        QCOMPARE(w->Texts(), GermanTexts);
}

void TestTlLang::destroyedWindowIsUnlisted() {
    const int before = TranslatorList.Count();
    auto kept = std::make_unique<SampleWindow>();
    auto gone = std::make_unique<SampleWindow>();
    QCOMPARE(TranslatorList.Count(), before + 2);
    QCOMPARE(TranslatorList.Items(before + 1), gone->Translator);
    gone.reset();
    QCOMPARE(TranslatorList.Count(), before + 1);
    QCOMPARE(TranslatorList.Items(before), kept->Translator);
    TranslatorList.SwitchLanguage(LanguageEnglish);
    QCOMPARE(kept->Texts(), EnglishTexts);
}

void TestTlLang::sameLanguageLeavesCodeTextsAlone() {
    SampleWindow w;
    TranslatorList.SwitchLanguage(LanguageEnglish);
    w.btGo->setText("changed by code");
    QSignalSpy after(w.Translator, &TtvTranslator::AfterLanguageChange);
    TranslatorList.SwitchLanguage(LanguageEnglish);
    w.Translator->SetLanguage("English");
    QCOMPARE(w.btGo->text(), QString("changed by code"));
    QCOMPARE(after.count(), 0);
    // A real switch writes the table's texts again.
    TranslatorList.SwitchLanguage(LanguageGerman);
    QCOMPARE(w.btGo->text(), QString("Los"));
    QCOMPARE(after.count(), 1);
}

void TestTlLang::unknownLanguageRaisesAndChangesNothing() {
    SampleWindow w;
    for (const QString& name : {QString("english"), QString(), QString("Français")}) {
        try {
            w.Translator->SetLanguage(name);
            QFAIL("no error raised");
        } catch (const TtvLanguageError& e) {
            QCOMPARE(QString::fromStdString(e.what()), "Unknown language '" + name + "'");
        }
        QCOMPARE(w.Texts(), GermanTexts);
        QCOMPARE(w.Translator->Language(), QString("Deutsch"));
    }
}

void TestTlLang::getStringFallbacks() {
    SampleWindow w;
    QCOMPARE(w.Translator->GetString("Missing"), QString("[Missing]"));
    QCOMPARE(w.Translator->GetString("greeting"), QString("[greeting]"));
    QCOMPARE(w.Translator->GetString("EmptyInEnglish"), QString("nur deutsch"));
    TranslatorList.SwitchLanguage(LanguageEnglish);
    QCOMPARE(w.Translator->GetString("EmptyInEnglish"), QString(""));
    QCOMPARE(w.Translator->GetString("Missing"), QString("[Missing]"));

    QWidget bare;
    TtvTranslator noTable(&bare, QStringLiteral("NoSuchWindow"));
    QCOMPARE(noTable.GetString("CatAll"), QString("[CatAll]"));
    QCOMPARE(noTable.LanguageNames(), (QStringList{"Deutsch", "English"}));
}

void TestTlLang::unresolvedRowsNameTypos() {
    SampleWindow good;
    QCOMPARE(good.Translator->UnresolvedRows(), QStringList());
    SampleWindow typos(QString::fromUtf8("prop\tbtGoo\ttext\ta\tb\n"
                                         "prop\tbtGo\tcaption\ta\tb\n"
                                         "prop\tcbMode\titems[3]\ta\tb\n"
                                         "prop\ttxName\titems[0]\ta\tb\n"));
    QCOMPARE(typos.Translator->UnresolvedRows(),
             (QStringList{"line 1: no control 'btGoo'", "line 2: btGo has no property 'caption'",
                          "line 3: cbMode has no property 'items[3]'",
                          "line 4: txName has no property 'items[0]'"}));
}

void TestTlLang::formatStringFillsInOrder_data() {
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("result");
    QTest::newRow("text") << "Die Datei %s fehlt." << QVariantList{"a.tvl"}
                          << "Die Datei a.tvl fehlt.";
    QTest::newRow("number") << "Timeout in %d Sek." << QVariantList{295} << "Timeout in 295 Sek.";
    QTest::newRow("both in order") << "%s: %d" << QVariantList{"x", 4} << "x: 4";
    QTest::newRow("percent") << "100%% %d" << QVariantList{7} << "100% 7";
    QTest::newRow("missing argument") << "%s and %s" << QVariantList{"a"} << "a and %s";
    QTest::newRow("argument with placeholder") << "%s %d" << QVariantList{"%d", 1} << "%d 1";
    QTest::newRow("other format") << "%x %" << QVariantList{} << "%x %";
    QTest::newRow("singular") << "%d {Schlüssel wurde|Schlüssel wurden} übernommen"
                              << QVariantList{1} << "1 Schlüssel wurde übernommen";
    QTest::newRow("plural") << "%d {key was|keys were} imported" << QVariantList{3}
                            << "3 keys were imported";
    QTest::newRow("none is plural")
        << "%d {key was|keys were} imported" << QVariantList{0} << "0 keys were imported";
    QTest::newRow("count given as text")
        << "%s {Eintrag|Einträge}" << QVariantList{"1"} << "1 Eintrag";
    QTest::newRow("each choice follows its own count")
        << "%d von %d {Schlüssel|Schlüsseln}, %d {Eintrag|Einträge}" << QVariantList{1, 3, 1}
        << "1 von 3 Schlüsseln, 1 Eintrag";
    QTest::newRow("brace before any placeholder") << "{a|b} %d" << QVariantList{1} << "{a|b} 1";
    QTest::newRow("braces that are no choice")
        << "%d {a} {a|b|c} {a|b" << QVariantList{1} << "1 {a} {a|b|c} {a|b";
    QTest::newRow("argument with a choice") << "%s %d" << QVariantList{"{x|y}", 1} << "{x|y} 1";
}

void TestTlLang::formatStringFillsInOrder() {
    QFETCH(QString, pattern);
    QFETCH(QVariantList, args);
    QFETCH(QString, result);
    QCOMPARE(FormatString(pattern, args), result);
}

QTEST_MAIN(TestTlLang)
#include "test_tl_lang.moc"
