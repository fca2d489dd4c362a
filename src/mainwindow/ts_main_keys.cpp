// The key list: the keys of the chosen category, one row per key.
#include "ts_main_app.h"
#include "ts_main_keylist.h"
#include "ts_main_session.h"
#include "ts_main_widgets.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_images.h"
#include "ts_key.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTreeView>

TKeyListPane::TKeyListPane(QWidget* parent, TKeyFileSession& session, TTextLookup texts)
    : QObject(parent), FSession(session), FTexts(std::move(texts)) {
    stKeys = NewListView(parent, "stKeys");
    stKeys->header()->setSectionsClickable(true);
    stKeys->header()->setSortIndicatorShown(true);
    stKeys->setAlternatingRowColors(true);
    FKeyModel = new TKeyListModel([this] { return &FSession.Document(); }, this);
    FKeyModel->SetSymbols([](int symbol) { return ilSymbols().Icon(symbol); });
    FKeyModel->SetSortColumn(FSortColumn);
    stKeys->setModel(FKeyModel);
    stKeys->setIconSize(QSize(ImageSize, ImageSize));
    // Rows travel to the category tree; nothing is dropped onto the list.
    stKeys->setDragEnabled(true);
    stKeys->setDragDropMode(QAbstractItemView::DragOnly);
    stKeys->setDefaultDropAction(Qt::MoveAction);
    stKeys->header()->setSortIndicator(FSortColumn, Qt::AscendingOrder);
    // The list's own typed search is replaced by the program's matching rule.
    auto search = std::make_shared<TKeySearch>();
    stKeys->installEventFilter(new TKeyPressHook(stKeys, [this, search](QKeyEvent* event) {
        const int key = event->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Insert ||
             key == Qt::Key_Delete) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (Writable())
                RunGuarded([&] { emit KeyCommand(key); });
            return true;
        }
        return TKeySearch::IsSearchKey(event) && search->Type(stKeys, event->text());
    }));

    connect(stKeys->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FKeysUpdating)
            RunGuarded([this] { KeyRowChanged(); });
    });
    connect(stKeys->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SetSortColumn(column); });
    connect(stKeys, &QAbstractItemView::doubleClicked, this,
            [this] { RunGuarded([this] { emit DoubleClicked(); }); });
}

bool TKeyListPane::Writable() const {
    return FSession.IsFileOpen() && !FSession.ReadOnlyMode();
}

void TKeyListPane::SetColumnTitles(const QStringList& titles) {
    FKeyModel->SetColumnTitles(titles);
}

void TKeyListPane::FillKeyList(int number) {
    FShownCategory = number;
    FKeyModel->Fill(number);
    // After filling no row is focused, and the preview shows nothing.
    KeyRowChanged();
    QString caption;
    if (number == -1)
        caption = FTexts(QStringLiteral("CatAll"));
    else if (number == 0)
        caption = FTexts(QStringLiteral("CatUnfiled"));
    else if (number <= static_cast<int>(FSession.Document().Categories().size()))
        caption = DecodeCp1252(FSession.Document().Categories()[static_cast<size_t>(number - 1)]);
    emit CaptionChanged(caption);
}

void TKeyListPane::ClearKeyList() {
    FKeyModel->Clear();
    FShownCategory = -1;
    KeyRowChanged();
}

int TKeyListPane::SelectedKeyIndex() const {
    const QModelIndex current = stKeys->currentIndex();
    if (!current.isValid())
        return -1;
    return FKeyModel->Row(current.row()).KeyIndex;
}

void TKeyListPane::SetSortColumn(int column) {
    column = std::clamp(column, -1, TKeyListModel::ColumnCount - 1);
    FSortColumn = column;
    // A second click on the sort column leaves the order: the header must not show it turned.
    FKeyModel->SetSortColumn(column);
    stKeys->header()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        stKeys->header()->setSortIndicator(column, Qt::AscendingOrder);
    emit SortColumnChanged(column);
}

void TKeyListPane::KeyRowChanged() {
    emit CurrentKeyChanged(SelectedKeyIndex());
}

// ---- Key commands ---------------------------------------------------------------------------

void TKeyListPane::NewKey(int category) {
    if (!Writable())
        return;
    TwKeyProperties dialog(stKeys->window());
    if (dialog.NewKey(FSession.Document(), category)) {
        const int key = FSession.Document().Count() - 1;
        if (FShownCategory == -1 || FShownCategory == FSession.Document().Secrets(key).Category())
            FKeyModel->AddKey(key);
    }
    KeyRowChanged();
}

void TKeyListPane::EditKey() {
    const QModelIndex current = stKeys->currentIndex();
    const int index = SelectedKeyIndex();
    if (Writable() && current.isValid() && index >= 0 && index < FSession.Document().Count()) {
        ts::TSecret& key = FSession.Document().Secrets(index);
        TwKeyProperties dialog(stKeys->window());
        if (dialog.EditKey(key)) {
            if (FShownCategory != -1 && FShownCategory != key.Category())
                RemoveKeyRow(current.row(), -1);
            else
                FKeyModel->KeyChanged(current.row());
        }
    }
    KeyRowChanged();
}

void TKeyListPane::DeleteKey() {
    const QModelIndex current = stKeys->currentIndex();
    const int index = SelectedKeyIndex();
    if (Writable() && current.isValid() && index >= 0 && index < FSession.Document().Count()) {
        FSession.Document().DeleteSecret(index);
        RemoveKeyRow(current.row(), index);
    }
    KeyRowChanged();
}

// Takes a row out of the list; deletedIndex >= 0 names the key that left the document, whose
// higher neighbours move down by one. The row after it, or the last one, becomes current.
void TKeyListPane::RemoveKeyRow(int row, int deletedIndex) {
    int next = row + 1 < FKeyModel->Count() ? row + 1 : row - 1;
    int nextKey = next >= 0 ? FKeyModel->Row(next).KeyIndex : -1;
    if (deletedIndex >= 0 && nextKey > deletedIndex)
        --nextKey;
    FKeysUpdating = true;
    if (deletedIndex >= 0)
        FKeyModel->RemoveDeletedKey(row, deletedIndex);
    else
        FKeyModel->RemoveRow(row);
    FKeysUpdating = false;
    next = nextKey >= 0 ? FKeyModel->RowOfKey(nextKey) : -1;
    if (next >= 0) {
        const QModelIndex target = FKeyModel->index(next, 0);
        stKeys->setCurrentIndex(target);
        stKeys->scrollTo(target);
    }
    KeyRowChanged();
}

void TKeyListPane::AssignDroppedKeys(int number) {
    if (!Writable() || number < 0)
        return;
    ts::TSecretList& document = FSession.Document();
    const QModelIndexList rows = stKeys->selectionModel()->selectedRows();
    for (const QModelIndex& row : rows) {
        const int key = FKeyModel->Row(row.row()).KeyIndex;
        if (key < 0 || key >= document.Count())
            continue;
        document.Secrets(key).SetCategory(number);
        document.SetModified(true);
    }
    FillKeyList(FShownCategory);
}
