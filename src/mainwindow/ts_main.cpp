// Creation and destruction of the main window, the settings it keeps, the language, the view
// toggles and the themes.
#include "ts_main.h"
#include "ts_main_app.h"
#include "ts_main_categories.h"
#include "ts_main_filewatch.h"
#include "ts_main_keylist.h"
#include "ts_main_pages.h"
#include "ts_main_preview.h"
#include "ts_main_quick.h"
#include "ts_main_search.h"
#include "ts_main_widgets.h"

#include "tl_about.h"
#include "tl_ctrls.h"
#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_settings.h"
#include "ts_class.h"

#include <QAction>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusTipEvent>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

TwMain* wMain = nullptr;

namespace {

constexpr int KeyColumnCount = 6;

// The three looks of the toolbars and menus. "Default" leaves the platform's look alone. A
// styled tool button leaves its drop-down part to the platform's look, which then draws a
// frame over the button's icon: both looks style that part as well.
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
QToolBar QToolButton[popupMode="1"] { padding-right: 12px; }
QToolBar QToolButton::menu-button { border: 1px solid transparent; width: 11px;
    border-top-right-radius: 2px; border-bottom-right-radius: 2px; }
QToolBar QToolButton::menu-button:hover { border-color: #7a96c0;
    background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ffffff, stop:1 #c9daf0); }
QToolBar QToolButton::menu-button:pressed { background: #b4c8e6; }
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
QToolBar QToolButton[popupMode="1"] { padding-right: 12px; }
QToolBar QToolButton::menu-button { border: 1px solid transparent; width: 11px; }
QToolBar QToolButton::menu-button:hover { background: #c1d2ee; border-color: #316ac5; }
QToolBar QToolButton::menu-button:pressed { background: #98b5e2; border-color: #316ac5; }
)";

} // namespace

TwMain::TwMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("wMain"));
    wMain = this;
    // Errors of the commands, also those the dialogs catch in their slots, are reported here.
    SetExceptionHandler(&TSecretsApplication::OnException);
    FSession = std::make_unique<TKeyFileSession>(
        static_cast<TSessionPrompts&>(*this),
        [this](const QString& key) { return FTranslator->GetString(key); });
    FClipboard = new TSecretClipboard(this);
    // What the user copies from a secret's field by hand is marked and wiped like the
    // program's own copies.
    TtvSecretEdit::SetSecretClipboard(
        FClipboard, [clipboard = FClipboard](const QString& secret) { clipboard->Copy(secret); });
    FInactivity = new TInactivityGuard(this);
    FShortcuts = new TPasteShortcuts(this);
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
    FTranslator = new TtvTranslator(this, QStringLiteral("TwMain"));
    FTranslator->Loaded();
    ConnectAreas();
    ConnectFileWatch();
    centralWidget()->installEventFilter(this);
    qApp->installEventFilter(this);
    FormCreate();
}

TwMain::~TwMain() {
    qApp->removeEventFilter(this);
    FQuickSearch.reset();
    FormDestroy();
    // The panes read the session's document: they go before it.
    delete takeCentralWidget();
    if (wMain == this)
        wMain = nullptr;
}

void TwMain::FormCreate() {
    // 1. Empty fields; the header bar names the program.
    FPreview->Clear();
    ohMain->SetCaption(piTolvarSecrets->ProjectName());
    FileNameChanged(QString());
    UpdateActions();
    // 2.
    FProgramSettings = std::make_unique<TIniFile>(ProgramSettingsFileName());
    FUserSettings = std::make_unique<TtvIniFile>(true);
    const TIniFile& user = *FUserSettings;
    // 3.
    if (ReadSetting(user, Setting::Language).isEmpty())
        ChooseFirstLanguage();
    FLanguageChosen = !ReadSetting(user, Setting::Language).isEmpty();
    // 4. Each of the four applies on its own; -1 keeps the system's choice.
    const int top = ReadSetting(user, Setting::Top);
    const int left = ReadSetting(user, Setting::Left);
    const int width = ReadSetting(user, Setting::Width);
    const int height = ReadSetting(user, Setting::Height);
    if (left >= 0 || top >= 0)
        move(left >= 0 ? left : x(), top >= 0 ? top : y());
    if (width >= 0 || height >= 0)
        resize(width >= 0 ? width : this->width(), height >= 0 ? height : this->height());
    // 5.
    FKeyList->SetSortColumn(ReadSetting(user, Setting::SortColumn));
    for (int column = 0; column < KeyColumnCount; ++column)
        FKeyList->View()->header()->resizeSection(column,
                                                  ReadSetting(user, Setting::Column, column));
    // 6.
    FCategoryWidth = std::max(30, ReadSetting(user, Setting::CatWidth));
    spMain->setSizes({FCategoryWidth, std::max(30, this->width() - FCategoryWidth)});
    const bool showCategories = ReadSetting(user, Setting::ShowCat);
    ShowCategoryPane(showCategories);
    if (!showCategories) {
        SetCategoryPaneFolded(true);
        ShowCategoryPane(false);
    }
    // 7.
    FInfoHeight = std::max(30, ReadSetting(user, Setting::InfoHeight));
    spKeyList->setSizes({std::max(30, this->height() - FInfoHeight), FInfoHeight});
    ShowRemarksPane(ReadSetting(user, Setting::ShowInfo));
    // 8.
    TMRUList& recent = FSession->RecentFiles();
    recent.SetLimit(ReadSetting(user, Setting::MRUItems));
    recent.LoadFromIni(user, Setting::RecentFile.SectionName());
    // 9.
    LoadToolbarState();
    Action("acViewMenuBar")->setChecked(!tbMainMenu->isHidden());
    Action("acViewIconBar")->setChecked(!tbStandard->isHidden());
    // 10.
    if (ReadSetting(user, Setting::RegisterFiles))
        RegisterFileType(0);
    // 11. No language stored means the first one.
    SetLanguage(TtvTranslatorList::LanguageIndexOf(ReadSetting(user, Setting::Language)));
    // 12. An unknown name changes nothing.
    SetTheme(ReadSetting(user, Setting::Theme));
    // 13.
    ApplyOptions();
    FInactivity->RestartInactivity();
    ShowStartPage();
    nbInfoArea->setCurrentIndex(0);
    FClipboard->SetRestoreToken(ReadSetting(user, Setting::RemoteDesktopToken));
    RegisterShortcuts();
    // On Wayland this asks the desktop, without waiting, what it offers; the settings dialog
    // then knows, and the shortcuts register again once the answer came.
    FShortcuts->Mechanism();
}

void TwMain::ChooseFirstLanguage() {
    int index = 0;
    if (InputChoiceDlg(FTranslator->GetString(QStringLiteral("MsgChooseLanguage1")),
                       FTranslator->GetString(QStringLiteral("MsgChooseLanguage2")),
                       FTranslator->GetString(QStringLiteral("MsgChooseLanguage3")),
                       FTranslator->LanguageNames(), index)) {
        const QStringList names = FTranslator->LanguageNames();
        if (index >= 0 && index < names.size())
            WriteSetting(*FUserSettings, Setting::Language, names.at(index));
    }
}

void TwMain::FormDestroy() {
    if (FDestroyed)
        return;
    FDestroyed = true;
    RunGuarded([this] {
        const QRect frame = isMaximized() || isMinimized() ? normalGeometry() : geometry();
        const QPoint corner = isMaximized() || isMinimized() ? frame.topLeft() : pos();
        TIniFile& user = *FUserSettings;
        WriteSetting(user, Setting::Top, corner.y());
        WriteSetting(user, Setting::Left, corner.x());
        WriteSetting(user, Setting::Width, frame.width());
        WriteSetting(user, Setting::Height, frame.height());
        WriteSetting(user, Setting::SortColumn, FKeyList->SortColumn());
        for (int column = 0; column < KeyColumnCount; ++column)
            WriteSetting(user, Setting::Column, FKeyList->View()->header()->sectionSize(column),
                         column);
        WriteSetting(user, Setting::ShowCat, CategoryPaneVisible());
        WriteSetting(user, Setting::CatWidth, FCategoryWidth);
        WriteSetting(user, Setting::InfoHeight, FInfoHeight);
        WriteSetting(user, Setting::ShowInfo, !spInfo->isHidden());
        FSession->RecentFiles().SaveToIni(user, Setting::RecentFile.SectionName());
        SaveToolbarState();
        if (FLanguageChosen)
            WriteSetting(user, Setting::Language, TranslatorList.CurrentLanguageName());
    });
    FSession->ReleaseLock();
    RunGuarded([this] { FClipboard->WipeClipboard(); });
    RunGuarded([this] { UnregisterShortcuts(); });
    FUserSettings.reset();
    FProgramSettings.reset();
}

void TwMain::LoadToolbarState() {
    const QString state = ReadSetting(*FUserSettings, Setting::ToolbarState);
    if (!state.isEmpty())
        restoreState(QByteArray::fromBase64(state.toLatin1()));
}

void TwMain::SaveToolbarState() {
    WriteSetting(*FUserSettings, Setting::ToolbarState,
                 QString::fromLatin1(saveState().toBase64()));
}

void TwMain::ApplyOptions() {
    FDoubleClickAction = ReadSetting(*FUserSettings, Setting::DoubleClickAction);
    const TIniFile& program = *FProgramSettings;
    FSession->SetOptions(ReadSetting(program, Setting::BackupFiles),
                         ReadSetting(program, Setting::NetworkLock));
    FSession->SetProtectNewFiles(ReadSetting(program, Setting::ProtectNewFiles));
    FInactivity->SetSaveInactiveFiles(ReadSetting(program, Setting::SaveInactiveFiles));
    FClipboard->SetClearSeconds(std::max(ReadSetting(program, Setting::ClearClipboard), 0));
    FInactivity->SetLimit(static_cast<quint16>(
        std::clamp(ReadSetting(program, Setting::CloseInactiveFiles), 0, 0xFFFF)));
    // The countdown panel is as wide as the countdown from this limit needs.
    FitStatusPanels();
}

void TwMain::SetLanguage(int index) {
    TranslatorList.SwitchLanguage(index);
    Action("acLanguageGerman")->setChecked(index == 0);
    Action("acLanguageEnglish")->setChecked(index == 1);
    QStringList titles;
    for (const char* key : {"HdrKeyDescription", "HdrKeyLogin", "HdrKeyPassword", "HdrKeyURL",
                            "HdrKeyCreation", "HdrKeyExpiration"})
        titles.append(FTranslator->GetString(QString::fromLatin1(key)));
    FKeyList->SetKeyColumnTitles(titles);
    if (FQuickSearch)
        FQuickSearch->SetColumnTitles(titles);
    RetextViews();
    UpdateStatusBar();
    FitStatusPanels();
    ShowStartPage();
    // The desktop lists its shortcuts under our texts; X11 shows none.
    if (ShortcutMechanism() == ts::TShortcutMechanism::Portal)
        RegisterShortcuts();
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
    Action("acViewCategories")->setChecked(show);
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
        // Folding puts the pane away; the header bar's button drops it down when wanted.
        ohMain->DropDownButton()->setChecked(false);
        FCategoryDropped = false;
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
    Action("acViewCategories")->setChecked(CategoryPaneVisible());
}

void TwMain::ShowRemarksPane(bool show) {
    spInfo->setVisible(show);
    if (show && FInfoHeight > 0) {
        const int total = std::max(spKeyList->height(), FInfoHeight + 30);
        spKeyList->setSizes({total - FInfoHeight, FInfoHeight});
    }
    Action("acViewRemarks")->setChecked(show);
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

void TwMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // The panels took the new font before the window hears of it.
    if (event->type() == QEvent::FontChange && FTranslator)
        FitStatusPanels();
}

bool TwMain::event(QEvent* event) {
    if (event->type() == QEvent::StatusTip) {
        FStatusMessage->ShowHint(static_cast<QStatusTipEvent*>(event)->tip());
        return true;
    }
    return QMainWindow::event(event);
}

void TwMain::closeEvent(QCloseEvent* event) {
    // A request to close reaches the window while it derives a key for an open or a save:
    // the window stays until that is done and may be closed then.
    if (FSession->Busy()) {
        event->ignore();
        return;
    }
    bool mayClose = false;
    RunGuarded([this, &mayClose] { mayClose = FSession->QuerySaveChanges(); });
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
        FInactivity->RestartInactivity();
    return QMainWindow::eventFilter(watched, event);
}
