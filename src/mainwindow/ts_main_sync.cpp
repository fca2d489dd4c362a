// The open key file in a synced folder: the frame's side of TFileWatch. The views show again
// what they showed when the document is read anew from disk, the status bar says what
// happened, and the question about an outside change names its answers on its buttons.
#include "ts_main.h"
#include "ts_main_categories.h"
#include "ts_main_filewatch.h"
#include "ts_main_keylist.h"
#include "ts_main_models.h"
#include "ts_main_widgets.h"

#include "tl_lang.h"
#include "tl_msgbx.h"
#include "ts_class.h"

namespace {

// How long a note about the file on disk stays in the status bar.
constexpr int SyncMessageMs = 10000;

// The place of the item at index among the items before it of the same name: names need not
// be unique, so a name alone may not find the item again.
template <class TNameAt> int Occurrence(int index, TNameAt nameAt) {
    int occurrence = 0;
    const auto name = nameAt(index);
    for (int i = 0; i < index; ++i) {
        if (nameAt(i) == name)
            ++occurrence;
    }
    return occurrence;
}

template <class TNameAt>
int FindOccurrence(int count, const std::string& name, int occurrence, TNameAt nameAt) {
    for (int i = 0; i < count; ++i) {
        if (nameAt(i) == name && occurrence-- == 0)
            return i;
    }
    return -1;
}

} // namespace

void TwMain::ConnectFileWatch() {
    FFileWatch = std::make_unique<TFileWatch>(
        *FSession, static_cast<TSessionPrompts&>(*this),
        [this](const QString& key) { return FTranslator->GetString(key); });
    connect(FFileWatch.get(), &TFileWatch::AboutToReload, this, &TwMain::NoteView);
    connect(FFileWatch.get(), &TFileWatch::Reloaded, this, &TwMain::RestoreView);
    connect(FFileWatch.get(), &TFileWatch::StatusMessage, this,
            [this](const QString& text) { FStatusMessage->ShowNote(text, SyncMessageMs); });
}

int TwMain::ShowChoice(const QString& headline, const QString& text, const QStringList& captions) {
    auto dialog =
        CreateMessageDlg(headline, text, mmMessage, mkConfirmation, {mbYes, mbNo, mbCancel}, 0);
    const TMessageButton buttons[] = {mbYes, mbNo, mbCancel};
    for (int i = 0; i < 3 && i < captions.size(); ++i)
        dialog->SetButtonCaption(buttons[i], captions.at(i));
    FixDialogSize(dialog.get());
    return dialog->exec();
}

void TwMain::NoteView() {
    const ts::TSecretList& document = FSession->Document();
    FViewNote = {};
    FViewNote.Kind = FCategories->CurrentNodeKind();
    if (FViewNote.Kind == nkCategory) {
        FViewNote.Category = FKeyList->ShownCategory();
        if (FViewNote.Category > 0 &&
            FViewNote.Category <= static_cast<int>(document.Categories().size()))
            FViewNote.CategoryName =
                document.Categories()[static_cast<std::size_t>(FViewNote.Category - 1)];
        const int key = FKeyList->SelectedKeyIndex();
        if (key >= 0 && key < document.Count()) {
            auto description = [&](int i) { return document.Secrets(i).Description(); };
            FViewNote.KeyDescription = description(key);
            FViewNote.KeyOccurrence = Occurrence(key, description);
        }
    } else if (FViewNote.Kind == nkTanList) {
        const int list = FCategories->CurrentTanListIndex();
        if (list >= 0 && list < document.TanLists().Count()) {
            auto name = [&](int i) { return document.TanLists().Items(i).Name(); };
            FViewNote.TanListName = name(list);
            FViewNote.TanListOccurrence = Occurrence(list, name);
        }
    }
}

void TwMain::RestoreView() {
    const ts::TSecretList& document = FSession->Document();
    FCategories->BuildCategoryTree();
    switch (FViewNote.Kind) {
    case nkCategory: {
        int number = FViewNote.Category <= 0 ? FViewNote.Category : -1;
        if (!FViewNote.CategoryName.empty()) {
            const auto& names = document.Categories();
            for (std::size_t i = 0; i < names.size(); ++i) {
                if (names[i] == FViewNote.CategoryName) {
                    number = static_cast<int>(i) + 1;
                    break;
                }
            }
        }
        FCategories->ShowCategory(number);
        if (FViewNote.KeyOccurrence >= 0)
            FKeyList->SelectKey(
                FindOccurrence(document.Count(), FViewNote.KeyDescription, FViewNote.KeyOccurrence,
                               [&](int i) { return document.Secrets(i).Description(); }));
        break;
    }
    case nkTanList: {
        const int list = FindOccurrence(document.TanLists().Count(), FViewNote.TanListName,
                                        FViewNote.TanListOccurrence,
                                        [&](int i) { return document.TanLists().Items(i).Name(); });
        if (list >= 0)
            FCategories->ShowTanList(list);
        else
            FCategories->ViewTanRoot();
        break;
    }
    case nkTanRoot:
        FCategories->ViewTanRoot();
        break;
    case nkKeysRoot:
        FCategories->ViewKeysRoot();
        break;
    default:
        FKeyList->FillKeyList(-1);
        break;
    }
    ShowStartPage();
    UpdateStatusBar();
    UpdateActions();
}
