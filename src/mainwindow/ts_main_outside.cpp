// Commands from outside the window: a second start of the program hands its key file over, and
// the desktop's own shortcuts run the verbs (copy, paste, search). They do what the window's
// commands and the system-wide shortcuts do, with the same rules for the clipboard.
#include "ts_main.h"
#include "ts_main_categories.h"
#include "ts_main_keylist.h"
#include "ts_main_quick.h"
#include "ts_main_search.h"

#include "tl_guard.h"
#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_opt.h"
#include "ts_secretpaste.h"

#include <QApplication>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

QString TwMain::RefusalText(TRefusal refusal) const {
    const char* key = nullptr;
    switch (refusal) {
    case TRefusal::NoFile:
        key = "MsgVerbNoFile";
        break;
    case TRefusal::NoKey:
        key = "MsgVerbNoKey";
        break;
    case TRefusal::Busy:
        key = "MsgVerbBusy";
        break;
    case TRefusal::ReadOnly:
        key = "MsgVerbReadOnly";
        break;
    case TRefusal::Pasting:
        key = "MsgVerbPasting";
        break;
    case TRefusal::OwnWindow:
        key = "MsgVerbOwnWindow";
        break;
    case TRefusal::None:
        return {};
    }
    return FTranslator->GetString(QString::fromLatin1(key));
}

TwMain::TRefusal TwMain::KeyVerbRefusal(bool password) {
    // An open question comes first, whatever it is about: the master password prompt of a
    // file being opened, a key being edited, the settings.
    if (QApplication::activeModalWidget())
        return TRefusal::Busy;
    // The clipboard still holds what a paste's target is about to fetch.
    if (FClipboard->Pasting())
        return TRefusal::Pasting;
    if (!FSession->IsFileOpen())
        return TRefusal::NoFile;
    if (FSession->ReadOnlyMode())
        return TRefusal::ReadOnly;
    UpdateActions();
    if (!Action(password ? "acCopyPassword" : "acCopyUser")->isEnabled())
        return TRefusal::NoKey;
    return TRefusal::None;
}

void TwMain::RaiseWindow() {
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    // An open question belongs in front of the window it asks for.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        modal->raise();
        modal->activateWindow();
    }
}

TwMain::TRefusal TwMain::OpenFromOutside(const QString& path) {
    RaiseWindow();
    // The file is there already: a second window on it would let two edits overwrite each
    // other.
    if (FSession->IsOpenFile(path))
        return TRefusal::None;
    // A question is waiting, or a key is being derived; another file now would pull the
    // ground from under it.
    if (QApplication::activeModalWidget() || FSession->Busy())
        return TRefusal::Busy;
    // The questions come from the event loop: the caller learns at once that the file is here.
    QTimer::singleShot(0, this, [this, path] {
        RunGuarded([&] {
            if (FSession->QuerySaveChanges())
                FSession->OpenCommandLine(path, nullptr);
        });
    });
    return TRefusal::None;
}

TwMain::TRefusal TwMain::CopyFromOutside(bool password) {
    if (const TRefusal refusal = KeyVerbRefusal(password); refusal != TRefusal::None)
        return refusal;
    Action(password ? "acCopyPassword" : "acCopyUser")->trigger();
    return TRefusal::None;
}

TwMain::TRefusal TwMain::PasteFromOutside(bool password) {
    if (const TRefusal refusal = KeyVerbRefusal(password); refusal != TRefusal::None)
        return refusal;
    if (ts::TForeignPaste::OwnWindowFocused())
        return TRefusal::OwnWindow;
    PasteSecret(password);
    return TRefusal::None;
}

TwMain::TRefusal TwMain::ShowQuickSearch() {
    // An open dialog takes every key press of the program: the search window could not be
    // typed into.
    if (QApplication::activeModalWidget()) {
        RaiseWindow();
        return TRefusal::Busy;
    }
    if (!FSession->IsFileOpen()) {
        // The user's next step is to open one: the window shows for that.
        RaiseWindow();
        return TRefusal::NoFile;
    }
    if (!FQuickSearch) {
        FQuickSearch = std::make_unique<TwQuickSearch>([this] { return &FSession->Document(); });
        connect(FQuickSearch.get(), &TwQuickSearch::KeyChosen, this, &TwMain::QuickSearchChosen);
        QStringList titles;
        const QAbstractItemModel* keys = FKeyList->View()->model();
        for (int column = 0; column < keys->columnCount(); ++column)
            titles.append(keys->headerData(column, Qt::Horizontal).toString());
        FQuickSearch->SetColumnTitles(titles);
    }
    FQuickSearch->Popup();
    return TRefusal::None;
}

void TwMain::QuickSearchChosen(int keyIndex, bool password) {
    const ts::TSecretList& document = FSession->Document();
    if (keyIndex < 0 || keyIndex >= document.Count()) {
        FQuickSearch->ShowNote(FQuickSearch->Text(QStringLiteral("NoteNotCopied")));
        return;
    }
    // The key becomes the current one, so that a paste verb afterwards uses it too.
    const auto* shown = qobject_cast<const TKeyListModel*>(FKeyList->View()->model());
    if (FCategories->CurrentNodeKind() != nkCategory || !shown || shown->RowOfKey(keyIndex) < 0)
        FCategories->ShowCategory(-1);
    FKeyList->SelectKey(keyIndex);
    if (const TRefusal refusal = CopyFromOutside(password); refusal != TRefusal::None) {
        FQuickSearch->ShowNote(RefusalText(refusal));
        return;
    }
    const QString name = DecodeCp1252(document.Secrets(keyIndex).Description());
    FQuickSearch->ShowNote(
        FormatString(FQuickSearch->Text(password ? QStringLiteral("NotePasswordCopied")
                                                 : QStringLiteral("NoteLoginCopied")),
                     {name}));
    // Done: the focus goes back to the program the user came from, where the paste belongs.
    // Left open and in front, the window would take that paste itself.
    FQuickSearch->close();
}
