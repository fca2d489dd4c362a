// The wiring of the main window: what the frame does when the session or a pane reports
// something, the real dialogs behind the session's prompts, and the status bar.
#include "ts_main.h"
#include "ts_main_app.h"
#include "ts_main_categories.h"
#include "ts_main_keylist.h"
#include "ts_main_pages.h"
#include "ts_main_preview.h"
#include "ts_main_quick.h"
#include "ts_main_search.h"
#include "ts_main_tans.h"
#include "ts_main_widgets.h"

#include "tl_about.h"
#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_settings.h"
#include "tl_utils_core.h"
#include "ts_class.h"
#include "ts_import.h"
#include "ts_interop.h"
#include "ts_opt.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QLabel>
#include <QStackedWidget>
#include <QStatusBar>
#include <QTextBrowser>
#include <QThread>
#include <QToolButton>

#include <exception>
#include <memory>

namespace {

// The pages of nbInfoArea.
enum TInfoPage : int { ipPages = 0, ipKeys = 1, ipTans = 2 };

// How long a note of the quick-access features stays in the status bar.
constexpr int StatusMessageMs = 10000;

} // namespace

void TwMain::ConnectAreas() {
    TKeyFileSession* session = FSession.get();
    connect(session, &TKeyFileSession::Modified, this, &TwMain::DocumentChanged);
    connect(session, &TKeyFileSession::StateChanged, this, &TwMain::UpdateActions);
    connect(session, &TKeyFileSession::Saved, this, &TwMain::UpdateActions);
    connect(session, &TKeyFileSession::FileNameChanged, this, &TwMain::FileNameChanged);
    connect(session, &TKeyFileSession::Opened, this, &TwMain::DocumentOpened);
    connect(session, &TKeyFileSession::Created, this, &TwMain::DocumentCreated);
    connect(session, &TKeyFileSession::Closing, this, &TwMain::DocumentClosing);
    connect(session, &TKeyFileSession::Closed, this, &TwMain::DocumentClosed);
    connect(session, &TKeyFileSession::ReadOnlyChanged, this, &TwMain::ReadOnlyChanged);
    connect(session, &TKeyFileSession::Activity, FInactivity, &TInactivityGuard::RestartInactivity);
    // The pages show the recent files.
    connect(&session->RecentFiles(), &TMRUList::Changed, this, [this] {
        RebuildRecentFileMenus();
        ShowStartPage();
    });

    connect(FCategories, &TCategoryPane::NodeChanged, this, &TwMain::CategoryNodeChanged);
    connect(FCategories, &TCategoryPane::CaptionChanged, this, &TwMain::SetViewCaption);
    connect(FCategories, &TCategoryPane::CategoryAdded, this, &TwMain::ShowStartPage);
    connect(FCategories, &TCategoryPane::CategoryDeleted, this, [this](bool keysWent) {
        // No row may refer to a key that is gone.
        if (keysWent)
            FKeyList->ClearKeyList();
    });
    connect(FCategories, &TCategoryPane::KeysDropped, this, &TwMain::KeysDropped);
    connect(FCategories, &TCategoryPane::KeyCommand, this, &TwMain::CategoryKeyPressed);

    connect(FKeyList, &TKeyListPane::CurrentKeyChanged, this, [this](int keyIndex) {
        FPreview->ShowKey(keyIndex);
        UpdateActions();
        FInactivity->RestartInactivity();
    });
    connect(FKeyList, &TKeyListPane::CaptionChanged, this, &TwMain::SetViewCaption);
    connect(FKeyList, &TKeyListPane::SortColumnChanged, this, &TwMain::SortColumnChanged);
    connect(FKeyList, &TKeyListPane::DoubleClicked, this, &TwMain::KeyListDoubleClicked);
    connect(FKeyList, &TKeyListPane::KeyCommand, this, &TwMain::KeyListKeyPressed);

    connect(FTanList, &TTanListPane::CurrentTanChanged, this, [this] {
        UpdateActions();
        FInactivity->RestartInactivity();
    });
    connect(FTanList, &TTanListPane::CaptionChanged, this, &TwMain::SetViewCaption);
    connect(FTanList, &TTanListPane::DoubleClicked, this, [this] { Trigger("acEditTan"); });
    connect(FTanList, &TTanListPane::KeyCommand, this, [this](int key) {
        Trigger(key == Qt::Key_Insert   ? "acNewTan"
                : key == Qt::Key_Delete ? "acDeleteTan"
                                        : "acEditTan");
    });

    connect(FPages, &TInfoPages::Command, this, [this](const QString& command, int number) {
        RunGuarded([&] { LinkCommand(command, number); });
    });
    FPages->SetFocusedKey([this] { return FKeyList->SelectedKeyIndex(); });
    // The overview shows names and counts of the document and the file name: it follows every
    // change of them while it is in front.
    auto refreshPage = [this] {
        if (nbInfoArea->currentIndex() == ipPages)
            ShowStartPage();
    };
    connect(session, &TKeyFileSession::Modified, this, refreshPage);
    connect(session, &TKeyFileSession::Saved, this, refreshPage);
    connect(session, &TKeyFileSession::FileNameChanged, this, refreshPage);
    connect(nbInfoArea, &QStackedWidget::currentChanged, this, refreshPage);

    // Only a file that is open and holds keys: not one whose password is still asked for.
    FInactivity->SetArmed(
        [this] { return FSession->IsFileOpen() && FSession->Document().Count() != 0; });
    connect(FInactivity, &TInactivityGuard::Countdown, this, [this](qint64 secondsLeft) {
        SetStatusText(2, CountdownText(secondsLeft, FShortCountdown));
    });
    connect(FInactivity, &TInactivityGuard::Stopped, this, [this] { SetStatusText(2, {}); });
    connect(FInactivity, &TInactivityGuard::Expired, this,
            [this] { RunGuarded([this] { InactivityExpired(); }); });

    connect(FShortcuts, &TPasteShortcuts::Pressed, this, &TwMain::ShortcutPressed);
    connect(FShortcuts, &TPasteShortcuts::MechanismChanged, this, &TwMain::RegisterShortcuts);
    connect(FClipboard, &TSecretClipboard::RestoreTokenChanged, this, [this](const QString& token) {
        WriteSetting(*FUserSettings, Setting::RemoteDesktopToken, token);
    });
    connect(FClipboard, &TSecretClipboard::PasteFinished, this, [this](ts::TPasteResult result) {
        const QString note = TSecretClipboard::PasteNoteKey(result);
        if (!note.isEmpty())
            FStatusMessage->ShowNote(FTranslator->GetString(note), StatusMessageMs);
    });
    connect(FPreview, &TPreviewPanel::DoubleClicked, this, [this](int row) {
        const char* const actions[] = {"acCopyUser", "acCopyPassword", "acGoto"};
        if (row >= 0 && row < 3)
            Trigger(actions[row]);
    });
}

// ---- The session's prompts ------------------------------------------------------------------

int TwMain::ShowMessage(const QString& headline, const QString& text, TMessageKind kind,
                        TMessageButtons buttons) {
    return ShowMsgHeadline(headline, text, kind, buttons);
}

bool TwMain::CheckPassword(const QString& headline, const QString& text, const QString& expected) {
    return CheckPasswordDlg(headline, text, expected);
}

bool TwMain::TryPassword(const QString& headline, const QString& text, const QString& refusal,
                         const std::function<bool(const QString&)>& accept) {
    // Every try derives a key on purpose slowly; RunBusy keeps the window painting meanwhile.
    return CheckPasswordDlg(headline, text, accept, refusal);
}

void TwMain::RunBusy(const std::function<void()>& work) {
    // The work runs on a thread of its own while this thread goes on painting and ticking its
    // timers. Input waits until the work is done: a click meanwhile must not start another
    // open or close the file being opened.
    std::exception_ptr failure;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            work();
        } catch (...) {
            failure = std::current_exception();
        }
    }));
    QEventLoop loop;
    connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    worker->start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker->wait();
    QApplication::restoreOverrideCursor();
    if (failure)
        std::rethrow_exception(failure);
}

bool TwMain::NewPassword(const QString& headline, const QString& text, QString& password,
                         int minLength) {
    return NewPasswordDlg(headline, text, password, minLength);
}

bool TwMain::ChangePassword(const QString& headline, const QString& text, const QString& current,
                            QString& password, int minLength) {
    return ChangePasswordDlg(headline, text, current, password, minLength);
}

bool TwMain::ChooseFile(TFileChoice& choice) {
    std::unique_ptr<TtvOpenDialog> dialog;
    if (choice.Save)
        dialog = std::make_unique<TtvSaveDialog>(this);
    else
        dialog = std::make_unique<TtvOpenDialog>(this);
    dialog->setObjectName(choice.Name);
    dialog->SetTitle(choice.Title);
    dialog->SetFilter(choice.Filter);
    dialog->SetDefaultExt(choice.DefaultExt);
    dialog->SetOptions(choice.Options);
    if (!choice.FileName.isEmpty())
        dialog->SetFileName(choice.FileName);
    if (!choice.InitialDir.isEmpty())
        dialog->SetInitialDir(choice.InitialDir);
    if (!dialog->Execute())
        return false;
    choice.FileName = dialog->FileName();
    choice.Options = dialog->ReadOnlyChecked() ? choice.Options | ofReadOnly
                                               : choice.Options & ~TOpenOptions(ofReadOnly);
    return true;
}

bool TwMain::ChooseImportFormat(interop::TFormat& format) {
    QStringList names;
    for (const interop::TFormat each : interop::kAllFormats)
        names.append(interop::FormatName(each));
    int index = 0;
    if (!InputChoiceDlg(FTranslator->GetString(QStringLiteral("MsgImportForeignFormat1")),
                        FTranslator->GetString(QStringLiteral("MsgImportForeignFormat2")),
                        FTranslator->GetString(QStringLiteral("MsgImportForeignFormat3")), names,
                        index) ||
        index < 0 || index >= names.size())
        return false;
    format = interop::kAllFormats[index];
    return true;
}

bool TwMain::PreviewImport(const interop::TForeignFile& file, const interop::TFitReport& report,
                           std::vector<interop::TFitChoice>& choices) {
    TwImportPreview preview(file, report, this);
    return preview.Execute(choices);
}

// ---- What follows from the session ----------------------------------------------------------

void TwMain::OpenCommandLine(const QString& fileName, const QString* password) {
    FSession->OpenCommandLine(fileName, password);
}

void TwMain::DocumentChanged() {
    UpdateStatusBar();
    UpdateActions();
}

void TwMain::FileNameChanged(const QString& path) {
    const QString title = QStringLiteral("tolvarSecrets");
    setWindowTitle(path.isEmpty() ? title
                                  : title + QStringLiteral(" - ") + QFileInfo(path).fileName());
}

void TwMain::DocumentOpened() {
    FCategories->BuildCategoryTree();
    FKeyList->ResetKeyList();
    // The rebuilt tree has no current node (also after a reload or an import): the overview
    // shows, never a list that no node stands for and whose keys no command could reach.
    ShowStartPage();
    nbInfoArea->setCurrentIndex(ipPages);
    UpdateActions();
}

void TwMain::DocumentCreated() {
    FCategories->BuildCategoryTree();
    UpdateActions();
    ShowStartPage();
}

void TwMain::DocumentClosing() {
    // The search window lists the keys of the file that closes.
    if (FQuickSearch)
        FQuickSearch->Withdraw();
    FKeyList->ClearKeyList();
    FTanList->ClearTanList();
    FCategories->ClearCategoryTree();
    ohMain->SetCaption(piTolvarSecrets->ProjectName());
}

void TwMain::DocumentClosed() {
    UpdateActions();
    ShowStartPage();
    nbInfoArea->setCurrentIndex(ipPages);
    FClipboard->WipeClipboard();
}

void TwMain::ReadOnlyChanged(bool readOnly) {
    Action("acReadOnly")->setChecked(readOnly);
    UpdateStatusBar();
    UpdateActions();
}

void TwMain::ToggleReadOnly() {
    // The check box toggled itself; the mode decides.
    const bool wanted = !FSession->ReadOnlyMode();
    Action("acReadOnly")->setChecked(FSession->ReadOnlyMode());
    FSession->SetReadOnlyMode(wanted);
}

void TwMain::InactivityExpired() {
    // Nobody is there to answer a message: the file closes and the clipboard is wiped whatever
    // the save does, and only then is a failed save reported.
    const QString fileName = FSession->FileName();
    QString failure;
    if (FSession->Document().Modified() && FInactivity->SaveInactiveFiles() &&
        !fileName.isEmpty()) {
        try {
            FSession->SaveFile();
        } catch (const std::exception& error) {
            failure = TSecretsApplication::ExceptionText(error);
        }
    }
    FSession->CloseFile();
    SetStatusText(2, QString());
    FClipboard->WipeClipboard();
    if (!failure.isEmpty())
        ShowMsgHeadline(
            FTranslator->GetString(QStringLiteral("MsgInactiveSaveFailed1")),
            FormatString(FTranslator->GetString(QStringLiteral("MsgInactiveSaveFailed2")),
                         {QDir::toNativeSeparators(fileName), failure}),
            mkError, {mbOK});
}

// ---- What follows from the panes ------------------------------------------------------------

void TwMain::CategoryNodeChanged(const TCategoryNodeData& node) {
    switch (node.Kind) {
    case nkKeysRoot:
        ShowStartPage();
        nbInfoArea->setCurrentIndex(ipPages);
        SetViewCaption(FTranslator->GetString(QStringLiteral("CatKeys")));
        break;
    case nkCategory:
        nbInfoArea->setCurrentIndex(ipKeys);
        FKeyList->FillKeyList(node.Number);
        break;
    case nkTanRoot:
        ShowStartPage();
        nbInfoArea->setCurrentIndex(ipPages);
        SetViewCaption(FTranslator->GetString(QStringLiteral("CatTANs")));
        break;
    case nkTanList:
        nbInfoArea->setCurrentIndex(ipTans);
        FTanList->FillTanList(node.Number);
        break;
    default:
        break;
    }
    if (FCategoryFolded)
        ShowCategoryPane(false);
    UpdateActions();
    FInactivity->RestartInactivity();
}

void TwMain::CategoryKeyPressed(int key, const TCategoryNodeData& node) {
    if (key == Qt::Key_Insert)
        Trigger(node.Kind == nkKeysRoot || node.Kind == nkCategory ? "acNewCategory"
                                                                   : "acNewTanList");
    else if (node.Kind == nkCategory)
        Trigger("acDeleteCategory");
    else if (node.Kind == nkTanList)
        Trigger("acDeleteTanList");
}

void TwMain::KeyListKeyPressed(int key) {
    if (key == Qt::Key_Insert)
        Trigger("acNewKey");
    else if (key == Qt::Key_Delete)
        Trigger("acDeleteKey");
    else
        Trigger("acEditKey");
}

void TwMain::KeyListDoubleClicked() {
    switch (FDoubleClickAction) {
    case 1:
    case 3:
        break;
    case 2:
        Trigger("acGoto");
        break;
    default:
        Trigger("acEditKey");
        break;
    }
}

void TwMain::KeysDropped(int number) {
    FKeyList->AssignDroppedKeys(number);
}

void TwMain::NewTanList() {
    const int index = FTanList->NewTanList();
    if (index < 0)
        return;
    FCategories->ShowTanList(index);
    ShowStartPage();
    UpdateActions();
}

void TwMain::DeleteTanList() {
    if (!FTanList->DeleteTanList(FCategories->CurrentTanListIndex()))
        return;
    FCategories->BuildCategoryTree();
    FCategories->ViewTanRoot();
}

void TwMain::NewKey() {
    const TCategoryNodeData node = FCategories->CurrentNode();
    FKeyList->NewKey(node.Kind == nkCategory && node.Number >= 0 ? node.Number : 0);
    FInactivity->RestartInactivity();
}

void TwMain::LinkCommand(const QString& command, int number) {
    const bool writable = FSession->IsFileOpen() && !FSession->ReadOnlyMode();
    if (command == u"OPENFILE") {
        Trigger("acOpenFile");
    } else if (command == u"MRU") {
        if (number < FRecentFileActions.size())
            FRecentFileActions.at(number)->trigger();
    } else if (command == u"CAT") {
        FCategories->ShowCategory(number);
    } else if (command == u"TANLIST") {
        FCategories->ShowTanList(number);
    } else if (command == u"NEWTANLIST") {
        Trigger("acNewTanList");
    } else if (command == u"GETNEXTTAN") {
        Trigger("acGetNextTan");
    } else if (command == u"NEWKEY") {
        // Also from the keys overview, where no category is current: the new key is unfiled.
        if (writable)
            NewKey();
    } else if (command == u"NEWCATEGORY") {
        Trigger("acNewCategory");
    } else if (command == u"CLEARMRULIST") {
        FSession->ClearMRUList();
    } else if (command == u"CHANGEMASTERPASSWORD") {
        Trigger("acMasterpassword");
    } else if (command == u"IMPORTLIST") {
        Trigger("acImportFile");
    } else if (command == u"EXPORTLIST") {
        Trigger("acExportFile");
    }
}

void TwMain::SetViewCaption(const QString& caption) {
    ohMain->SetCaption(caption);
}

void TwMain::SortColumnChanged(int column) {
    const char* const sorts[] = {"acSortDescription", "acSortLogin",    "acSortPassword",
                                 "acSortURL",         "acSortCreation", "acSortExpiration"};
    for (int i = 0; i < 6; ++i)
        Action(sorts[i])->setChecked(i == column);
}

void TwMain::RetextViews() {
    FCategories->Retext();
}

void TwMain::ShowStartPage() {
    FPages->ShowStartPage(FCategories->CurrentNodeKind() == nkTanRoot);
}

// ---- Status bar -----------------------------------------------------------------------------

QString TwMain::StatusText(int panel) const {
    if (panel < 0 || panel >= FStatusPanels.size())
        return {};
    return FStatusPanels.at(panel)->text();
}

QString TwMain::StatusMessage() const {
    return FStatusMessage->text();
}

void TwMain::SetStatusText(int panel, const QString& text) {
    if (panel >= 0 && panel < FStatusPanels.size())
        FStatusPanels.at(panel)->setText(text);
}

void TwMain::UpdateStatusBar() {
    const ts::TSecretList& document = FSession->Document();
    QString mode;
    if (FSession->ReadOnlyMode())
        mode = FTranslator->GetString(QStringLiteral("StatusReadOnly"));
    else if (document.Modified())
        mode = FTranslator->GetString(QStringLiteral("StatusChanged"));
    SetStatusText(1, mode);
    SetStatusText(0, EntriesText(document.Count()));
}

QString TwMain::EntriesText(int count) const {
    return QStringLiteral("%1 %2").arg(
        QString::number(count),
        FTranslator->GetString(IsSingularCount(count) ? QStringLiteral("StatusEntry")
                                                      : QStringLiteral("StatusEntries")));
}

QString TwMain::CountdownText(qint64 secondsLeft, bool shortForm) const {
    return FormatString(FTranslator->GetString(shortForm ? QStringLiteral("StatusTimeoutShort")
                                                         : QStringLiteral("StatusTimeout")),
                        {QVariant::fromValue(secondsLeft)});
}

void TwMain::RegisterShortcuts() {
    UnregisterShortcuts();
    const TtvIniFile& user = *FUserSettings;
    if (!ReadSetting(user, Setting::Shortcuts))
        return;
    const char* problem = nullptr;
    switch (FShortcuts->RegisterShortcuts(
        ReadSetting(user, Setting::LoginShortcut), ReadSetting(user, Setting::PasswordShortcut),
        FTranslator->GetString(QStringLiteral("ShortcutPasteLogin")),
        FTranslator->GetString(QStringLiteral("ShortcutPastePassword")))) {
    case TPasteShortcuts::TState::Unavailable:
        problem = "StatusShortcutsUnavailable";
        break;
    case TPasteShortcuts::TState::Taken:
        problem = "StatusShortcutTaken";
        break;
    default:
        break;
    }
    if (problem)
        FStatusMessage->ShowNote(FTranslator->GetString(QString::fromLatin1(problem)),
                                 StatusMessageMs);
}

ts::TShortcutMechanism TwMain::ShortcutMechanism() const {
    return FShortcuts->Mechanism();
}

void TwMain::UnregisterShortcuts() {
    FShortcuts->UnregisterShortcuts();
}

void TwMain::ShortcutPressed(bool password) {
    // A shortcut field records combinations; the settings dialog edits the shortcuts themselves.
    if (qobject_cast<TShortcutEdit*>(QApplication::focusWidget()) ||
        qobject_cast<TwOptions*>(QApplication::activeModalWidget()))
        return;
    // A second press while the first paste waits for its target would change the clipboard
    // under it; pressed over a window of ours, the secret would land there.
    const TRefusal refusal = FClipboard->Pasting()                   ? TRefusal::Pasting
                             : ts::TForeignPaste::OwnWindowFocused() ? TRefusal::OwnWindow
                                                                     : TRefusal::None;
    if (refusal != TRefusal::None) {
        FStatusMessage->ShowNote(RefusalText(refusal), StatusMessageMs);
        return;
    }
    PasteSecret(password);
}

void TwMain::PasteSecret(bool password) {
    const int index = FKeyList->SelectedKeyIndex();
    if (index >= 0 && ReadSetting(*FUserSettings, Setting::PasteByTyping) &&
        FClipboard->CanType()) {
        // Typed, the secret never passes the clipboard, where every program could read it.
        const ts::TSecret& key = FSession->Document().Secrets(index);
        QString secret = DecodeCp1252(password ? key.Password() : key.Login());
        FClipboard->TypeIntoForeground(secret);
        SecureWipe(secret);
        return;
    }
    Trigger(password ? "acCopyPassword" : "acCopyUser");
    // Also with nothing copied: then whatever the clipboard holds is pasted.
    FClipboard->PasteIntoForeground();
}

void TwMain::ShowHomepage() {
    OpenUrl(WebUrl(piTolvarSecrets->SupportHomepage()));
}

void TwMain::ShowInfo() {
    piTolvarSecrets->ShowAbout();
}
