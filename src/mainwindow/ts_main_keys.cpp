// The key list: the keys of the chosen category, one row per key, and the preview of the
// focused key under it.
#include "ts_main.h"
#include "ts_main_models.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_images.h"
#include "ts_key.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTreeView>

void TwMain::CreateKeyModel() {
    FKeyModel = new TKeyListModel([this] { return Document.get(); }, this);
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
        if (KeyListKeyPressed(event->key(), event->modifiers()))
            return true;
        return TKeySearch::IsSearchKey(event) && search->Type(stKeys, event->text());
    }));

    connect(stKeys->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FKeysUpdating)
            Guarded([this] { KeyRowChanged(); });
    });
    connect(stKeys->header(), &QHeaderView::sectionClicked, this,
            [this](int column) { SetSortColumn(column); });
    connect(stKeys, &QAbstractItemView::doubleClicked, this,
            [this] { Guarded([this] { KeyListDoubleClicked(); }); });

    connect(acNewKey, &QAction::triggered, this, [this] { Guarded([this] { NewKey(); }); });
    connect(acEditKey, &QAction::triggered, this, [this] { Guarded([this] { EditKey(); }); });
    connect(acDeleteKey, &QAction::triggered, this, [this] { Guarded([this] { DeleteKey(); }); });
}

void TwMain::SetKeyColumnTitles(const QStringList& titles) {
    FKeyModel->SetColumnTitles(titles);
}

void TwMain::FillKeyList(int number) {
    FShownCategory = number;
    FKeyModel->Fill(number);
    // After filling no row is focused, and the preview shows nothing.
    KeyRowChanged();
    QString caption;
    if (number == -1)
        caption = Translator->GetString(QStringLiteral("CatAll"));
    else if (number == 0)
        caption = Translator->GetString(QStringLiteral("CatUnfiled"));
    else if (number <= static_cast<int>(Document->Categories().size()))
        caption = DecodeCp1252(Document->Categories()[static_cast<size_t>(number - 1)]);
    SetViewCaption(caption);
}

void TwMain::ClearKeyList() {
    FKeyModel->Clear();
    FShownCategory = -1;
    KeyRowChanged();
}

int TwMain::SelectedKeyIndex() const {
    const QModelIndex current = stKeys->currentIndex();
    if (!current.isValid())
        return -1;
    return FKeyModel->Row(current.row()).KeyIndex;
}

void TwMain::SetSortColumn(int column) {
    column = std::clamp(column, -1, TKeyListModel::ColumnCount - 1);
    FSortColumn = column;
    // A second click on the sort column leaves the order: the header must not show it turned.
    FKeyModel->SetSortColumn(column);
    stKeys->header()->setSortIndicatorShown(column >= 0);
    if (column >= 0)
        stKeys->header()->setSortIndicator(column, Qt::AscendingOrder);
    const QList<QAction*> sorts = {acSortDescription, acSortLogin,    acSortPassword,
                                   acSortURL,         acSortCreation, acSortExpiration};
    for (int i = 0; i < sorts.size(); ++i)
        sorts.at(i)->setChecked(i == FSortColumn);
}

void TwMain::KeyRowChanged() {
    const int index = SelectedKeyIndex();
    if (index >= 0 && index < Document->Count()) {
        const ts::TSecret& key = Document->Secrets(index);
        edInfo->setPlainText(RemarksToText(DecodeCp1252(key.Remarks())));
        edPreviewLogin->setText(DecodeCp1252(key.Login()));
        edPreviewPassword->setText(DecodeCp1252(key.Password()));
        edPreviewURL->setText(DecodeCp1252(key.URL()));
        for (QLineEdit* field : {edPreviewLogin, edPreviewPassword, edPreviewURL})
            field->setCursorPosition(0);
    } else {
        edInfo->clear();
        edPreviewLogin->clear();
        edPreviewPassword->clear();
        edPreviewURL->clear();
    }
    UpdateActions();
    RestartInactivity();
}

// ---- Key commands ---------------------------------------------------------------------------

void TwMain::NewKey() {
    if (!IsFileOpen() || ReadOnlyMode)
        return;
    const TCategoryNodeData node = FCategoryModel->NodeData(stCategories->currentIndex());
    const int category = node.Kind == nkCategory && node.Number >= 0 ? node.Number : 0;
    TwKeyProperties dialog(this);
    if (dialog.NewKey(*Document, category))
        UpdateActions();
    RestartInactivity();
}

void TwMain::EditKey() {
    const QModelIndex current = stKeys->currentIndex();
    const int index = SelectedKeyIndex();
    if (IsFileOpen() && !ReadOnlyMode && current.isValid() && index >= 0 &&
        index < Document->Count()) {
        ts::TSecret& key = Document->Secrets(index);
        const int next = NeighbourKey(current.row(), -1);
        TwKeyProperties dialog(this);
        bool edited = false;
        {
            const QScopedValueRollback<bool> unseen(FKeysUpdating, true);
            edited = dialog.EditKey(key);
        }
        if (edited) {
            // A key moved to another category has left the list.
            if (FKeyModel->RowOfKey(index) < 0)
                FocusKey(next);
            else
                KeyRowChanged();
            UpdateActions();
        }
    }
    RestartInactivity();
}

void TwMain::DeleteKey() {
    const QModelIndex current = stKeys->currentIndex();
    const int index = SelectedKeyIndex();
    if (IsFileOpen() && !ReadOnlyMode && current.isValid() && index >= 0 &&
        index < Document->Count()) {
        const int next = NeighbourKey(current.row(), index);
        {
            const QScopedValueRollback<bool> unseen(FKeysUpdating, true);
            Document->DeleteSecret(index);
        }
        FocusKey(next);
        UpdateActions();
    }
    RestartInactivity();
}

// The key whose row takes the focus when the key of row leaves the list: the one after it, or
// the last one. deletedIndex >= 0 names a key that leaves the document, whose higher neighbours
// move down by one.
int TwMain::NeighbourKey(int row, int deletedIndex) const {
    const int next = row + 1 < FKeyModel->Count() ? row + 1 : row - 1;
    int nextKey = next >= 0 ? FKeyModel->Row(next).KeyIndex : -1;
    if (deletedIndex >= 0 && nextKey > deletedIndex)
        --nextKey;
    return nextKey;
}

void TwMain::FocusKey(int keyIndex) {
    const int row = keyIndex >= 0 ? FKeyModel->RowOfKey(keyIndex) : -1;
    if (row >= 0) {
        const QModelIndex target = FKeyModel->index(row, 0);
        stKeys->setCurrentIndex(target);
        stKeys->scrollTo(target);
    }
    KeyRowChanged();
}

void TwMain::KeyListDoubleClicked() {
    switch (DoubleClickAction) {
    case 1:
    case 3:
        break;
    case 2:
        GotoURL();
        break;
    default:
        if (!ReadOnlyMode)
            EditKey();
        break;
    }
}

bool TwMain::KeyListKeyPressed(int key, Qt::KeyboardModifiers modifiers) {
    const bool command = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Insert ||
                         key == Qt::Key_Delete;
    if (!command || (modifiers & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (!IsFileOpen() || ReadOnlyMode)
        return true;
    Guarded([&] {
        if (key == Qt::Key_Insert)
            NewKey();
        else if (key == Qt::Key_Delete)
            DeleteKey();
        else
            EditKey();
    });
    return true;
}
