// The main window as a frame: its controls, actions, menus and toolbars, the settings it reads
// at start and writes at exit, the language, the view toggles, the themes, the error report
// and the program entry's handling of the command line.
#include "main_fixture.h"

#include "ts_main_widgets.h"

#include "test_clock.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QImage>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProcess>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <csignal>
#include <cstring>

using namespace fx;

namespace {

struct TActionRow {
    const char* Name;
    const char* German;
    const char* English;
    const char* Shortcut;
    const char* HintGerman;
    const char* HintEnglish;
};

// The actions as the user sees them.
const TActionRow ActionRows[] = {
    {"acNewFile", "&Neu", "&New", "Ctrl+N", "Eine neue Schlüsseldatei anlegen",
     "Create a new empty file"},
    {"acOpenFile", "&Öffnen...", "&Open...", "Ctrl+O", "Eine Schlüsseldatei öffnen",
     "Open an existing file"},
    {"acSaveFile", "&Speichern", "&Save", "Ctrl+S", "Die Schlüsseldatei speichern",
     "Save changes of current file"},
    {"acSaveFileAs", "Speichern &unter...", "Save &as...", "",
     "Die Schlüsseldatei unter einem anderen Namen speichern",
     "Save contents of current file in another file"},
    {"acCloseFile", "S&chließen", "&Close", "", "Die aktuelle Datei schließen",
     "Close the current file"},
    {"acExportFile", "E&xportieren...", "E&xport...", "",
     "Schlüsseldatei unverschlüsselt exportieren", "Export uncrypted contents"},
    {"acImportFile", "&Importieren...", "&Import...", "", "Eine verschlüsselte Datei importieren",
     "Import contents of another crypted file"},
    {"acImportForeign", "Aus anderem &Passwortmanager importieren...",
     "Import from another &password manager...", "",
     "Export von KeePass, KeePassXC, Bitwarden, Firefox oder Chrome importieren",
     "Import an export of KeePass, KeePassXC, Bitwarden, Firefox or Chrome"},
    {"acExportForeign", "Für &KeePassXC exportieren...", "Export for &KeePassXC...", "",
     "Als KeePass-2-XML oder KeePassXC-CSV exportieren (unverschlüsselt)",
     "Export as KeePass 2 XML or KeePassXC CSV (not encrypted)"},
    {"acMasterpassword", "&Masterpasswort...", "&Masterpassword...", "", "Masterpasswort ändern",
     "Change masterpassword"},
    {"acProtectFile", "Stark &verschlüsseln", "&Strong encryption", "",
     "Die Datei mit starker Verschlüsselung schützen oder den Schutz aufheben",
     "Protect the file with strong encryption, or remove the protection"},
    {"acExitApplication", "&Beenden", "&Exit", "", "Das Programm beenden", "Exit the application"},
    {"acNewKey", "&Neuer Schlüssel...", "&New key...", "", "Einen neuen Schlüssel eingeben",
     "Create a  new key"},
    {"acEditKey", "Schlüssel &bearbeiten...", "&Edit key...", "",
     "Den markierten Schlüssel bearbeiten", "Edit the selected key"},
    {"acDeleteKey", "Schlüssel &löschen", "&Delete Key", "", "Den markierten Schlüssel löschen",
     "Delete the selected key"},
    {"acPrintKey", "Schlüssel &drucken", "&Print key", "",
     "Druckt die Daten des markierten Schlüssels", "Prints the data of the selected key"},
    {"acCopyUser", "Login/User-ID &kopieren", "&Copy login/username", "Ctrl+U",
     "Kopiert das Login bzw. die User-ID in die Zwischenablage",
     "Copies the login/username to the clipboard"},
    {"acCopyPassword", "&Passwort kopieren", "Copy &password", "Ctrl+P",
     "Kopiert das Passwort in die Zwischenablage", "Copies the password to the clipboard"},
    {"acGoto", "&Gehe zur Internet-Adresse...", "&Goto URL...", "Ctrl+G",
     "Zur Internet-Adresse (z.B. Homepage) des aktuellen Schlüssels gehen",
     "Goto URL (i.e. Homepage)"},
    {"acSortDescription", "&Bezeichnung", "&Description", "Ctrl+1",
     "Nach der Bezeichnung sortieren", "Sort on description"},
    {"acSortLogin", "&Login/User-ID", "&Login/username", "Ctrl+2",
     "Nach dem Login bzw. der User-ID sortieren", "Sort on login/username"},
    {"acSortPassword", "&Passwort", "&Password", "Ctrl+3", "Nach dem Passwort sortieren",
     "Sort on password"},
    {"acSortURL", "&Ort", "&URL", "Ctrl+4", "Nach dem Ort sortieren", "Sort on URL"},
    {"acSortCreation", "&Erzeugungsdatum", "&Erzeugungsdatum", "Ctrl+5",
     "Nach dem Erzeugsdatum sortieren", ""},
    {"acSortExpiration", "&Ablaufdatum", "&Ablaufdatum", "Ctrl+6", "Nach dem Ablaufdatum sortieren",
     ""},
    {"acNewCategory", "&Neue Kategorie...", "&New Category...", "", "Eine neue Kategorie einfügen",
     "Create a new category"},
    {"acEditCategory", "Kategorie-Bezeichnung &bearbeiten...", "&Edit category name", "",
     "Die Bezeichnung der markierten Kategorie bearbeiten",
     "Edit the name of the selected category"},
    {"acDeleteCategory", "Kategorie &löschen...", "&Delete Category...", "",
     "Die markierte Kategorie löschen", "Delete the selected category"},
    {"acEditCategories", "&Kategorien bearbeiten...", "Edit &categories...", "",
     "Kategorien bearbeiten, löschen und neu anlegen", "Edit, append and delete Categories"},
    {"acNewTanList", "&Neue TAN-Liste...", "&New TAN list...", "", "Eine neue TAN-Liste erstellen",
     "Create a new TAN list"},
    {"acEditTanList", "TAN-Listen-Bezeichnung &bearbeiten...", "&Edit TAN list name...", "",
     "Die Bezeichnung der markierten TAN-Liste bearbeiten",
     "Edit the name of the selected TAN list"},
    {"acDeleteTanList", "TAN-Liste &löschen...", "&Delete TAN list...", "",
     "Die markierte TAN-Liste löschen", "Delete the selected TAN list"},
    {"acGetNextTan", "Nächste &TAN...", "Next &TAN", "Ctrl+T",
     "Die nächste noch nicht verbrauchte TAN anzeigen und ggf. verbrauchen",
     "Show the next unused TAN and use it"},
    {"acNewTan", "N&eue TAN...", "New TAN...", "", "Eine neue TAN eingeben", "Creat a new TAN"},
    {"acEditTan", "TAN be&arbeiten...", "Edit TAN...", "", "Die markierte TAN bearbeiten",
     "Edit the selected TAN"},
    {"acDeleteTan", "TAN l&öschen", "Delete TAN", "", "Die markierte TAN löschen",
     "Delete the selected TAN"},
    {"acAppendTans", "TAN-Block er&fassen", "&Append TAN block", "",
     "Einen Block mit neuen TANs erfassen", "Append a series of new TANs"},
    {"acViewKeys", "&Schlüssel", "&Keys", "F5", "Startseite der Schlüssel anzeigen",
     "Show the keys homepage"},
    {"acViewTanlists", "&TAN-Listen", "&TAN lists", "F6", "Startseite der TAN-Listen anzeigen",
     "Show the TAN homepage"},
    {"acViewCategories", "&Kategorien", "&Categories", "F9",
     "Kategorienleiste anzeigen bzw. verbergen", "Show or hide category list"},
    {"acViewRemarks", "&Anmerkungen", "&Remarks", "",
     "Anmerkungen zu einem Eintrag anzeigen bzw. verbergen", "Show or hide remarks panel"},
    {"acReadOnly", "Nur &Lesen", "&Read only", "", "Die aktuelle Datei im Nur-Lese-Modus anzeigen",
     "Show current file in read only mode"},
    {"acLanguageGerman", "&Deutsch", "&Deutsch", "", "Deutsch", "German"},
    {"acLanguageEnglish", "&English", "&English", "", "Englisch", "English"},
    {"acViewMenuBar", "&Menüzeile", "&Menu bar", "Ctrl+M", "Menüzeilen anzeigen bzw. verbergen",
     "Show or hide the menu bar"},
    {"acViewIconBar", "&Symbolleiste", "&Icon bar", "Ctrl+I",
     "Symbolleiste anzeigen bzw. verbergen", "Show or hide icon bar"},
    {"acSettings", "&Einstellungen...", "&Settings...", "", "Programmeinstellungen",
     "Edit programm settings"},
    {"miHomepage", "&Tolvar-Homepage", "&Tolvar-Homepage", "", "Zur Tolvar-Homepage surfen",
     "Zur Tolvar-Homepage surfen"},
    {"miInfo", "&Info...", "&Info...", "", "Informationen zum Programm anzeigen",
     "Informationen zum Programm anzeigen"},
};

// A menu or toolbar as a list: actions by objectName, "|" for separators, submenus by the
// objectName of the menu.
QStringList Outline(const QList<QAction*>& actions) {
    QStringList items;
    for (QAction* a : actions) {
        if (a->isSeparator())
            items.append("|");
        else if (a->menu())
            items.append(a->menu()->objectName());
        else
            items.append(a->objectName());
    }
    return items;
}

QStringList Split(const char* text) {
    return QString::fromLatin1(text).split(u' ', Qt::SkipEmptyParts);
}

} // namespace

class TestTsMainFrame : public TWindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void actions();
    void menusToolbarsAndContextMenus();
    void layout();
    void firstStartLanguage_data();
    void firstStartLanguage();
    void languageSwitch();
    void statusPanelsFitTheirTexts_data();
    void statusPanelsFitTheirTexts();
    void countsAgreeWithTheirWords_data();
    void countsAgreeWithTheirWords();
    void settingsAreReadAndWritten();
    void defaultsAndFirstExit();
    void categoryPane();
    void remarksPaneAndToolbars();
    void toolbarStateKept();
    void themes_data();
    void themes();
    void themesDrawTheOpenButtonWhole();
    void recentFileList_data();
    void recentFileList();
    void errorReport_data();
    void errorReport();
    void headerKey_data();
    void headerKey();
    void commandLineArguments();
    void processListHidesPassword_data();
    void processListHidesPassword();
    void clipboardWipedOnClose();
};

void TestTsMainFrame::init() {
    Start();
}

void TestTsMainFrame::cleanup() {
    Finish();
}

void TestTsMainFrame::actions() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    QStringList names;
    for (QAction* a : w.Actions())
        names.append(a->objectName());
    QStringList expectedNames;
    for (const TActionRow& row : ActionRows)
        expectedNames.append(QString::fromLatin1(row.Name));
    QCOMPARE(names, expectedNames);
    QCOMPARE(w.Translator().UnresolvedRows(), QStringList());
    for (int language : {LanguageGerman, LanguageEnglish}) {
        w.SetLanguage(language);
        for (const TActionRow& row : ActionRows) {
            auto* a = w.findChild<QAction*>(QString::fromLatin1(row.Name));
            QVERIFY2(a, row.Name);
            const QString caption = QString::fromUtf8(language ? row.English : row.German);
            const QString hint = QString::fromUtf8(language ? row.HintEnglish : row.HintGerman);
            QCOMPARE(a->text(), caption);
            QCOMPARE(a->statusTip(), hint);
            if (!hint.isEmpty())
                QCOMPARE(a->toolTip(), hint);
            QCOMPARE(a->shortcut(), QKeySequence(QString::fromLatin1(row.Shortcut)));
        }
    }
}

void TestTsMainFrame::menusToolbarsAndContextMenus() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    QCOMPARE(Outline(Find<QMenuBar>(w, "mbMainMenu")->actions()),
             Split("miFile miKey miCategory miTanList miView miHelp"));
    QCOMPARE(Outline(Find<QMenu>(w, "miFile")->actions()),
             Split("acNewFile acOpenFile acSaveFile acSaveFileAs acCloseFile acExportFile "
                   "acImportFile acImportForeign acExportForeign | acMasterpassword "
                   "acProtectFile | | acExitApplication"));
    QCOMPARE(Outline(Find<QMenu>(w, "miKey")->actions()),
             Split("acNewKey acEditKey acDeleteKey acPrintKey | acCopyUser acCopyPassword acGoto "
                   "| miSort"));
    QCOMPARE(Outline(Find<QMenu>(w, "miSort")->actions()),
             Split("acSortDescription acSortLogin acSortPassword acSortURL acSortCreation "
                   "acSortExpiration"));
    QCOMPARE(Outline(Find<QMenu>(w, "miCategory")->actions()),
             Split("acNewCategory acEditCategory acDeleteCategory | acEditCategories"));
    QCOMPARE(Outline(Find<QMenu>(w, "miTanList")->actions()),
             Split("acNewTanList acEditTanList acDeleteTanList | acGetNextTan | acNewTan "
                   "acEditTan acDeleteTan | acAppendTans"));
    QCOMPARE(Outline(Find<QMenu>(w, "miView")->actions()),
             Split("acViewKeys acViewTanlists | acViewCategories acViewRemarks acReadOnly | "
                   "miLanguage miToolbars acSettings"));
    QCOMPARE(Outline(Find<QMenu>(w, "miLanguage")->actions()),
             Split("acLanguageGerman acLanguageEnglish"));
    QCOMPARE(Outline(Find<QMenu>(w, "miToolbars")->actions()),
             Split("acViewMenuBar acViewIconBar"));
    QCOMPARE(Outline(Find<QMenu>(w, "miHelp")->actions()), Split("miHomepage miInfo"));
    QCOMPARE(Outline(Find<QToolBar>(w, "tbStandard")->actions()),
             Split("acNewFile acOpenFile acSaveFile | acNewKey acEditKey acDeleteKey acGoto "
                   "acCopyUser acCopyPassword | acNewCategory acEditCategory acDeleteCategory | "
                   "acNewTanList acEditTanList acDeleteTanList | acNewTan acEditTan acDeleteTan | "
                   "acAppendTans acGetNextTan"));
    QCOMPARE(Outline(Find<QMenu>(w, "pmItem")->actions()),
             Split("acEditKey acGoto acCopyUser acCopyPassword | acNewKey acDeleteKey"));
    QCOMPARE(Outline(Find<QMenu>(w, "pmCategories")->actions()),
             Split("acNewCategory acEditCategory acDeleteCategory | acNewTanList acEditTanList "
                   "acDeleteTanList | acGetNextTan | acAppendTans"));
    QCOMPARE(Outline(Find<QMenu>(w, "pmTans")->actions()),
             Split("acNewTan acEditTan acDeleteTan | acAppendTans"));
    // acEditCategories is in the category menu alone, on no toolbar and in no context menu.
    for (QWidget* place : QList<QWidget*>{Find<QMenu>(w, "miFile"), Find<QMenu>(w, "miKey"),
                                          Find<QMenu>(w, "miSort"), Find<QMenu>(w, "miTanList"),
                                          Find<QMenu>(w, "miView"), Find<QMenu>(w, "miHelp"),
                                          Find<QToolBar>(w, "tbStandard"), Find<QMenu>(w, "pmItem"),
                                          Find<QMenu>(w, "pmCategories"), Find<QMenu>(w, "pmTans")})
        QVERIFY(!place->actions().contains(Find<QAction>(w, "acEditCategories")));

    // The menu bar sits in a movable toolbar; the open button drops down the recent files.
    QCOMPARE(Find<QMenuBar>(w, "mbMainMenu")->parentWidget(), Find<QToolBar>(w, "tbMainMenu"));
    QVERIFY(Find<QToolBar>(w, "tbMainMenu")->isMovable());
    QVERIFY(Find<QToolBar>(w, "tbStandard")->isMovable());
    QCOMPARE(Find<QToolBar>(w, "tbMainMenu")->allowedAreas(), Qt::AllToolBarAreas);
    auto* open = qobject_cast<QToolButton*>(
        Find<QToolBar>(w, "tbStandard")->widgetForAction(Find<QAction>(w, "acOpenFile")));
    QVERIFY(open);
    QCOMPARE(open->menu(), Find<QMenu>(w, "pmRecentFiles"));
    QCOMPARE(Find<QToolBar>(w, "tbMainMenu")->windowTitle(), QString("Menü"));
    QCOMPARE(Find<QToolBar>(w, "tbStandard")->windowTitle(), QString("Standard"));
    QCOMPARE(Find<QMenu>(w, "miFile")->title(), QString("&Datei"));
    QCOMPARE(Find<QMenu>(w, "miToolbars")->title(), QString("S&ymbolleisten"));
    w.SetLanguage(LanguageEnglish);
    QCOMPARE(Find<QMenu>(w, "miFile")->title(), QString("&File"));
    QCOMPARE(Find<QMenu>(w, "miToolbars")->title(), QString("T&ool bars"));
    QCOMPARE(Find<QMenu>(w, "miHelp")->title(), QString("&Help"));
}

void TestTsMainFrame::layout() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.objectName(), QString("wMain"));
    QCOMPARE(wMain, &w);
    for (QSplitter* splitter : {Find<QSplitter>(w, "spMain"), Find<QSplitter>(w, "spKeyList")}) {
        QCOMPARE(splitter->handleWidth(), 3);
        QVERIFY(!splitter->childrenCollapsible());
    }
    QCOMPARE(Find<QWidget>(w, "spCategories")->minimumWidth(), 30);
    QCOMPARE(Find<QWidget>(w, "spInfoArea")->minimumWidth(), 30);
    QCOMPARE(Find<QTreeView>(w, "stKeys")->minimumHeight(), 30);
    QCOMPARE(Find<QWidget>(w, "spInfo")->minimumHeight(), 30);
    QCOMPARE(Find<QSplitter>(w, "spMain")->widget(0), Find<QWidget>(w, "spCategories"));
    QCOMPARE(Find<QSplitter>(w, "spMain")->widget(1), Find<QWidget>(w, "spInfoArea"));
    QCOMPARE(Find<THeaderPanel>(w, "hpCategories")->parentWidget(),
             Find<QWidget>(w, "spCategories"));
    QCOMPARE(Find<QTreeView>(w, "stCategories")->parentWidget(), Find<QWidget>(w, "spCategories"));
    QVERIFY(Find<QTreeView>(w, "stCategories")->isHeaderHidden());
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->count(), 3);
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->widget(0), Find<QTextBrowser>(w, "hvKeys"));
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->widget(1), Find<QSplitter>(w, "spKeyList"));
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->widget(2), Find<QTreeView>(w, "stTanList"));
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->currentIndex(), 0);
    QCOMPARE(Find<QSplitter>(w, "spKeyList")->widget(0), Find<QTreeView>(w, "stKeys"));
    QCOMPARE(Find<QSplitter>(w, "spKeyList")->widget(1), Find<QWidget>(w, "spInfo"));
    QCOMPARE(Find<QTreeView>(w, "stKeys")->model()->columnCount(), 6);
    QCOMPARE(Find<QTreeView>(w, "stTanList")->model()->columnCount(), 5);
    QCOMPARE(Find<THeaderPanel>(w, "hpInfo")->parentWidget(), Find<QWidget>(w, "spInfo"));
    QCOMPARE(Find<THeaderPanel>(w, "hpCategories")->Caption(), QString("Kategorien"));
    QCOMPARE(Find<THeaderPanel>(w, "hpInfo")->Caption(), QString());
    QCOMPARE(Find<TViewHeader>(w, "ohMain")->Caption(), QString("tolvarSecrets"));
    QVERIFY(!Find<TViewHeader>(w, "ohMain")->HasDropDown());
    for (QLineEdit* field :
         {Find<QLineEdit>(w, "edPreviewLogin"), Find<QLineEdit>(w, "edPreviewPassword"),
          Find<QLineEdit>(w, "edPreviewURL")}) {
        QVERIFY(field->isReadOnly());
        QVERIFY(!field->hasFrame());
        QVERIFY(field->font().bold());
        QVERIFY(field->text().isEmpty());
    }
    for (QLabel* label : {Find<QLabel>(w, "txPreviewLogin"), Find<QLabel>(w, "txPreviewPassword"),
                          Find<QLabel>(w, "txPreviewURL")})
        QVERIFY(label->alignment() & Qt::AlignRight);
    QCOMPARE(Find<QLabel>(w, "txPreviewLogin")->text(), QString("Login/User.-ID:"));
    QCOMPARE(Find<QLabel>(w, "txPreviewPassword")->text(), QString("Passwort:"));
    QCOMPARE(Find<QLabel>(w, "txPreviewURL")->text(), QString("Ort:"));
    QVERIFY(Find<QPlainTextEdit>(w, "edInfo")->isReadOnly());
    QVERIFY(Find<QPlainTextEdit>(w, "edInfo")->toPlainText().isEmpty());
    // The preview fields fill the 52-pixel header of the info pane up to 30 pixels before its
    // right edge.
    w.Categories().ShowCategory(-1);
    Find<QStackedWidget>(w, "nbInfoArea")->setCurrentIndex(1);
    QCOMPARE(Find<THeaderPanel>(w, "hpInfo")->height(), 52);
    for (QLineEdit* field :
         {Find<QLineEdit>(w, "edPreviewLogin"), Find<QLineEdit>(w, "edPreviewPassword"),
          Find<QLineEdit>(w, "edPreviewURL")}) {
        QVERIFY(Find<THeaderPanel>(w, "hpInfo")->isAncestorOf(field));
        QCOMPARE(field->mapTo(Find<THeaderPanel>(w, "hpInfo"), QPoint(0, 0)).x() + field->width(),
                 Find<THeaderPanel>(w, "hpInfo")->width() - 30);
    }
    QCOMPARE(Find<QStatusBar>(w, "sbStatus")->objectName(), QString("sbStatus"));
    const QList<QLabel*> panels = Find<QStatusBar>(w, "sbStatus")
                                      ->findChildren<QLabel*>(QRegularExpression("^sbStatusPanel"),
                                                              Qt::FindDirectChildrenOnly);
    QCOMPARE(panels.size(), 4);
    const int widths[] = {100, 80, 110, 50};
    for (int i = 0; i < 4; ++i) {
        auto* panel = Find<QStatusBar>(w, "sbStatus")
                          ->findChild<QLabel*>(QStringLiteral("sbStatusPanel%1").arg(i));
        QCOMPARE(panel->width(), widths[i]);
        QCOMPARE(bool(panel->alignment() & Qt::AlignHCenter), i == 1);
    }
    QCOMPARE(w.StatusText(0), QString("0 Einträge"));
    QCOMPARE(w.windowTitle(), QString("tolvarSecrets"));
    // The program's own picture, for the taskbar and the window switcher.
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!w.windowIcon().pixmap(64).isNull());
    QCOMPARE(Find<QTextBrowser>(w, "hvKeys")->document()->toPlainText().contains("Zuletzt benutzt"),
             true);
}

void TestTsMainFrame::firstStartLanguage_data() {
    QTest::addColumn<int>("choice"); // -1: cancel
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("caption");
    QTest::newRow("Deutsch") << 0 << "Deutsch"
                             << "&Neu";
    QTest::newRow("English") << 1 << "English"
                             << "&New";
    QTest::newRow("cancelled") << -1 << ""
                               << "&Neu";
}

void TestTsMainFrame::firstStartLanguage() {
    QFETCH(int, choice);
    QFETCH(QString, stored);
    QFETCH(QString, caption);
    FEnv = std::make_unique<TEnvironment>(false);
    QString headline, text, label;
    QStringList items;
    int preselected = -1;
    TDialogScript script;
    script.Then([&](QWidget* w) {
        TwTvMessage* m = AsMessage(w);
        headline = m->txHeadline->text();
        text = m->txParameterMessage->text();
        label = m->txParameter->text();
        for (int i = 0; i < m->cbParameterList->count(); ++i)
            items.append(m->cbParameterList->itemText(i));
        preselected = m->cbParameterList->currentIndex();
        if (choice < 0) {
            ClickLater(w, "btCancel");
            return;
        }
        Later(w, [m, choice] { m->cbParameterList->setCurrentIndex(choice); });
        ClickLater(w, "btOk");
    });
    RUN_WITH_DIALOGS(script, FWindow = NewWindow());
    QCOMPARE(headline, QString("Sprache wählen / Choose language"));
    QCOMPARE(text, QString("Wählen Sie Ihre gewünschte Sprache.\nChoose your preferred language."));
    QCOMPARE(label, QString("&Sprache/Language:"));
    QCOMPARE(items, (QStringList{"Deutsch", "English"}));
    QCOMPARE(preselected, 0);
    // Stored at once, not only at exit.
    QCOMPARE(FEnv->User().ReadString("Options", "Language", ""), stored);
    QCOMPARE(Find<QAction>(*FWindow, "acNewFile")->text(), caption);
    QCOMPARE(Find<QAction>(*FWindow, "acLanguageEnglish")->isChecked(), choice == 1);
    FWindow.reset();
    // A cancelled choice is offered again at the next start.
    TDialogScript again;
    if (choice < 0)
        again.Then(Press("btCancel"));
    RUN_WITH_DIALOGS(again, FWindow = NewWindow());
}

void TestTsMainFrame::languageSwitch() {
    // The shortcut of a command as its menu entry shows it.
    const auto shownShortcut = [this](const char* action) {
        return Find<QAction>(*FWindow, action)->shortcut().toString(QKeySequence::NativeText);
    };
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    QCOMPARE(shownShortcut("acNewFile"), QString("Strg+N"));
    QCOMPARE(Find<QTreeView>(w, "stKeys")->model()->headerData(0, Qt::Horizontal).toString(),
             QString("Bezeichnung"));
    Find<QAction>(w, "acLanguageEnglish")->trigger();
    QCOMPARE(TranslatorList.CurrentLanguage(), LanguageEnglish);
    QVERIFY(Find<QAction>(w, "acLanguageEnglish")->isChecked());
    QVERIFY(!Find<QAction>(w, "acLanguageGerman")->isChecked());
    QStringList titles;
    for (int c = 0; c < 6; ++c)
        titles.append(
            Find<QTreeView>(w, "stKeys")->model()->headerData(c, Qt::Horizontal).toString());
    QCOMPARE(titles, (QStringList{"Description", "Login/username", "Password", "URL", "Created",
                                  "Expires"}));
    QCOMPARE(Find<THeaderPanel>(w, "hpCategories")->Caption(), QString("Categories"));
    QCOMPARE(Find<THeaderPanel>(w, "hpInfo")->Caption(), QString("Remarks"));
    QCOMPARE(Find<QLabel>(w, "txPreviewLogin")->text(), QString("Login/username:"));
    QCOMPARE(w.StatusText(0), QString("0 Items"));
    QCOMPARE(shownShortcut("acNewFile"), QString("Ctrl+N"));
    QVERIFY(Find<QTextBrowser>(w, "hvKeys")->document()->toPlainText().contains("Recently used"));
    // The fixed texts of the start page stay German in both languages.
    QVERIFY(Find<QTextBrowser>(w, "hvKeys")->document()->toPlainText().contains("(leere Liste)"));
    FWindow.reset();
    QCOMPARE(FEnv->User().ReadString("Options", "Language", ""), QString("English"));
    FWindow = NewWindow();
    QCOMPARE(Find<QAction>(*FWindow, "acNewFile")->text(), QString("&New"));
    Find<QAction>(*FWindow, "acLanguageGerman")->trigger();
    QCOMPARE(Find<QAction>(*FWindow, "acNewFile")->text(), QString("&Neu"));
    QCOMPARE(shownShortcut("acSaveFile"), QString("Strg+S"));
    QCOMPARE(Find<QTreeView>(*FWindow, "stKeys")->model()->headerData(5, Qt::Horizontal).toString(),
             QString("Läuft ab"));
}

// The panels keep their widths of 100, 80, 110 and 50 pixels, and every text they show stays
// inside their frames: the most keys a file holds, either mode, and the countdown from any
// limit the settings dialog offers, in full where the panel holds it and in short where it does
// not, in either language. Only a text that fits in no form (a large font, a limit beyond the
// dialog's) widens its panel, and then just as far as it needs.
void TestTsMainFrame::statusPanelsFitTheirTexts_data() {
    QTest::addColumn<bool>("english");
    QTest::addColumn<int>("pointSize");
    QTest::addColumn<int>("minutes"); // the inactivity limit
    QTest::addColumn<bool>("widthsKept");
    for (const bool english : {false, true}) {
        const QByteArray language = english ? "English" : "German";
        for (const int minutes : {1, 2, 10, 60})
            QTest::newRow(language + ", " + QByteArray::number(minutes) + " min")
                << english << 0 << minutes << true;
        QTest::newRow(language + ", large font") << english << 16 << 60 << false;
    }
    QTest::newRow("the longest limit a settings file can hold") << false << 0 << 65535 << false;
}

void TestTsMainFrame::statusPanelsFitTheirTexts() {
    QFETCH(bool, english);
    QFETCH(int, pointSize);
    QFETCH(int, minutes);
    QFETCH(bool, widthsKept);
    FEnv->Program().WriteInteger("Security", "CloseInactiveFiles", minutes);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin"}});
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    TTestClock clock;
    w.Inactivity().SetClock(clock);
    if (english)
        Find<QAction>(w, "acLanguageEnglish")->trigger();
    if (pointSize > 0) {
        QFont font = w.font();
        font.setPointSize(pointSize);
        w.setFont(font);
    }
    OpenWithPassword(path, "geheim1");
    // The first count is the longest.
    w.Inactivity().TimerTick();
    const QString seconds = QString::number(qint64{minutes} * 60);
    const QString full =
        english ? "Timeout in " + seconds + " secs" : "Timeout in " + seconds + " Sek.";
    const QString shortForm = "Timeout " + seconds + " s";
    const QList<QStringList> texts = {
        {english ? "65535 Items" : "65535 Einträge", w.StatusText(0)},
        {english ? "Read only" : "Nur lesen", english ? "Changed" : "Geändert"},
        {w.StatusText(2)},
        {}};
    const int widths[] = {100, 80, 110, 50};
    for (int i = 0; i < 4; ++i) {
        auto* panel = Find<QStatusBar>(w, "sbStatus")
                          ->findChild<QLabel*>(QStringLiteral("sbStatusPanel%1").arg(i));
        const int frame = panel->width() - panel->contentsRect().width();
        if (i == 2) {
            const bool fullFits = panel->fontMetrics().horizontalAdvance(full) <= widths[i] - frame;
            QCOMPARE(w.StatusText(2), fullFits ? full : shortForm);
        }
        int longest = 0;
        for (const QString& text : texts.at(i)) {
            const int width = panel->fontMetrics().horizontalAdvance(text);
            QVERIFY2(panel->contentsRect().width() >= width,
                     qPrintable(QStringLiteral("panel %1 cuts \"%2\"").arg(i).arg(text)));
            longest = std::max(longest, width);
        }
        if (widthsKept || longest <= widths[i] - frame)
            QCOMPARE(panel->width(), widths[i]);
        else
            QCOMPARE(panel->width(), longest + frame);
    }
}

// A count the program puts into a sentence agrees with its words, in both languages: one key was,
// several were.
void TestTsMainFrame::countsAgreeWithTheirWords_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariantList>("args");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    const auto row = [](const char* name, const char* table, const char* key, QVariantList args,
                        const char* german, const char* english) {
        QTest::newRow(name) << QString::fromLatin1(table) << QString::fromLatin1(key) << args
                            << QString::fromUtf8(german) << QString::fromUtf8(english);
    };
    row("import, one of each", "TwMain", "MsgImportForeignDone2", {"1", "1"},
        "1 Schlüssel wurde übernommen, 1 Eintrag ausgelassen. Speichern Sie die Datei, um den "
        "Import zu behalten.",
        "1 key was imported, 1 entry left out. Save the file to keep the import.");
    row("import, none and several", "TwMain", "MsgImportForeignDone2", {"0", "3"},
        "0 Schlüssel wurden übernommen, 3 Einträge ausgelassen. Speichern Sie die Datei, um den "
        "Import zu behalten.",
        "0 keys were imported, 3 entries left out. Save the file to keep the import.");
    row("damage, the one key", "TwMain", "MsgDamagedKeys", {1, 1}, "1 von 1 Schlüssel",
        "1 of 1 key");
    row("damage, one of several keys", "TwMain", "MsgDamagedKeys", {1, 3}, "1 von 3 Schlüsseln",
        "1 of 3 keys");
    row("damage, the one category name", "TwMain", "MsgDamagedCategories", {1, 1},
        "1 von 1 Kategoriename", "1 of 1 category name");
    row("damage, category names", "TwMain", "MsgDamagedCategories", {2, 2},
        "2 von 2 Kategorienamen", "2 of 2 category names");
    row("damage, the one TAN list", "TwMain", "MsgDamagedTanLists", {1, 1}, "1 von 1 TAN-Liste",
        "1 of 1 TAN list");
    row("damage, TAN lists", "TwMain", "MsgDamagedTanLists", {0, 2}, "0 von 2 TAN-Listen",
        "0 of 2 TAN lists");
    row("damage, the one TAN", "TwMain", "MsgDamagedTans", {1, 1}, "1 von 1 TAN", "1 of 1 TAN");
    row("damage, TANs", "TwMain", "MsgDamagedTans", {4, 100}, "4 von 100 TANs", "4 of 100 TANs");
    row("one name cut", "TwCategories", "MsgNamesCut2", {40, 1},
        "Ein Kategoriename hat höchstens 40 Zeichen: 1 importierter Name wurde gekürzt. Prüfen "
        "Sie ihn vor dem Speichern.",
        "A category name has at most 40 characters: 1 imported name was shortened. Check it "
        "before you save.");
    row("names cut", "TwCategories", "MsgNamesCut2", {40, 2},
        "Ein Kategoriename hat höchstens 40 Zeichen: 2 importierte Namen wurden gekürzt. Prüfen "
        "Sie sie vor dem Speichern.",
        "A category name has at most 40 characters: 2 imported names were shortened. Check them "
        "before you save.");
    row("import preview, one of each", "TwImportPreview", "Summary", {1, 1, 1},
        "Die Datei enthält 1 Eintrag. 1 davon passt nicht in die Schlüsseldatei; wählen Sie für "
        "jeden, ob er mit gekürzten Feldern (die vollständigen Werte in den Anmerkungen) "
        "übernommen oder ausgelassen wird. 1 Eintrag aus dem Papierkorb wird nicht übernommen.",
        "The file holds 1 entry. 1 of them does not fit the key file; choose for each whether it "
        "comes in with shortened fields (the whole values kept in the remarks) or is left out. 1 "
        "entry of the recycle bin is left out.");
    row("import preview, several", "TwImportPreview", "Summary", {5, 2, 0},
        "Die Datei enthält 5 Einträge. 2 davon passen nicht in die Schlüsseldatei; wählen Sie für "
        "jeden, ob er mit gekürzten Feldern (die vollständigen Werte in den Anmerkungen) "
        "übernommen oder ausgelassen wird. 0 Einträge aus dem Papierkorb werden nicht übernommen.",
        "The file holds 5 entries. 2 of them do not fit the key file; choose for each whether it "
        "comes in with shortened fields (the whole values kept in the remarks) or is left out. 0 "
        "entries of the recycle bin are left out.");
    row("one decimal", "TtvLibrary", "MsgTooManyDecimals", {1},
        "Dieses Feld nimmt höchstens 1 Nachkommastelle auf. Geben Sie Beträge ohne "
        "Tausendertrennzeichen ein.",
        "This field takes at most 1 decimal. Type amounts without thousands separators.");
    row("two decimals", "TtvLibrary", "MsgTooManyDecimals", {2},
        "Dieses Feld nimmt höchstens 2 Nachkommastellen auf. Geben Sie Beträge ohne "
        "Tausendertrennzeichen ein.",
        "This field takes at most 2 decimals. Type amounts without thousands separators.");
}

void TestTsMainFrame::countsAgreeWithTheirWords() {
    QFETCH(QString, table);
    QFETCH(QString, key);
    QFETCH(QVariantList, args);
    QFETCH(QString, german);
    QFETCH(QString, english);
    const TtvStringTable strings = LoadStringTable(table);
    const int index = strings.IndexOfKey(key);
    QVERIFY2(index >= 0, qPrintable(table + " has no " + key));
    const TtvCodeString& text = strings.Strings.at(index);
    QCOMPARE(FormatString(text.Texts[LanguageGerman], args), german);
    QCOMPARE(FormatString(text.Texts[LanguageEnglish], args), english);
}

void TestTsMainFrame::settingsAreReadAndWritten() {
    TtvIniFile user = FEnv->User();
    user.WriteInteger("Options", "Top", -1);
    user.WriteInteger("Options", "Left", 40);
    user.WriteInteger("Options", "Width", 800);
    user.WriteInteger("Options", "Height", 500);
    user.WriteInteger("Options", "SortColumn", 3);
    for (int c = 0; c < 6; ++c)
        user.WriteInteger("Options", QStringLiteral("Column%1").arg(c), 50 + 10 * c);
    user.WriteInteger("Options", "CatWidth", 150);
    user.WriteBool("Options", "ShowCat", false);
    user.WriteInteger("Options", "InfoHeight", 80);
    user.WriteBool("Options", "ShowInfo", false);
    user.WriteInteger("Options", "MRUItems", 10);
    user.WriteString("Options", "Theme", "OfficeXP");
    QStringList files;
    for (int i = 1; i <= 10; ++i) {
        files.append(QStringLiteral("/daten/liste%1.tvl").arg(i));
        user.WriteString("History", QStringLiteral("File%1").arg(i), files.last());
    }
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    QCOMPARE(w.width(), 800);
    QCOMPARE(w.height(), 500);
    QCOMPARE(w.x(), 40);
    QCOMPARE(w.KeyList().SortColumn(), 3);
    QVERIFY(Find<QAction>(w, "acSortURL")->isChecked());
    QVERIFY(!Find<QAction>(w, "acSortDescription")->isChecked());
    for (int c = 0; c < 6; ++c)
        QCOMPARE(Find<QTreeView>(w, "stKeys")->header()->sectionSize(c), 50 + 10 * c);
    // A hidden category pane is folded into the header bar.
    QVERIFY(w.CategoryPaneFolded());
    QVERIFY(Find<TViewHeader>(w, "ohMain")->HasDropDown());
    QVERIFY(!w.CategoryPaneVisible());
    QVERIFY(!Find<QAction>(w, "acViewCategories")->isChecked());
    QVERIFY(Find<QWidget>(w, "spInfo")->isHidden());
    QVERIFY(!Find<QAction>(w, "acViewRemarks")->isChecked());
    QCOMPARE(w.Session().RecentFiles().Items(), files);
    QCOMPARE(w.Theme(), QString("OfficeXP"));

    w.move(60, 70);
    w.resize(700, 450);
    w.KeyList().SetSortColumn(1);
    Find<QTreeView>(w, "stKeys")->header()->resizeSection(2, 222);
    FWindow.reset();
    const TtvIniFile after = FEnv->User();
    QCOMPARE(after.ReadInteger("Options", "Left", -1), 60);
    QCOMPARE(after.ReadInteger("Options", "Top", -1), 70);
    QCOMPARE(after.ReadInteger("Options", "Width", -1), 700);
    QCOMPARE(after.ReadInteger("Options", "Height", -1), 450);
    QCOMPARE(after.ReadInteger("Options", "SortColumn", -1), 1);
    QCOMPARE(after.ReadInteger("Options", "Column2", -1), 222);
    QCOMPARE(after.ReadInteger("Options", "CatWidth", -1), 150);
    QCOMPARE(after.ReadBool("Options", "ShowCat", true), false);
    QCOMPARE(after.ReadInteger("Options", "InfoHeight", -1), 80);
    QCOMPARE(after.ReadBool("Options", "ShowInfo", true), false);
    QCOMPARE(after.ReadString("History", "File10", ""), files.last());
    QCOMPARE(after.ReadString("Options", "Language", ""), QString("Deutsch"));
}

void TestTsMainFrame::defaultsAndFirstExit() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    QCOMPARE(w.KeyList().SortColumn(), 0);
    QVERIFY(Find<QAction>(w, "acSortDescription")->isChecked());
    for (int c = 0; c < 6; ++c)
        QCOMPARE(Find<QTreeView>(w, "stKeys")->header()->sectionSize(c), 100);
    QVERIFY(!w.CategoryPaneFolded());
    QVERIFY(w.CategoryPaneVisible());
    QVERIFY(Find<QAction>(w, "acViewCategories")->isChecked());
    QVERIFY(!Find<QWidget>(w, "spInfo")->isHidden());
    QVERIFY(Find<QAction>(w, "acViewRemarks")->isChecked());
    QCOMPARE(w.Session().RecentFiles().Limit(), 4);
    QCOMPARE(w.Theme(), QString());
    QCOMPARE(w.DoubleClickAction(), 0);
    QCOMPARE(w.Inactivity().CloseInactiveFiles(), quint16(0));
    QVERIFY(!w.Session().BackupFiles());
    QVERIFY(!w.Session().NetworkLock());
    QVERIFY(!w.Inactivity().SaveInactiveFiles());
    QVERIFY(Find<QAction>(w, "acViewMenuBar")->isChecked());
    QVERIFY(Find<QAction>(w, "acViewIconBar")->isChecked());
    FWindow.reset();
    const TtvIniFile after = FEnv->User();
    QCOMPARE(after.ReadInteger("Options", "CatWidth", -1), 100);
    QCOMPARE(after.ReadInteger("Options", "InfoHeight", -1), 100);
    QCOMPARE(after.ReadBool("Options", "ShowCat", false), true);
    QCOMPARE(after.ReadBool("Options", "ShowInfo", false), true);
    QVERIFY(after.SectionExists("Toolbar_wMain"));
    // The options of the settings dialog are not written at exit.
    QVERIFY(!after.ValueExists("Options", "MRUItems"));
    QVERIFY(!after.ValueExists("Options", "Theme"));
}

void TestTsMainFrame::categoryPane() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    // Docked: the view command shows and hides it.
    Find<QAction>(w, "acViewCategories")->trigger();
    QVERIFY(Find<QWidget>(w, "spCategories")->isHidden());
    QVERIFY(!Find<QAction>(w, "acViewCategories")->isChecked());
    QVERIFY(!Find<TViewHeader>(w, "ohMain")->HasDropDown());
    Find<QAction>(w, "acViewCategories")->trigger();
    QVERIFY(!Find<QWidget>(w, "spCategories")->isHidden());
    QVERIFY(Find<QAction>(w, "acViewCategories")->isChecked());

    // Folded into the header bar with the pane's own button: it stays out of the way.
    Find<THeaderPanel>(w, "hpCategories")->Button()->click();
    QCoreApplication::processEvents();
    QVERIFY(w.CategoryPaneFolded());
    QVERIFY(Find<TViewHeader>(w, "ohMain")->HasDropDown());
    QVERIFY(!Find<TViewHeader>(w, "ohMain")->DropDownButton()->isChecked());
    QVERIFY(!w.CategoryPaneVisible());
    QVERIFY(Find<QWidget>(w, "spCategories")->isHidden());
    QVERIFY(!Find<QAction>(w, "acViewCategories")->isChecked());
    QCOMPARE(Find<QSplitter>(w, "spMain")->count(), 1);
    // Now the view command only drops it down and folds it back.
    Find<QAction>(w, "acViewCategories")->trigger();
    QVERIFY(w.CategoryPaneVisible());
    QVERIFY(!Find<QWidget>(w, "spCategories")->isHidden());
    QVERIFY(Find<QAction>(w, "acViewCategories")->isChecked());
    Find<QAction>(w, "acViewCategories")->trigger();
    QVERIFY(!w.CategoryPaneVisible());
    QVERIFY(!Find<QAction>(w, "acViewCategories")->isChecked());
    QVERIFY(Find<TViewHeader>(w, "ohMain")->HasDropDown());
    w.ShowCategoryPane(true);
    QVERIFY(w.CategoryPaneVisible());
    QVERIFY(Find<QAction>(w, "acViewCategories")->isChecked());
    // Choosing a node closes the drop-down.
    TDialogScript create;
    create.Then(EnterNewPassword("geheim1"));
    RUN_WITH_DIALOGS(create, w.Session().NewFile());
    w.Categories().ShowCategory(-1);
    QVERIFY(!w.CategoryPaneVisible());
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->currentIndex(), 1);
    w.ShowCategoryPane(true);

    // Docked again: the pane's visibility follows the header bar, which no longer carries it.
    Find<THeaderPanel>(w, "hpCategories")->Button()->click();
    QVERIFY(!w.CategoryPaneFolded());
    QVERIFY(!Find<TViewHeader>(w, "ohMain")->HasDropDown());
    QCOMPARE(Find<QSplitter>(w, "spMain")->widget(0), Find<QWidget>(w, "spCategories"));
    QVERIFY(!w.CategoryPaneVisible());
    QVERIFY(!Find<QAction>(w, "acViewCategories")->isChecked());
    Find<QAction>(w, "acViewCategories")->trigger();
    QVERIFY(w.CategoryPaneVisible());
    QVERIFY(!Find<QWidget>(w, "spCategories")->isHidden());
}

void TestTsMainFrame::remarksPaneAndToolbars() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    Find<QAction>(w, "acViewRemarks")->trigger();
    QVERIFY(Find<QWidget>(w, "spInfo")->isHidden());
    QVERIFY(!Find<QAction>(w, "acViewRemarks")->isChecked());
    Find<QAction>(w, "acViewRemarks")->trigger();
    QVERIFY(!Find<QWidget>(w, "spInfo")->isHidden());
    Find<THeaderPanel>(w, "hpInfo")->Button()->click();
    QVERIFY(Find<QWidget>(w, "spInfo")->isHidden());
    QVERIFY(!Find<QAction>(w, "acViewRemarks")->isChecked());

    Find<QAction>(w, "acViewMenuBar")->trigger();
    QVERIFY(Find<QToolBar>(w, "tbMainMenu")->isHidden());
    QVERIFY(!Find<QAction>(w, "acViewMenuBar")->isChecked());
    Find<QAction>(w, "acViewMenuBar")->trigger();
    QVERIFY(!Find<QToolBar>(w, "tbMainMenu")->isHidden());
    QVERIFY(Find<QAction>(w, "acViewMenuBar")->isChecked());
    // Hiding a toolbar by other means clears the mark too.
    Find<QToolBar>(w, "tbStandard")->hide();
    QVERIFY(!Find<QAction>(w, "acViewIconBar")->isChecked());
    // The shortcuts work while the menu bar is hidden.
    Find<QAction>(w, "acViewMenuBar")->trigger();
    QTest::keyClick(&w, Qt::Key_M, Qt::ControlModifier);
    QVERIFY(!Find<QToolBar>(w, "tbMainMenu")->isHidden());
}

void TestTsMainFrame::toolbarStateKept() {
    FWindow = NewWindow();
    FWindow->addToolBar(Qt::LeftToolBarArea, Find<QToolBar>(*FWindow, "tbStandard"));
    Find<QToolBar>(*FWindow, "tbMainMenu")->hide();
    FWindow.reset();
    FWindow = NewWindow();
    QCOMPARE(FWindow->toolBarArea(Find<QToolBar>(*FWindow, "tbStandard")), Qt::LeftToolBarArea);
    QVERIFY(Find<QToolBar>(*FWindow, "tbMainMenu")->isHidden());
    QVERIFY(!Find<QAction>(*FWindow, "acViewMenuBar")->isChecked());
    QVERIFY(Find<QAction>(*FWindow, "acViewIconBar")->isChecked());
}

void TestTsMainFrame::themes_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("styled");
    QTest::newRow("Default") << "Default" << true << false;
    QTest::newRow("Stripes") << "Stripes" << true << true;
    QTest::newRow("OfficeXP") << "OfficeXP" << true << true;
    QTest::newRow("empty name") << "" << false << false;
    QTest::newRow("unknown") << "Aqua" << false << false;
    QTest::newRow("other case") << "stripes" << false << false;
}

void TestTsMainFrame::themes() {
    QFETCH(QString, name);
    QFETCH(bool, exists);
    QFETCH(bool, styled);
    FEnv->User().WriteString("Options", "Theme", name);
    FWindow = NewWindow();
    QCOMPARE(FWindow->Theme(), exists ? name : QString());
    QCOMPARE(!FWindow->styleSheet().isEmpty(), styled);
    QCOMPARE(TwMain::ThemeNames(), (QStringList{"Default", "Stripes", "OfficeXP"}));
    // A name that names no theme changes nothing.
    FWindow->SetTheme("Stripes");
    const QString sheet = FWindow->styleSheet();
    QVERIFY(!FWindow->SetTheme("Luna"));
    QCOMPARE(FWindow->styleSheet(), sheet);
    QCOMPARE(FWindow->Theme(), QString("Stripes"));
}

void TestTsMainFrame::themesDrawTheOpenButtonWhole() {
    // With a recent file the Open button carries its drop-down part beside the icon. Each look
    // draws the icon and the arrow whole: as many dark pixels as the platform's look, not a
    // frame laid over the icon.
    FEnv->User().WriteString("History", "File1", FEnv->Path("a.tvl"));
    const auto darkPixels = [this](const QString& theme) {
        FEnv->User().WriteString("Options", "Theme", theme);
        FWindow = NewWindow();
        FWindow->show();
        auto* open = Find<QToolButton>(*FWindow, "btOpenFile");
        if (open->popupMode() != QToolButton::MenuButtonPopup)
            return -1;
        const QImage image = open->grab().toImage();
        int dark = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                dark += qGray(image.pixel(x, y)) < 96;
        return dark;
    };
    const int platform = darkPixels("Default");
    QVERIFY(platform > 0);
    for (const QString theme : {"Stripes", "OfficeXP"}) {
        const int drawn = darkPixels(theme);
        QVERIFY2(drawn >= platform * 9 / 10 && drawn <= platform * 11 / 10,
                 qPrintable(QStringLiteral("%1: %2 dark pixels, the platform's look %3")
                                .arg(theme)
                                .arg(drawn)
                                .arg(platform)));
    }
}

void TestTsMainFrame::recentFileList_data() {
    QTest::addColumn<int>("limit");
    QTest::addColumn<QStringList>("added");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("newest first") << 4 << QStringList{"/a", "/b", "/c"}
                                  << QStringList{"/c", "/b", "/a"};
    QTest::newRow("no path twice") << 4 << QStringList{"/a", "/b", "/a"} << QStringList{"/a", "/b"};
    QTest::newRow("same path written differently")
        << 4 << QStringList{"/x/a", "/x/./a", "/x//a"} << QStringList{"/x/a"};
    QTest::newRow("beyond the limit drops off")
        << 2 << QStringList{"/a", "/b", "/c"} << QStringList{"/c", "/b"};
    QTest::newRow("limit 0 keeps nothing") << 0 << QStringList{"/a"} << QStringList{};
    QTest::newRow("limit above 10 is 10")
        << 12 << QStringList{"/1", "/2", "/3", "/4", "/5", "/6", "/7", "/8", "/9", "/10", "/11"}
        << QStringList{"/11", "/10", "/9", "/8", "/7", "/6", "/5", "/4", "/3", "/2"};
}

void TestTsMainFrame::recentFileList() {
    QFETCH(int, limit);
    QFETCH(QStringList, added);
    QFETCH(QStringList, listed);
    TMRUList list;
    list.SetLimit(limit);
    for (const QString& path : added)
        list.Add(path);
    QCOMPARE(list.Items(), listed);
    // Kept and read back through a settings file.
    TtvIniFile ini(FEnv->Path("mru.ini"));
    list.SaveToIni(ini, "History");
    TMRUList back;
    back.SetLimit(limit);
    back.LoadFromIni(ini, "History");
    QCOMPARE(back.Items(), listed);
    // A smaller limit cuts the oldest.
    back.SetLimit(1);
    QCOMPARE(back.Items(), listed.mid(0, 1));
}

void TestTsMainFrame::errorReport_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QString>("headline");
    QTest::newRow("German") << 0 << "Folgender Fehler ist aufgetreten";
    QTest::newRow("English") << 1 << "An error occured";
}

namespace {

// Raises error when it receives a user event.
class TThrower : public QObject {
public:
    std::function<void()> Raise;
    int Handled = 0;

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) {
            ++Handled;
            Raise();
            return true;
        }
        return QObject::event(e);
    }
};

} // namespace

void TestTsMainFrame::errorReport() {
    QFETCH(int, language);
    QFETCH(QString, headline);
    TranslatorList.SwitchLanguage(language);
    QCOMPARE(TSecretsApplication::ExceptionKind(
                 ts::EFileError(ts::EFileError::TOperation::Write, "/x", 28)),
             QString("EFileError"));
    QCOMPARE(TSecretsApplication::ExceptionKind(
                 ts::EKeyFileRejected(ts::EKeyFileRejected::TReason::NotAKeyFile, 0)),
             QString("EKeyFileRejected"));
    QCOMPARE(TSecretsApplication::ExceptionKind(std::runtime_error("x")), QString("runtime_error"));
    QCOMPARE(TSecretsApplication::ExceptionKind(std::bad_alloc()), QString("EOutOfMemory"));

    // An error that reaches the event dispatch is shown, and the program goes on.
    TThrower thrower;
    thrower.Raise = [] {
        throw ts::ELimitExceeded(ts::ELimitExceeded::TLimit::Secrets, "too many keys");
    };
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(Press("btOk", &seen));
    script.Start();
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_VERIFY(script.Done());
    QTRY_VERIFY(!QApplication::activeModalWidget());
    script.Stop();
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.first().Headline, headline);
    QCOMPARE(seen.first().Text, QString("ELimitExceeded\n\ntoo many keys"));
    QCOMPARE(seen.first().Kind, mkError);
    thrower.Raise = [] {};
    QCoreApplication::postEvent(&thrower, new QEvent(QEvent::User));
    QTRY_COMPARE(thrower.Handled, 2);
}

void TestTsMainFrame::headerKey_data() {
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QString>("inSettings");
    QTest::addColumn<bool>("usable");
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QString>("source");
    QTest::newRow("default") << QByteArray() << "" << true << QByteArray("Tolvar7") << "";
    QTest::newRow("environment") << QByteArray("Abcdefg") << "" << true << QByteArray("Abcdefg")
                                 << "";
    QTest::newRow("settings file")
        << QByteArray() << "Zyxwvut" << true << QByteArray("Zyxwvut") << "";
    QTest::newRow("environment first")
        << QByteArray("Abcdefg") << "Zyxwvut" << true << QByteArray("Abcdefg") << "";
    QTest::newRow("Windows-1252 letters") << QByteArray() << QString::fromUtf8("Schlüß€") << true
                                          << QByteArray("Schl\xfc\xdf\x80") << "";
    QTest::newRow("too short") << QByteArray("kurz") << "" << false << QByteArray("Tolvar7")
                               << "TOLVAR_HEADER_KEY";
    QTest::newRow("not representable") << QByteArray() << QString::fromUtf8("Schlüs✓") << false
                                       << QByteArray("Tolvar7") << "settings";
}

void TestTsMainFrame::headerKey() {
    QFETCH(QByteArray, environment);
    QFETCH(QString, inSettings);
    QFETCH(bool, usable);
    QFETCH(QByteArray, key);
    QFETCH(QString, source);
    ts::SetHeaderKey(ts::kDefaultHeaderKey);
    if (environment.isEmpty())
        qunsetenv("TOLVAR_HEADER_KEY");
    else
        qputenv("TOLVAR_HEADER_KEY", environment);
    if (!inSettings.isEmpty())
        FEnv->Program().WriteString("Security", "HeaderKey", inSettings);
    QString from;
    QCOMPARE(ApplyHeaderKey(&from), usable);
    QCOMPARE(QByteArray::fromStdString(ts::HeaderKey()), key);
    if (source == "settings")
        QCOMPARE(from, ProgramSettingsFileName());
    else
        QCOMPARE(from, source);
    qunsetenv("TOLVAR_HEADER_KEY");
    ts::SetHeaderKey(ts::kDefaultHeaderKey);
}

void TestTsMainFrame::commandLineArguments() {
    // The process's own argument memory, as the program entry gets it.
    char program[] = "tolvarsecrets";
    char file[] = "/daten/keys.tvl";
    char password[] = "Geheim-42";
    char extra[] = "more";
    char* argv[] = {program, file, password, extra, nullptr};
    TArgumentCopy copy(4, argv);
    QCOMPARE(QByteArray(file), QByteArray("/daten/keys.tvl"));
    QCOMPARE(QByteArray(password, sizeof password), QByteArray(sizeof password, '\0'));
    QCOMPARE(QByteArray(extra, sizeof extra), QByteArray(sizeof extra, '\0'));
    QCOMPARE(copy.Argc(), 4);
    QCOMPARE(QByteArray(copy.Argv()[2]), QByteArray("Geheim-42"));

    const TCommandLine line =
        TakeCommandLine(copy.Argc(), copy.Argv(), [] { return std::string(); });
    QCOMPARE(line.FileName, QString("/daten/keys.tvl"));
    QVERIFY(line.HasPassword);
    QCOMPARE(line.Password, QString("Geheim-42"));
    QCOMPARE(QByteArray(copy.Argv()[2]), QByteArray());

    // "-" takes the password from standard input.
    char dash[] = "-";
    char* fromInput[] = {program, file, dash, nullptr};
    int reads = 0;
    const TCommandLine piped = TakeCommandLine(3, fromInput, [&reads] {
        ++reads;
        return std::string("Sch\xc3\xbcssel");
    });
    QCOMPARE(reads, 1);
    QCOMPARE(piped.Password, QString::fromUtf8("Schüssel"));

    char* fileOnly[] = {program, file, nullptr};
    const TCommandLine one = TakeCommandLine(2, fileOnly, [&reads] {
        ++reads;
        return std::string();
    });
    QVERIFY(!one.HasPassword);
    QCOMPARE(reads, 1);
    char* none[] = {program, nullptr};
    QVERIFY(TakeCommandLine(1, none, [] { return std::string(); }).FileName.isEmpty());
}

void TestTsMainFrame::processListHidesPassword_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("input");
    QTest::newRow("password argument") << QStringList{"Sentinel-Wort-42"} << QByteArray();
    QTest::newRow("password from standard input")
        << QStringList{"-"} << QByteArray("Sentinel-Wort-42\n");
}

void TestTsMainFrame::processListHidesPassword() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, input);
    const QString path = FEnv->Path("keys.tvl");
    WriteKeyFile(path, "Sentinel-Wort-42", {{"A", "", ""}});
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    environment.insert("XDG_CONFIG_HOME", qEnvironmentVariable("XDG_CONFIG_HOME"));
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(TS_PROGRAM), QStringList{path} + arguments);
    QVERIFY(program.waitForStarted());
    if (!input.isEmpty()) {
        program.write(input);
        program.closeWriteChannel();
    }
    // What every user of the machine sees in the process list while the program runs.
    const QString cmdline = QStringLiteral("/proc/%1/cmdline").arg(program.processId());
    QByteArray seen;
    for (int i = 0; i < 40 && program.state() == QProcess::Running; ++i) {
        QTest::qWait(100);
        seen = FileBytes(cmdline);
    }
    QVERIFY(program.state() == QProcess::Running);
    program.kill();
    program.waitForFinished();
    QVERIFY2(seen.contains(path.toLocal8Bit()), seen.constData());
    QVERIFY2(!seen.contains("Sentinel"), seen.constData());
}

void TestTsMainFrame::clipboardWipedOnClose() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}});
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    TDialogScript open;
    open.Then(EnterPassword("geheim1"));
    RUN_WITH_DIALOGS(open, QVERIFY(w.Session().OpenFile(path)));
    w.Categories().ShowCategory(-1);
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(0, 0));
    QCOMPARE(Find<QLineEdit>(w, "edPreviewPassword")->text(), QString("pin-4711"));
    Find<QAction>(w, "acCopyPassword")->trigger();
    QClipboard* clipboard = QGuiApplication::clipboard();
    QCOMPARE(clipboard->text(), QString("pin-4711"));
    QCOMPARE(clipboard->mimeData()->data("x-kde-passwordManagerHint"), QByteArray("secret"));
    w.Session().CloseFile();
    QCOMPARE(clipboard->text(), QString("---GEHEIM---"));
    // Text another program put there stays.
    TDialogScript again;
    again.Then(EnterPassword("geheim1"));
    RUN_WITH_DIALOGS(again, QVERIFY(w.Session().OpenFile(path)));
    w.Categories().ShowCategory(-1);
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(0, 0));
    Find<QAction>(w, "acCopyUser")->trigger();
    QCOMPARE(clipboard->text(), QString("ich"));
    clipboard->setText("fremd");
    w.Session().CloseFile();
    QCOMPARE(clipboard->text(), QString("fremd"));
}

TS_MAIN_TEST_MAIN(TestTsMainFrame)
#include "test_ts_main_frame.moc"
