// The main window as a frame: layout, menus, toolbars, the status bar, the action table, the
// settings read at start and written at exit, and the wiring between the areas.
//
// Each area is its own class and knows nothing of the others (header, implementation):
//   TKeyFileSession    ts_main_session.h, ts_main_document.cpp  the open key file, no widgets
//   TCategoryPane      ts_main_categories.h, ts_main_tree.cpp   the category tree
//   TKeyListPane       ts_main_keylist.h, ts_main_keys.cpp      the key list
//   TTanListPane       ts_main_tans.h, ts_main_tans.cpp         the TAN list view
//   TInfoPages         ts_main_pages.h, ts_main_pages.cpp       the HTML pages, action:// links
//   TPreviewPanel      ts_main_preview.h, ts_main_preview.cpp   the preview and the remarks
//   TSecretClipboard   ts_main_quick.h, ts_main_quick.cpp       copies of secrets, the wipe
//   TPasteShortcuts    ts_main_quick.h, ts_main_quick.cpp       the system-wide paste shortcuts
//   TInactivityGuard   ts_main_quick.h, ts_main_quick.cpp       the idle countdown
//   TwQuickSearch      ts_main_search.h, ts_main_search.cpp     the search window of --search
// The frame itself: ts_main.cpp (start, exit, settings, view), ts_main_frame.cpp (controls,
// menus, toolbars), ts_main_actions.cpp (the action table), ts_main_wiring.cpp (what follows
// from what an area reports, the real dialogs behind the session's prompts), ts_main_outside.cpp
// (the commands that another start of the program and the desktop's shortcuts send).
// Every command is an action of the window (objectName = the action's name), described by one
// row of the action table; UpdateActions enables them all in one pass.
#pragma once

#include "ts_globalshortcuts.h"
#include "ts_main_session.h"

#include <QMainWindow>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QCloseEvent;
class QLabel;
class QMenu;
class QMenuBar;
class QResizeEvent;
class QSplitter;
class QStackedWidget;
class QStatusBar;
class QToolBar;
class QToolButton;
class QWidget;
class TCategoryPane;
class TFileWatch;
class TInactivityGuard;
class TInfoPages;
class TIniFile;
class TKeyListPane;
class TPasteShortcuts;
class TPreviewPanel;
class TSecretClipboard;
class TStatusMessage;
class TTanListPane;
class TTvProjectInfo;
class THeaderPanel;
class TtvIniFile;
class TtvTranslator;
class TViewHeader;
class TwQuickSearch;
struct TCategoryNodeData;

class TwMain : public QMainWindow, private TSessionPrompts {
    Q_OBJECT
public:
    // Creates the window in the order the start-up needs: document, settings files, the
    // first-start language choice, layout, language, theme, options, start page.
    explicit TwMain(QWidget* parent = nullptr);
    // Writes the layout, the recent files, the toolbars and the language back; wipes the
    // program's clipboard text and unregisters the shortcuts.
    ~TwMain() override;

    // ---- The areas ----------------------------------------------------------------------
    TKeyFileSession& Session() { return *FSession; }
    TCategoryPane& Categories() { return *FCategories; }
    TKeyListPane& KeyList() { return *FKeyList; }
    TTanListPane& TanList() { return *FTanList; }
    TInfoPages& Pages() { return *FPages; }
    TPreviewPanel& Preview() { return *FPreview; }
    TSecretClipboard& Clipboard() { return *FClipboard; }
    ts::TShortcutMechanism ShortcutMechanism() const;
    TInactivityGuard& Inactivity() { return *FInactivity; }
    TFileWatch& FileWatch() { return *FFileWatch; }
    TtvTranslator& Translator() const { return *FTranslator; }

    // ---- Start-up, layout and view ------------------------------------------------------
    // Reads the options of both settings files and hands them to the areas.
    void ApplyOptions();
    // What a double click on a key does: 0 edit, 1 and 3 nothing, 2 go to its web address.
    int DoubleClickAction() const { return FDoubleClickAction; }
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

    // ---- Commands -------------------------------------------------------------------------
    // Every action of the table, in table order.
    QList<QAction*> Actions() const;
    void UpdateActions();
    void UpdateStatusBar();
    // The text of status bar panel 0..3.
    QString StatusText(int panel) const;
    // What the message area beside the panels shows: a note or a menu hint.
    QString StatusMessage() const;
    // The overview page that fits the current tree node.
    void ShowStartPage();
    void RegisterShortcuts();
    void UnregisterShortcuts();
    void RegisterFileType(int iconIndex);

    // ---- Commands from outside: another start of the program, the desktop's shortcuts ------
    // Why such a command did nothing. Busy: a dialog waits for an answer; Pasting: a paste
    // of ours still waits for its target; OwnWindow: a window of this program has the focus,
    // where a paste or typing would land.
    enum class TRefusal { None, NoFile, NoKey, Busy, ReadOnly, Pasting, OwnWindow };
    // The text that tells the user why, in the current language.
    QString RefusalText(TRefusal refusal) const;
    // Brings the window to the front, out of the task bar if need be.
    void RaiseWindow();
    // A key file named by another start: the file that is open only brings the window to the
    // front, another one opens with the usual questions (the master password is asked here),
    // from the event loop once this returned.
    TRefusal OpenFromOutside(const QString& path);
    // The login or the password of the current key on the clipboard, as acCopyUser and
    // acCopyPassword put it there.
    TRefusal CopyFromOutside(bool password);
    // As the system-wide shortcuts do: copies, then pastes into the program in front.
    // Clipboard().PasteFinished tells how that went.
    TRefusal PasteFromOutside(bool password);
    // The search window over every key of the open file.
    TRefusal ShowQuickSearch();

protected:
    void changeEvent(QEvent* event) override;
    // Menu and toolbar hints go to the message area, not over the status panels.
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What enables an action; see UpdateActions.
    enum class TEnabled {
        Always,
        Open,
        Writable,
        Modified,
        Category,
        KeyInCategory,
        Key,
        TanList,
        Tan,
        HasTanLists,
    };
    // One command: its name (also the key of its caption and hint in the string table), its
    // shortcut, whether it is a check box, when it is enabled and what it runs.
    struct TActionRow {
        const char* Name;
        QKeyCombination Shortcut;
        bool Checkable;
        TEnabled Enabled;
        std::function<void()> Run;
    };
    struct TAction {
        QAction* Action;
        TEnabled Enabled;
    };

    // TSessionPrompts: the real dialogs.
    int ShowMessage(const QString& headline, const QString& text, TMessageKind kind,
                    TMessageButtons buttons) override;
    bool CheckPassword(const QString& headline, const QString& text,
                       const QString& expected) override;
    bool TryPassword(const QString& headline, const QString& text, const QString& refusal,
                     const std::function<bool(const QString&)>& accept) override;
    bool NewPassword(const QString& headline, const QString& text, QString& password,
                     int minLength) override;
    bool ChangePassword(const QString& headline, const QString& text, const QString& current,
                        QString& password, int minLength) override;
    bool ChooseFile(TFileChoice& choice) override;
    bool ChooseImportFormat(interop::TFormat& format) override;
    bool PreviewImport(const interop::TForeignFile& file, const interop::TFitReport& report,
                       std::vector<interop::TFitChoice>& choices) override;
    int ShowChoice(const QString& headline, const QString& text,
                   const QStringList& captions) override;
    void RunBusy(const std::function<void()>& work) override;

    // Creation (ts_main_frame.cpp, ts_main_actions.cpp).
    std::vector<TActionRow> ActionTable();
    void TanCommand(void (TTanListPane::*command)(int));
    void CreateActions();
    void CreateControls();
    void CreateMenus();
    void CreateToolbars();
    void CreateStatusBar();
    void ConnectAreas();
    QAction* Action(const char* name) const;
    // Runs an action as the user would: only while it is enabled.
    void Trigger(const char* name);
    void RebuildRecentFileMenus();
    void PlaceDroppedCategoryPane();

    void FormCreate();
    void FormDestroy();
    void ChooseFirstLanguage();
    void LoadToolbarState();
    void SaveToolbarState();

    // Wiring (ts_main_wiring.cpp).
    void DocumentChanged();
    void FileNameChanged(const QString& path);
    void DocumentOpened();
    void DocumentCreated();
    void DocumentClosing();
    void DocumentClosed();
    void ReadOnlyChanged(bool readOnly);
    void CategoryNodeChanged(const TCategoryNodeData& node);
    void CategoryKeyPressed(int key, const TCategoryNodeData& node);
    void KeyListKeyPressed(int key);
    void KeyListDoubleClicked();
    void KeysDropped(int number);
    void LinkCommand(const QString& command, int number);
    void SetViewCaption(const QString& caption);
    void SetStatusText(int panel, const QString& text);
    QString EntriesText(int count) const;
    // The countdown in full ("Timeout in 600 Sek.") or, where the panel cannot hold that, in
    // short ("Timeout 600 s").
    QString CountdownText(qint64 secondsLeft, bool shortForm) const;
    // The panels keep their widths: the countdown takes its short form where the longest count
    // of the limit set would not fit in full in the current language and font. Only a text
    // that fits in no form (a large font) widens its panel.
    void FitStatusPanels();
    void RetextViews();
    void SortColumnChanged(int column);
    void NewKey();
    void NewTanList();
    void DeleteTanList();
    void InactivityExpired();
    void ShowHomepage();
    void ShowInfo();
    void ToggleReadOnly();
    void GotoURL();
    // Login or password of the focused key.
    void CopyToClipboard(bool password);
    // The settings and categories dialogs (ts_main_options.cpp).
    void EditSettings();
    void EditCategories();
    // A system-wide shortcut: copies as the action does, then pastes into the program in front.
    void ShortcutPressed(bool password);
    // Why a copy or paste of the current key's login or password cannot be done now.
    TRefusal KeyVerbRefusal(bool password);
    // Types the secret into the program in front, or copies and pastes it; one
    // Clipboard().PasteFinished follows.
    void PasteSecret(bool password);
    // A key picked in the search window becomes the current key, and its secret is copied.
    void QuickSearchChosen(int keyIndex, bool password);
    // The open file changed on disk (ts_main_sync.cpp): what the views showed before the
    // document was read again, by name, so that they show it again afterwards.
    struct TViewNote {
        int Kind = 0;
        int Category = -1;
        std::string CategoryName;
        std::string TanListName;
        int TanListOccurrence = 0;
        std::string KeyDescription;
        int KeyOccurrence = -1;
    };
    void ConnectFileWatch();
    void NoteView();
    void RestoreView();

    std::unique_ptr<TKeyFileSession> FSession;
    // Goes before the session it watches.
    std::unique_ptr<TFileWatch> FFileWatch;
    TViewNote FViewNote;
    std::unique_ptr<TtvIniFile> FUserSettings;
    std::unique_ptr<TIniFile> FProgramSettings;
    TtvTranslator* FTranslator = nullptr;
    TTvProjectInfo* piTolvarSecrets = nullptr;

    TCategoryPane* FCategories = nullptr;
    TKeyListPane* FKeyList = nullptr;
    TTanListPane* FTanList = nullptr;
    TInfoPages* FPages = nullptr;
    TPreviewPanel* FPreview = nullptr;
    TSecretClipboard* FClipboard = nullptr;
    TInactivityGuard* FInactivity = nullptr;
    TPasteShortcuts* FShortcuts = nullptr;
    // Made on first use; a window of its own.
    std::unique_ptr<TwQuickSearch> FQuickSearch;

    // The frame's controls, named as their objectNames.
    QToolBar* tbMainMenu = nullptr;
    QMenuBar* mbMainMenu = nullptr;
    QToolBar* tbStandard = nullptr;
    TViewHeader* ohMain = nullptr;
    QSplitter* spMain = nullptr;
    QWidget* spCategories = nullptr;
    THeaderPanel* hpCategories = nullptr;
    QStackedWidget* nbInfoArea = nullptr;
    QSplitter* spKeyList = nullptr;
    QWidget* spInfo = nullptr;
    THeaderPanel* hpInfo = nullptr;
    QStatusBar* sbStatus = nullptr;
    QMenu* miFile = nullptr;
    QMenu* pmItem = nullptr;
    QMenu* pmCategories = nullptr;
    QMenu* pmTans = nullptr;
    QMenu* pmRecentFiles = nullptr;

    std::vector<TAction> FActions;
    QList<QLabel*> FStatusPanels;
    bool FShortCountdown = false;
    TStatusMessage* FStatusMessage = nullptr;
    QToolButton* FOpenButton = nullptr;
    QList<QAction*> FRecentFileActions;
    QAction* FRecentFilesEnd = nullptr;

    int FDoubleClickAction = 0;
    bool FCategoryFolded = false;
    bool FCategoryDropped = false;
    int FCategoryWidth = 100;
    int FInfoHeight = 100;
    QString FTheme;
    // The stored pane sizes are applied again until the window has its real size.
    bool FSizesSettled = false;
    // False while the first-start choice was cancelled and the user switched no language: then
    // nothing is stored at exit, so that the choice is offered again.
    bool FLanguageChosen = true;
    bool FDestroyed = false;
};

// The one instance while it lives.
extern TwMain* wMain;
