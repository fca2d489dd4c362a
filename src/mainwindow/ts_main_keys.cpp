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

#include <QDrag>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScopedValueRollback>
#include <QTreeView>

void TKeyRowView::focusInEvent(QFocusEvent* event) {
    if (currentIndex().isValid()) {
        QTreeView::focusInEvent(event);
        return;
    }
    // The item view would make the first row current here.
    QAbstractScrollArea::focusInEvent(event);
    viewport()->update();
}

QPixmap TKeyRowView::DragImage() const {
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    QRect area;
    for (const QModelIndex& row : rows)
        area |= visualRect(row);
    if (area.isEmpty())
        return {};
    const qreal scale = devicePixelRatioF();
    QPixmap image(area.size() * scale);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.state |= QStyle::State_Selected;
    for (const QModelIndex& row : rows) {
        option.rect = visualRect(row).translated(-area.topLeft());
        itemDelegateForIndex(row)->paint(&painter, option, row);
    }
    return image;
}

// The item view would picture every column of the rows, the password among them.
void TKeyRowView::startDrag(Qt::DropActions supportedActions) {
    const QModelIndexList rows = selectionModel()->selectedRows(0);
    if (rows.isEmpty())
        return;
    QMimeData* data = model()->mimeData(rows);
    if (!data)
        return;
    auto* drag = new QDrag(this);
    drag->setPixmap(DragImage());
    drag->setMimeData(data);
    drag->exec(supportedActions, defaultDropAction());
}

TKeyListPane::TKeyListPane(QWidget* parent, TKeyFileSession& session, TTextLookup texts)
    : QObject(parent), FSession(session), FTexts(std::move(texts)),
      FFollower([this] { return &FSession.Document(); }, [this] { return Observer(); }) {
    stKeys = NewListView(new TKeyRowView(parent), "stKeys");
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

void TKeyListPane::SetKeyColumnTitles(const QStringList& titles) {
    FKeyModel->SetColumnTitles(titles);
}

ts::TDocumentObserver TKeyListPane::Observer() {
    ts::TDocumentObserver observer;
    // The header names what is in front: a category renamed while another node is shown
    // leaves it alone.
    observer.CategoryRenamed = [this](int number) {
        if (FFollower.Take() && number == FShownCategory && stKeys->isVisibleTo(stKeys->window()))
            emit CaptionChanged(CaptionOf(number));
    };
    return observer;
}

void TKeyListPane::FillKeyList(int number) {
    FShownCategory = number;
    FKeyModel->Fill(number);
    FFollower.Synced();
    // After filling no row is focused, and the preview shows nothing.
    KeyRowChanged();
    emit CaptionChanged(CaptionOf(number));
}

// The name as the document keeps it, not as it was typed.
QString TKeyListPane::CaptionOf(int number) const {
    if (number == -1)
        return FTexts(QStringLiteral("CatAll"));
    if (number == 0)
        return FTexts(QStringLiteral("CatUnfiled"));
    if (number <= static_cast<int>(FSession.Document().Categories().size()))
        return DecodeCp1252(FSession.Document().Categories()[static_cast<size_t>(number - 1)]);
    return {};
}

void TKeyListPane::ClearKeyList() {
    FKeyModel->Clear();
    FShownCategory = -1;
    KeyRowChanged();
}

void TKeyListPane::ResetKeyList() {
    ClearKeyList();
    FFollower.Synced();
    emit CaptionChanged(CaptionOf(-1));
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
    dialog.NewKey(FSession.Document(), category);
    KeyRowChanged();
}

void TKeyListPane::EditKey() {
    const QModelIndex current = stKeys->currentIndex();
    const int index = SelectedKeyIndex();
    if (Writable() && current.isValid() && index >= 0 && index < FSession.Document().Count()) {
        ts::TSecret& key = FSession.Document().Secrets(index);
        const int next = NeighbourKey(current.row(), -1);
        TwKeyProperties dialog(stKeys->window());
        bool edited = false;
        {
            const QScopedValueRollback<bool> unseen(FKeysUpdating, true);
            edited = dialog.EditKey(key);
        }
        // A key moved to another category has left the list.
        if (edited && FKeyModel->RowOfKey(index) < 0) {
            FocusKey(next);
            return;
        }
    }
    KeyRowChanged();
}

void TKeyListPane::DeleteKey() {
    const QModelIndex current = stKeys->currentIndex();
    const int index = SelectedKeyIndex();
    if (Writable() && current.isValid() && index >= 0 && index < FSession.Document().Count()) {
        const int next = NeighbourKey(current.row(), index);
        {
            const QScopedValueRollback<bool> unseen(FKeysUpdating, true);
            FSession.Document().DeleteSecret(index);
        }
        FocusKey(next);
        return;
    }
    KeyRowChanged();
}

// The key whose row takes the focus when the key of row leaves the list: the one after it, or
// the last one. deletedIndex >= 0 names a key that leaves the document, whose higher neighbours
// move down by one.
int TKeyListPane::NeighbourKey(int row, int deletedIndex) const {
    const int next = row + 1 < FKeyModel->Count() ? row + 1 : row - 1;
    int nextKey = next >= 0 ? FKeyModel->Row(next).KeyIndex : -1;
    if (deletedIndex >= 0 && nextKey > deletedIndex)
        --nextKey;
    return nextKey;
}

void TKeyListPane::FocusKey(int keyIndex) {
    const int row = keyIndex >= 0 ? FKeyModel->RowOfKey(keyIndex) : -1;
    if (row >= 0) {
        const QModelIndex target = FKeyModel->index(row, 0);
        stKeys->setCurrentIndex(target);
        stKeys->scrollTo(target);
    }
    KeyRowChanged();
}

void TKeyListPane::AssignDroppedKeys(int number) {
    if (!Writable() || number < 0)
        return;
    ts::TSecretList& document = FSession.Document();
    // A key that leaves the shown category takes its row along: the keys are noted first.
    QList<int> keys;
    for (const QModelIndex& row : stKeys->selectionModel()->selectedRows())
        keys.append(FKeyModel->Row(row.row()).KeyIndex);
    for (const int key : keys) {
        if (key < 0 || key >= document.Count())
            continue;
        document.Secrets(key).SetCategory(number);
        document.SetModified(true);
    }
    FillKeyList(FShownCategory);
}
