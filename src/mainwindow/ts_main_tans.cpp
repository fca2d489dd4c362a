// The TAN list view: the TANs of the chosen TAN list, a check box for the used ones, and the
// TAN workflows of the window.
#include "ts_main_tans.h"
#include "ts_main_app.h"
#include "ts_main_session.h"
#include "ts_main_tanmodel.h"
#include "ts_main_widgets.h"

#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_nlist.h"
#include "ts_tan.h"
#include "ts_tlst.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

TTanListPane::TTanListPane(QWidget* parent, TKeyFileSession& session, TTextLookup texts,
                           std::function<const TIniFile&()> userSettings,
                           std::function<void(const QString&)> copySecret)
    : QObject(parent), FSession(session), FTexts(std::move(texts)),
      FUserSettings(std::move(userSettings)), FCopySecret(std::move(copySecret)) {
    stTanList = NewListView(parent, "stTanList");
    stTanList->setAlternatingRowColors(true);
    // No TAN leaves the view on a drag image.
    stTanList->setDragEnabled(false);
    FTanModel = new TTanListModel([this] { return &FSession.Document(); }, this);
    FTanModel->SetCheckable([this] { return Writable(); });
    stTanList->setModel(FTanModel);
    QHeaderView* header = stTanList->header();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    // The TAN column holds ten digits beside its check box, the BEN column ten digits: the
    // longest either can be. A cell's text keeps the view's margins on both sides, and the
    // delegate rounds its measure up by a pixel or two.
    const QStyle* style = stTanList->style();
    const int digits =
        stTanList->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")) +
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, stTanList) + 2);
    const int widths[] = {std::max(70, digits + 2 * style->pixelMetric(QStyle::PM_IndicatorWidth)),
                          std::max(50, digits), 100, 100, 200};
    for (int column = 0; column < TTanListModel::ColumnCount; ++column)
        header->resizeSection(column, widths[column]);

    // The header names what is in front: a list renamed while another node is shown leaves it
    // alone.
    connect(FTanModel, &TTanListModel::ShownListRenamed, this, [this] {
        if (stTanList->isVisibleTo(stTanList->window()))
            ShowCaption(FTanModel->ShownList());
    });
    connect(FTanModel, &TTanListModel::UsedToggled, this,
            [this](int tanIndex, bool used) { RunGuarded([&] { SetUsed(tanIndex, used); }); });
    connect(stTanList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit CurrentTanChanged(); });
    connect(header, &QHeaderView::sectionClicked, this,
            [this](int column) { SetSortColumn(column); });
    connect(stTanList, &QAbstractItemView::doubleClicked, this,
            [this] { RunGuarded([this] { emit DoubleClicked(); }); });
    stTanList->installEventFilter(new TKeyPressHook(stTanList, [this](QKeyEvent* event) {
        if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        const int key = event->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Insert ||
            key == Qt::Key_Delete) {
            if (Writable())
                RunGuarded([&] { emit KeyCommand(key); });
            return true;
        }
        if (key == Qt::Key_Space) {
            // The box is switched from whichever cell of the row has the focus.
            const QModelIndex current = stTanList->currentIndex();
            if (current.isValid()) {
                const QModelIndex box = FTanModel->index(current.row(), 0);
                const bool used = box.data(Qt::CheckStateRole).toInt() == Qt::Checked;
                FTanModel->setData(box, used ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
            }
            return true;
        }
        return false;
    }));
}

bool TTanListPane::Writable() const {
    return FSession.IsFileOpen() && !FSession.ReadOnlyMode();
}

ts::TTanList* TTanListPane::List(int index) const {
    ts::TTanListList& lists = FSession.Document().TanLists();
    return index >= 0 && index < lists.Count() ? &lists.Items(index) : nullptr;
}

void TTanListPane::FillTanList(int index) {
    FTanModel->Fill(index);
    stTanList->setCurrentIndex({});
    ShowCaption(index);
}

void TTanListPane::ShowCaption(int index) {
    // The name as the document keeps it, not as it was typed.
    if (const ts::TTanList* list = List(index))
        emit CaptionChanged(DecodeCp1252(list->Name()));
}

void TTanListPane::ClearTanList() {
    FTanModel->Clear();
}

int TTanListPane::SelectedTanIndex() const {
    const QModelIndex current = stTanList->currentIndex();
    return current.isValid() ? FTanModel->Row(current.row()).TanIndex : -1;
}

void TTanListPane::SetSortColumn(int column) {
    FTanModel->SetSortColumn(column);
    stTanList->header()->setSortIndicator(FTanModel->SortColumn(), Qt::AscendingOrder);
}

void TTanListPane::FocusTan(int tanIndex) {
    const int row = FTanModel->RowOfTan(tanIndex);
    if (row < 0)
        return;
    const QModelIndex index = FTanModel->index(row, 0);
    stTanList->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect |
                                                            QItemSelectionModel::Rows);
    stTanList->scrollTo(index);
}

void TTanListPane::SetUsed(int tanIndex, bool used) {
    const int index = FTanModel->ShownList();
    ts::TTanList* list = List(index);
    if (!Writable() || !list || tanIndex < 0 || tanIndex >= list->Count())
        return;
    list->Tans(tanIndex).SetUsed(used);
    // Setting the flag alone does not mark the document changed.
    FSession.Document().SetModified(true);
    emit CurrentTanChanged();
}

void TTanListPane::GetNextTan(int index) {
    ts::TTanListList& lists = FSession.Document().TanLists();
    if (lists.Count() == 0)
        return;
    QStringList names;
    for (const ts::Bytes& name : lists.GetNames())
        names.append(DecodeCp1252(name));
    int chosen = index >= 0 && index < lists.Count() ? index : 0;
    if (!InputChoiceDlg(FTexts(QStringLiteral("MsgNextTan1")),
                        FTexts(QStringLiteral("MsgNextTan2")),
                        FTexts(QStringLiteral("MsgNextTan3")), names, chosen))
        return;
    ts::TTanList* list = List(chosen);
    const int next = list ? list->NextFreeTan() : -1;
    if (next < 0)
        return;
    TwTanProperties dialog(FUserSettings(), FCopySecret, stTanList->window());
    if (!dialog.EditTan(list->Tans(next), true))
        return;
    // The rows followed the document already; a fill shows the list as it now stands.
    if (chosen == index)
        FillTanList(chosen);
    emit CurrentTanChanged();
}

int TTanListPane::NewTanList() {
    TwNewTANList dialog(stTanList->window());
    if (!dialog.Execute())
        return -1;
    ts::TSecretList& document = FSession.Document();
    const int index = document.TanLists().Add(dialog.CreateTanList(document));
    document.SetModified(true);
    return index;
}

bool TTanListPane::DeleteTanList(int index) {
    const ts::TTanList* list = List(index);
    if (!list)
        return false;
    const QString text =
        FormatString(FTexts(QStringLiteral("MsgDeleteTanList2")), {DecodeCp1252(list->Name())});
    if (ShowMsgHeadline(FTexts(QStringLiteral("MsgDeleteTanList1")), text, mkConfirmation,
                        {mbYes, mbNo}) != mrYes)
        return false;
    // The view lets go of the list's rows as the document tells it.
    FSession.Document().TanLists().DeleteList(index);
    return true;
}

void TTanListPane::NewTan(int index) {
    ts::TTanList* list = List(index);
    if (!list)
        return;
    TwTanProperties dialog(FUserSettings(), FCopySecret, stTanList->window());
    // On OK the rows already took the new TAN, sorted into place, unfocused.
    dialog.NewTan(*list);
    emit CurrentTanChanged();
}

void TTanListPane::EditTan(int index) {
    ts::TTanList* list = List(index);
    const int tan = SelectedTanIndex();
    if (list && tan >= 0 && tan < list->Count()) {
        TwTanProperties dialog(FUserSettings(), FCopySecret, stTanList->window());
        dialog.EditTan(list->Tans(tan), false);
    }
    emit CurrentTanChanged();
}

void TTanListPane::DeleteTan(int index) {
    ts::TTanList* list = List(index);
    const int tan = SelectedTanIndex();
    if (list && tan >= 0 && tan < list->Count()) {
        // The row after the focused one in the shown order takes the focus, or the one before
        // it when it was the last.
        const int row = stTanList->currentIndex().row();
        const int neighbour =
            FTanModel->Row(row + 1 < FTanModel->Count() ? row + 1 : row - 1).TanIndex;
        FTanModel->ExpectRemoval(tan);
        list->DeleteTan(tan);
        if (neighbour >= 0)
            FocusTan(neighbour > tan ? neighbour - 1 : neighbour);
    }
    emit CurrentTanChanged();
}

void TTanListPane::AppendTans(int index) {
    if (ts::TTanList* list = List(index)) {
        TwTanListBulkEdit dialog(stTanList->window());
        if (dialog.AppendTans(*list))
            FillTanList(index);
    }
    emit CurrentTanChanged();
}
