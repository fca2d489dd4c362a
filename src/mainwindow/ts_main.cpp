// Creation and destruction of the main window, the settings it keeps, the language, the view
// toggles and the themes.
#include "ts_main.h"
#include "ts_main_app.h"
#include "ts_main_widgets.h"

#include "tl_about.h"
#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "ts_class.h"
#include "ts_filelock.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

TwMain* wMain = nullptr;

namespace {

const QString Options = QStringLiteral("Options");
const QString History = QStringLiteral("History");
const QString ToolbarSection = QStringLiteral("Toolbar_wMain");
constexpr int KeyColumnCount = 6;

// The three looks of the toolbars and menus. "Default" leaves the platform's look alone.
const char* const StripesSheet = R"(
QToolBar {
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfbfb, stop:0.5 #ececec,
                                stop:0.51 #e2e2e2, stop:1 #d6d6d6);
    border: none; border-bottom: 1px solid #b5b5b5; spacing: 1px; padding: 1px;
}
QToolBar::handle { width: 5px; margin: 3px 1px;
    border-left: 1px dotted #8c8c8c; border-right: 1px dotted #8c8c8c; }
QToolBar::separator { width: 1px; margin: 3px 4px; background: #a8a8a8; }
QMenuBar { background: transparent; }
QMenuBar::item { padding: 2px 7px; background: transparent; }
QMenuBar::item:selected { background: #3a6ea5; color: white; }
QMenu { background: white; border: 1px solid #8c8c8c; }
QMenu::item { padding: 3px 28px 3px 30px; }
QMenu::item:selected { background: #3a6ea5; color: white; }
QMenu::item:disabled { color: #9a9a9a; }
QMenu::separator { height: 1px; background: #c8c8c8; margin: 2px 6px 2px 28px; }
QMenu::icon { padding-left: 6px; }
QToolBar QToolButton { border: 1px solid transparent; border-radius: 2px; padding: 2px; }
QToolBar QToolButton:hover { border-color: #7a96c0;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #c9daf0); }
QToolBar QToolButton:pressed, QToolBar QToolButton:checked { background: #b4c8e6; }
)";

const char* const OfficeXPSheet = R"(
QToolBar { background: #efede6; border: none; border-bottom: 1px solid #c5c2b8; spacing: 1px;
    padding: 1px; }
QToolBar::handle { width: 4px; margin: 4px 2px;
    background: qlineargradient(x1:0, y1:0, x2:1, y2:0, stop:0 #a0a0a0, stop:0.5 #a0a0a0,
                                stop:0.51 #efede6, stop:1 #efede6); }
QToolBar::separator { width: 1px; margin: 3px 4px; background: #c5c2b8; }
QMenuBar { background: transparent; }
QMenuBar::item { padding: 2px 7px; border: 1px solid transparent; background: transparent; }
QMenuBar::item:selected { background: #c1d2ee; border-color: #316ac5; }
QMenu { background: #fcfcf9; border: 1px solid #8a867a; }
QMenu::item { padding: 3px 28px 3px 30px; border: 1px solid transparent; }
QMenu::item:selected { background: #c1d2ee; border-color: #316ac5; color: black; }
QMenu::item:disabled { color: #a7a69f; }
QMenu::separator { height: 1px; background: #c5c2b8; margin: 2px 4px 2px 30px; }
QMenu::icon { padding-left: 6px; }
QToolBar QToolButton { border: 1px solid transparent; padding: 2px; }
QToolBar QToolButton:hover { background: #c1d2ee; border-color: #316ac5; }
QToolBar QToolButton:pressed, QToolBar QToolButton:checked { background: #98b5e2;
    border-color: #316ac5; }
)";

} // namespace

TwMain::TwMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("wMain"));
    wMain = this;
    LastActivity = std::make_unique<QElapsedTimer>();
    LastActivity->start();
    mruFileList = std::make_unique<TMRUList>();
    LocksAreLocalOnly = [](const std::string& path) {
        return ts::TSharedFileLock::LocksAreLocalOnly(path);
    };
    resize(860, 600);
    piTolvarSecrets = new TTvProjectInfo(this);
    piTolvarSecrets->setObjectName(QStringLiteral("piTolvarSecrets"));
    piTolvarSecrets->SetProjectName(QStringLiteral("tolvarSecrets"));
    piTolvarSecrets->SetVersionMajor(TS_VERSION_MAJOR);
    piTolvarSecrets->SetVersionMinor(TS_VERSION_MINOR);
    piTolvarSecrets->SetVersionBuild(TS_VERSION_PATCH);
    piTolvarSecrets->Loaded();
    CreateActions();
    CreateControls();
    CreateMenus();
    CreateToolbars();
    CreateStatusBar();
    CreateCategoryModel();
    CreateKeyModel();
    CreateTanModel();
    ConnectActions();
    connect(mruFileList.get(), &TMRUList::Changed, this, [this] { RebuildRecentFileMenus(); });
    Translator = new TtvTranslator(this, QStringLiteral("TwMain"));
    Translator->Loaded();
    centralWidget()->installEventFilter(this);
    qApp->installEventFilter(this);
    FormCreate();
    FCreated = true;
}

TwMain::~TwMain() {
    qApp->removeEventFilter(this);
    FormDestroy();
    if (wMain == this)
        wMain = nullptr;
}

void TwMain::FormCreate() {
    // 1. Empty fields; the header bar names the program.
    LastCopied.clear();
    edInfo->clear();
    edPreviewLogin->clear();
    edPreviewPassword->clear();
    edPreviewURL->clear();
    ohMain->SetCaption(piTolvarSecrets->ProjectName());
    SetFileName(QString());
    // 2.
    FRememberedCategory = -1;
    LockHandle = -1;
    // 3.
    Document = std::make_unique<ts::TSecretList>();
    Document->OnChange = [this](ts::TSecretList&) { DocumentChanged(); };
    UpdateActions();
    // 4.
    ProgramSettings = std::make_unique<TIniFile>(ProgramSettingsFileName());
    UserSettings = std::make_unique<TtvIniFile>(true);
    // 5.
    if (UserSettings->ReadString(Options, QStringLiteral("Language"), QString()).isEmpty())
        ChooseFirstLanguage();
    FLanguageChosen =
        !UserSettings->ReadString(Options, QStringLiteral("Language"), QString()).isEmpty();
    // 6. Each of the four applies on its own; -1 keeps the system's choice.
    const int top = UserSettings->ReadInteger(Options, QStringLiteral("Top"), -1);
    const int left = UserSettings->ReadInteger(Options, QStringLiteral("Left"), -1);
    const int width = UserSettings->ReadInteger(Options, QStringLiteral("Width"), -1);
    const int height = UserSettings->ReadInteger(Options, QStringLiteral("Height"), -1);
    if (left >= 0 || top >= 0)
        move(left >= 0 ? left : x(), top >= 0 ? top : y());
    if (width >= 0 || height >= 0)
        resize(width >= 0 ? width : this->width(), height >= 0 ? height : this->height());
    // 7.
    FSortColumn = -2; // so that the stored column always applies
    SetSortColumn(UserSettings->ReadInteger(Options, QStringLiteral("SortColumn"), 0));
    for (int column = 0; column < KeyColumnCount; ++column)
        stKeys->header()->resizeSection(
            column,
            UserSettings->ReadInteger(Options, QStringLiteral("Column%1").arg(column), 100));
    // 8.
    FCategoryWidth =
        std::max(30, UserSettings->ReadInteger(Options, QStringLiteral("CatWidth"), 100));
    spMain->setSizes({FCategoryWidth, std::max(30, this->width() - FCategoryWidth)});
    const bool showCategories = UserSettings->ReadBool(Options, QStringLiteral("ShowCat"), true);
    ShowCategoryPane(showCategories);
    if (!showCategories) {
        SetCategoryPaneFolded(true);
        ShowCategoryPane(false);
    }
    // 9.
    FInfoHeight =
        std::max(30, UserSettings->ReadInteger(Options, QStringLiteral("InfoHeight"), 100));
    spKeyList->setSizes({std::max(30, this->height() - FInfoHeight), FInfoHeight});
    ShowRemarksPane(UserSettings->ReadBool(Options, QStringLiteral("ShowInfo"), true));
    // 10.
    mruFileList->SetLimit(UserSettings->ReadInteger(Options, QStringLiteral("MRUItems"), 4));
    mruFileList->LoadFromIni(*UserSettings, History);
    // 11.
    LoadToolbarState();
    acViewMenuBar->setChecked(!tbMainMenu->isHidden());
    acViewIconBar->setChecked(!tbStandard->isHidden());
    // 12.
    if (UserSettings->ReadBool(Options, QStringLiteral("RegisterFiles"), false))
        RegisterFileType(0);
    // 13.
    SetLanguage(TtvTranslatorList::LanguageIndexOf(
        UserSettings->ReadString(Options, QStringLiteral("Language"), QStringLiteral("Deutsch"))));
    // 14. An unknown name changes nothing.
    SetTheme(UserSettings->ReadString(Options, QStringLiteral("Theme"), QString()));
    // 15.
    ApplyOptions();
    RestartInactivity();
    ShowStartPage();
    nbInfoArea->setCurrentIndex(0);
    FRememberedCategory = -1;
    LoginHotKeyId = 0;
    PasswordHotKeyId = 0;
    RegisterShortcuts();
}

void TwMain::ChooseFirstLanguage() {
    int index = 0;
    if (InputChoiceDlg(Translator->GetString(QStringLiteral("MsgChooseLanguage1")),
                       Translator->GetString(QStringLiteral("MsgChooseLanguage2")),
                       Translator->GetString(QStringLiteral("MsgChooseLanguage3")),
                       Translator->LanguageNames(), index)) {
        const QStringList names = Translator->LanguageNames();
        if (index >= 0 && index < names.size())
            UserSettings->WriteString(Options, QStringLiteral("Language"), names.at(index));
    }
}

void TwMain::FormDestroy() {
    if (FDestroyed)
        return;
    FDestroyed = true;
    RunGuarded([this] {
        const QRect frame = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        const QPoint corner = isMaximized() || isMinimized() ? frame.topLeft() : pos();
        UserSettings->WriteInteger(Options, QStringLiteral("Top"), corner.y());
        UserSettings->WriteInteger(Options, QStringLiteral("Left"), corner.x());
        UserSettings->WriteInteger(Options, QStringLiteral("Width"), frame.width());
        UserSettings->WriteInteger(Options, QStringLiteral("Height"), frame.height());
        UserSettings->WriteInteger(Options, QStringLiteral("SortColumn"), SortColumn());
        for (int column = 0; column < KeyColumnCount; ++column)
            UserSettings->WriteInteger(Options, QStringLiteral("Column%1").arg(column),
                                       stKeys->header()->sectionSize(column));
        UserSettings->WriteBool(Options, QStringLiteral("ShowCat"), CategoryPaneVisible());
        UserSettings->WriteInteger(Options, QStringLiteral("CatWidth"), FCategoryWidth);
        UserSettings->WriteInteger(Options, QStringLiteral("InfoHeight"), FInfoHeight);
        UserSettings->WriteBool(Options, QStringLiteral("ShowInfo"), !spInfo->isHidden());
        mruFileList->SaveToIni(*UserSettings, History);
        SaveToolbarState();
        if (FLanguageChosen)
            UserSettings->WriteString(Options, QStringLiteral("Language"),
                                      TranslatorList.CurrentLanguageName());
    });
    ts::TSharedFileLock::Release(LockHandle);
    RunGuarded([this] { WipeClipboard(); });
    RunGuarded([this] { UnregisterShortcuts(); });
    if (Document)
        Document->OnChange = nullptr;
    Document.reset();
    UserSettings.reset();
    ProgramSettings.reset();
}

void TwMain::LoadToolbarState() {
    const QString state = UserSettings->ReadString(ToolbarSection, QStringLiteral("State"), {});
    if (!state.isEmpty())
        restoreState(QByteArray::fromBase64(state.toLatin1()));
}

void TwMain::SaveToolbarState() {
    UserSettings->WriteString(ToolbarSection, QStringLiteral("State"),
                              QString::fromLatin1(saveState().toBase64()));
}

void TwMain::ApplyOptions() {
    DoubleClickAction = UserSettings->ReadInteger(Options, QStringLiteral("DoubleClickAction"), 0);
    const QString security = QStringLiteral("Security");
    CloseInactiveFiles = static_cast<quint16>(
        std::clamp(ProgramSettings->ReadInteger(security, QStringLiteral("CloseInactiveFiles"), 0),
                   0, 0xFFFF));
    SaveInactiveFiles =
        ProgramSettings->ReadBool(security, QStringLiteral("SaveInactiveFiles"), false);
    BackupFiles = ProgramSettings->ReadBool(Options, QStringLiteral("BackupFiles"), false);
    NetworkLock = ProgramSettings->ReadBool(Options, QStringLiteral("NetworkLock"), false);
    if (CloseInactiveFiles != 0) {
        tiTimer->start();
    } else {
        tiTimer->stop();
        SetStatusText(2, QString());
    }
}

void TwMain::SetLanguage(int index) {
    TranslatorList.SwitchLanguage(index);
    acLanguageGerman->setChecked(index == 0);
    acLanguageEnglish->setChecked(index == 1);
    QStringList titles;
    for (const char* key : {"HdrKeyDescription", "HdrKeyLogin", "HdrKeyPassword", "HdrKeyURL",
                            "HdrKeyCreation", "HdrKeyExpiration"})
        titles.append(Translator->GetString(QString::fromLatin1(key)));
    SetKeyColumnTitles(titles);
    RetextViews();
    UpdateStatusBar();
    ShowStartPage();
}

bool TwMain::CategoryPaneVisible() const {
    return FCategoryFolded ? FCategoryDropped : !spCategories->isHidden();
}

void TwMain::ShowCategoryPane(bool show) {
    if (FCategoryFolded) {
        ohMain->DropDownButton()->setChecked(show);
        return;
    }
    spCategories->setVisible(show);
    acViewCategories->setChecked(show);
}

void TwMain::SetCategoryPaneFolded(bool folded) {
    if (folded == FCategoryFolded)
        return;
    if (folded) {
        FCategoryFolded = true;
        // Out of the splitter: the pane now floats over the info area when dropped down.
        spCategories->hide();
        spCategories->setParent(centralWidget());
        // Over the info area the pane needs an edge of its own.
        spCategories->setAttribute(Qt::WA_StyledBackground);
        spCategories->setStyleSheet(
            QStringLiteral("#spCategories { border: 1px solid palette(dark); border-top: none; }"));
        hpCategories->Button()->setIcon(MainIcon(QStringLiteral("DockPane")));
        ohMain->SetHasDropDown(true);
        ohMain->DropDownButton()->setChecked(true);
        FCategoryDropped = true;
        PlaceDroppedCategoryPane();
    } else {
        FCategoryFolded = false;
        FCategoryDropped = false;
        ohMain->SetHasDropDown(false);
        spCategories->hide();
        spCategories->setStyleSheet(QString());
        spMain->insertWidget(0, spCategories);
        spMain->setStretchFactor(0, 0);
        spMain->setStretchFactor(1, 1);
        spMain->setSizes({FCategoryWidth, std::max(30, spMain->width() - FCategoryWidth)});
        hpCategories->Button()->setIcon(MainIcon(QStringLiteral("FoldPane")));
    }
    // The pane shows exactly while the header bar carries it.
    acViewCategories->setChecked(CategoryPaneVisible());
}

void TwMain::ShowRemarksPane(bool show) {
    spInfo->setVisible(show);
    if (show && FInfoHeight > 0) {
        const int total = std::max(spKeyList->height(), FInfoHeight + 30);
        spKeyList->setSizes({total - FInfoHeight, FInfoHeight});
    }
    acViewRemarks->setChecked(show);
}

QStringList TwMain::ThemeNames() {
    return {QStringLiteral("Default"), QStringLiteral("Stripes"), QStringLiteral("OfficeXP")};
}

bool TwMain::SetTheme(const QString& name) {
    if (!ThemeNames().contains(name))
        return false;
    FTheme = name;
    QString sheet;
    if (name == u"Stripes")
        sheet = QString::fromLatin1(StripesSheet);
    else if (name == u"OfficeXP")
        sheet = QString::fromLatin1(OfficeXPSheet);
    setStyleSheet(sheet);
    return true;
}

void TwMain::closeEvent(QCloseEvent* event) {
    bool mayClose = false;
    RunGuarded([this, &mayClose] { mayClose = QuerySaveChanges(); });
    if (mayClose)
        event->accept();
    else
        event->ignore();
}

void TwMain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (!FSizesSettled) {
        // Until the window shows, the splitters have no width to share out.
        spMain->setSizes({FCategoryWidth, std::max(30, spMain->width() - FCategoryWidth)});
        spKeyList->setSizes({std::max(30, spKeyList->height() - FInfoHeight), FInfoHeight});
        FSizesSettled = isVisible();
    }
    PlaceDroppedCategoryPane();
}

bool TwMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == centralWidget() && event->type() == QEvent::Resize)
        PlaceDroppedCategoryPane();
    // Every key pressed in a window of the program counts as activity.
    if (event->type() == QEvent::KeyPress)
        RestartInactivity();
    return QMainWindow::eventFilter(watched, event);
}

void TwMain::ShowHomepage() {
    OpenUrl(WebUrl(piTolvarSecrets->SupportHomepage()));
}

void TwMain::ShowInfo() {
    piTolvarSecrets->ShowAbout();
}
