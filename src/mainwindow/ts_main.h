// The main window: the frame with its panes, actions, menus and toolbars, the settings it keeps,
// and the life of the one open key file.
//
// The window owns one document for the whole run; opening reloads it and closing clears it.
// Every command is an action of the window (objectName = the action's name), enabled or
// disabled in one pass by UpdateActions. The areas of the window live in their own files:
//   ts_main.cpp           creation, destruction, settings, language, view toggles, themes
//   ts_main_frame.cpp     building the controls, actions, menus and toolbars
//   ts_main_document.cpp  open, new, save, close, import, export, master password, read-only
//   ts_main_tree.cpp      the category tree
//   ts_main_keys.cpp      the key list
//   ts_main_tans.cpp      the TAN list view
//   ts_main_pages.cpp     the HTML pages
//   ts_main_quick.cpp     status bar, inactivity countdown, clipboard, shortcuts
#pragma once

#include "ts_main_models.h"

#include <QKeySequence>
#include <QMainWindow>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace ts {
class TSecretList;
}

class QAction;
class QActionGroup;
class QCloseEvent;
class QElapsedTimer;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QModelIndex;
class QPlainTextEdit;
class QResizeEvent;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QStatusBar;
class QTextBrowser;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeView;
class QUrl;
class TIniFile;
class TMRUList;
class TTvProjectInfo;
class THeaderPanel;
class TtvIniFile;
class TtvTranslator;
class TViewHeader;

class TwMain : public QMainWindow {
    Q_OBJECT
public:
    // Creates the window in the order the start-up needs: document, settings files, the
    // first-start language choice, layout, language, theme, options, start page.
    explicit TwMain(QWidget* parent = nullptr);
    // Writes the layout, the recent files, the toolbars and the language back; wipes the
    // program's clipboard text and unregisters the shortcuts.
    ~TwMain() override;

    // ---- Start-up, layout and view ------------------------------------------------------
    // Copies the options of both settings files into the fields below; starts or stops the
    // inactivity timer.
    void ApplyOptions();
    // 0 German, 1 English: re-texts every window, the key-list columns and the start page.
    void SetLanguage(int index);
    void ShowCategoryPane(bool show);
    void ShowRemarksPane(bool show);
    // Folds the category pane into the header bar (a drop-down there) or docks it again.
    void SetCategoryPaneFolded(bool folded);
    bool CategoryPaneFolded() const { return FCategoryFolded; }
    // True when the pane shows: docked and visible, or dropped down from the header bar.
    bool CategoryPaneVisible() const;
    // "Default", "Stripes" or "OfficeXP"; false (and nothing changes) for any other name.
    bool SetTheme(const QString& name);
    QString Theme() const { return FTheme; }
    static QStringList ThemeNames();
    // The arguments after the program name: the key file, then the master password.
    void OpenCommandLine(const QString& fileName, const QString* password);

    // ---- The document ---------------------------------------------------------------------
    // True when a document is open afterwards. Password: the master password given on the
    // command line (nullptr: ask).
    bool OpenFile(const QString& path, const QString* password = nullptr);
    bool OpenFileWithDialog();
    void OpenRecentFile(const QString& path);
    // False when the user cancelled (or a save failed); true when it is fine to go on.
    bool QuerySaveChanges();
    void CloseFile();
    void NewFile();
    bool SaveFile();
    // Proposal: a file name to offer in the dialog.
    bool SaveFileAs(const QString& proposal = QString());
    // Keeps a copy of path as path with the extension ".bak" when backups are on. The key
    // file itself stays in place until the save that follows has replaced it.
    void MakeBackup(const QString& path);
    void ImportFile();
    void ExportFile();
    void ChangeMasterPassword();
    void SetReadOnlyMode(bool value);
    void SetFileName(const QString& path);
    bool IsFileOpen() const;
    void UpdateActions();
    void DocumentChanged();
    void ClearMRUList();

    // ---- Category tree ----------------------------------------------------------------------
    void BuildCategoryTree();
    // The kind of the current node (TNodeKind), nkNone without one.
    int CurrentNodeKind() const;
    // The number of the current node when it is a TAN list, else -1.
    int CurrentTanListIndex() const;
    void ShowCategory(int number);
    void ShowTanList(int index);
    void ViewKeysRoot();
    void ViewTanRoot();
    // The category commands: new (asks for the name), in-place rename, delete (asks).
    void NewCategory();
    void EditCategoryName();
    void DeleteCategory();

    // ---- Key list ---------------------------------------------------------------------------
    // -1 all keys, 0 unfiled, n the n-th category.
    void FillKeyList(int number);
    int SelectedKeyIndex() const;
    // -1 none, 0..5 the column; values outside are clamped.
    void SetSortColumn(int column);
    int SortColumn() const { return FSortColumn; }
    // The key commands: new and edit open the key dialog; delete asks nothing.
    void NewKey();
    void EditKey();
    void DeleteKey();

    // ---- TAN list view ----------------------------------------------------------------------
    void FillTanList(int index);
    int SelectedTanIndex() const;

    // ---- HTML pages ---------------------------------------------------------------------------
    void ShowStartPage();
    void LoadPage(const QString& name);

    // ---- Quick access and safety --------------------------------------------------------------
    void RestartInactivity();
    void UpdateStatusBar();
    void WipeClipboard();
    void RegisterShortcuts();
    void UnregisterShortcuts();
    void GotoURL();
    void RegisterFileType(int iconIndex);
    // The text of status bar panel 0..3.
    QString StatusText(int panel) const;

    // ---- State --------------------------------------------------------------------------------
    std::unique_ptr<ts::TSecretList> Document;
    QString FileName;
    bool ReadOnlyMode = false;
    int LockHandle = -1;
    std::unique_ptr<TtvIniFile> UserSettings;
    std::unique_ptr<TIniFile> ProgramSettings;
    int DoubleClickAction = 0;
    quint16 CloseInactiveFiles = 0;
    bool SaveInactiveFiles = false;
    bool BackupFiles = false;
    bool NetworkLock = false;
    std::unique_ptr<QElapsedTimer> LastActivity;
    QString LastCopied;
    quint16 LoginHotKeyId = 0;
    quint16 PasswordHotKeyId = 0;
    std::unique_ptr<TMRUList> mruFileList;

    // Whether the mount of a path keeps file locks on this machine only (replaceable in tests).
    std::function<bool(const std::string&)> LocksAreLocalOnly;

    // ---- Controls (named as their objectNames) --------------------------------------------------
    TtvTranslator* Translator = nullptr;
    TTvProjectInfo* piTolvarSecrets = nullptr;
    QToolBar* tbMainMenu = nullptr;
    QMenuBar* mbMainMenu = nullptr;
    QToolBar* tbStandard = nullptr;
    TViewHeader* ohMain = nullptr;
    QSplitter* spMain = nullptr;
    QWidget* spCategories = nullptr;
    THeaderPanel* hpCategories = nullptr;
    QTreeView* stCategories = nullptr;
    QWidget* spInfoArea = nullptr;
    QStackedWidget* nbInfoArea = nullptr;
    QTextBrowser* hvKeys = nullptr;
    QSplitter* spKeyList = nullptr;
    QTreeView* stKeys = nullptr;
    QWidget* spInfo = nullptr;
    THeaderPanel* hpInfo = nullptr;
    QLabel* txPreviewLogin = nullptr;
    QLabel* txPreviewPassword = nullptr;
    QLabel* txPreviewURL = nullptr;
    QLineEdit* edPreviewLogin = nullptr;
    QLineEdit* edPreviewPassword = nullptr;
    QLineEdit* edPreviewURL = nullptr;
    QPlainTextEdit* edInfo = nullptr;
    QTreeView* stTanList = nullptr;
    QStatusBar* sbStatus = nullptr;
    QTimer* tiTimer = nullptr;

    QMenu* miFile = nullptr;
    QMenu* miKey = nullptr;
    QMenu* miSort = nullptr;
    QMenu* miCategory = nullptr;
    QMenu* miTanList = nullptr;
    QMenu* miView = nullptr;
    QMenu* miLanguage = nullptr;
    QMenu* miToolbars = nullptr;
    QMenu* miHelp = nullptr;
    QMenu* pmItem = nullptr;
    QMenu* pmCategories = nullptr;
    QMenu* pmTans = nullptr;
    QMenu* pmRecentFiles = nullptr;

    QAction* acNewFile = nullptr;
    QAction* acOpenFile = nullptr;
    QAction* acSaveFile = nullptr;
    QAction* acSaveFileAs = nullptr;
    QAction* acCloseFile = nullptr;
    QAction* acExportFile = nullptr;
    QAction* acImportFile = nullptr;
    QAction* acMasterpassword = nullptr;
    QAction* acExitApplication = nullptr;
    QAction* acNewKey = nullptr;
    QAction* acEditKey = nullptr;
    QAction* acDeleteKey = nullptr;
    QAction* acPrintKey = nullptr;
    QAction* acCopyUser = nullptr;
    QAction* acCopyPassword = nullptr;
    QAction* acGoto = nullptr;
    QAction* acSortDescription = nullptr;
    QAction* acSortLogin = nullptr;
    QAction* acSortPassword = nullptr;
    QAction* acSortURL = nullptr;
    QAction* acSortCreation = nullptr;
    QAction* acSortExpiration = nullptr;
    QAction* acNewCategory = nullptr;
    QAction* acEditCategory = nullptr;
    QAction* acDeleteCategory = nullptr;
    QAction* acEditCategories = nullptr;
    QAction* acNewTanList = nullptr;
    QAction* acEditTanList = nullptr;
    QAction* acDeleteTanList = nullptr;
    QAction* acGetNextTan = nullptr;
    QAction* acNewTan = nullptr;
    QAction* acEditTan = nullptr;
    QAction* acDeleteTan = nullptr;
    QAction* acAppendTans = nullptr;
    QAction* acViewKeys = nullptr;
    QAction* acViewTanlists = nullptr;
    QAction* acViewCategories = nullptr;
    QAction* acViewRemarks = nullptr;
    QAction* acReadOnly = nullptr;
    QAction* acLanguageGerman = nullptr;
    QAction* acLanguageEnglish = nullptr;
    QAction* acViewMenuBar = nullptr;
    QAction* acViewIconBar = nullptr;
    QAction* acSettings = nullptr;
    QAction* miHomepage = nullptr;
    QAction* miInfo = nullptr;

    // Every action above, in table order (for UpdateActions and the tests).
    QList<QAction*> Actions() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Creation (ts_main_frame.cpp).
    void CreateControls();
    void CreateActions();
    void CreateMenus();
    void CreateToolbars();
    void CreateStatusBar();
    void ConnectActions();
    QAction* NewAction(const char* name, const QKeySequence& shortcut = {});
    // Runs a command; an error it raises goes to the application's error report.
    void Guarded(const std::function<void()>& command);
    void RebuildRecentFileMenus();
    void PlaceDroppedCategoryPane();

    void FormCreate();
    void FormDestroy();
    void ChooseFirstLanguage();
    void LoadToolbarState();
    void SaveToolbarState();

    // Document helpers (ts_main_document.cpp).
    void TakeLock(const QString& path);
    void ReleaseLock();
    void WarnIfLocksAreLocal(const QString& path);
    void ReportRejectedFile(const std::exception& rejection, const QString& path, bool import);
    bool EncodePassword(const QString& password, std::string& bytes);
    bool FileIsReadOnly(const QString& path) const;
    void WriteDocument(const QString& path);

    // View helpers of the areas.
    void CreateCategoryModel();
    void CreateKeyModel();
    void CreateTanModel();
    void ClearCategoryTree();
    void ClearKeyList();
    void ClearTanList();
    void CategoryNodeChanged();
    void KeyRowChanged();
    void SetViewCaption(const QString& caption);
    void LinkClicked(const QUrl& url);
    void TimerTick();
    void SetStatusText(int panel, const QString& text);
    void SetKeyColumnTitles(const QStringList& titles);
    // Category tree and key list helpers (ts_main_tree.cpp, ts_main_keys.cpp).
    void RenameNode(TCategoryNodeData node, const QString& text);
    void AssignDroppedKeys(int number);
    bool CategoryKeyPressed(int key);
    bool KeyListKeyPressed(int key, Qt::KeyboardModifiers modifiers);
    void KeyListDoubleClicked();
    int NeighbourKey(int row, int deletedIndex) const;
    void FocusKey(int keyIndex);
    void RetextViews();
    void CopyToClipboard(bool password);
    void ShowHomepage();
    void ShowInfo();

    TCategoryModel* FCategoryModel = nullptr;
    TKeyListModel* FKeyModel = nullptr;
    QStandardItemModel* FTanModel = nullptr;
    QList<QLabel*> FStatusPanels;
    QToolButton* FOpenButton = nullptr;
    QList<QAction*> FRecentFileActions;
    QAction* FRecentFilesEnd = nullptr;

    bool FCategoryFolded = false;
    bool FCategoryDropped = false;
    int FCategoryWidth = 100;
    int FInfoHeight = 100;
    int FSortColumn = 0;
    int FShownCategory = -1;
    // Set while rows of the key list are taken out: the focus passes over them unseen.
    bool FKeysUpdating = false;
    int FRememberedCategory = -1;
    QString FTheme;
    bool FCreated = false;
    // The stored pane sizes are applied again until the window has its real size.
    bool FSizesSettled = false;
    // False while the first-start choice was cancelled and the user switched no language: then
    // nothing is stored at exit, so that the choice is offered again.
    bool FLanguageChosen = true;
    bool FDestroyed = false;
    // Paths whose local-only locks were already pointed out in this run.
    QSet<QString> FLocalLockWarned;
};

// The one instance while it lives.
extern TwMain* wMain;
