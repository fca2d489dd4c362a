// The TAN list view: the TANs of the chosen TAN list, a check box for the used ones.
#include "ts_main_tans.h"
#include "ts_main_session.h"
#include "ts_main_widgets.h"

#include "tl_utils.h"
#include "ts_class.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QStandardItemModel>
#include <QTreeView>

namespace {

constexpr int TanIndexRole = Qt::UserRole + 1;
constexpr int ListIndexRole = Qt::UserRole + 2;

} // namespace

TTanListPane::TTanListPane(QWidget* parent, TKeyFileSession& session)
    : QObject(parent), FSession(session) {
    stTanList = NewListView(parent, "stTanList");
    stTanList->setAlternatingRowColors(true);
    FTanModel = new QStandardItemModel(0, 5, this);
    // The column titles are the same in both languages.
    FTanModel->setHorizontalHeaderLabels({QStringLiteral("TAN"), QStringLiteral("BEN"),
                                          QStringLiteral("Datum"), QStringLiteral("Betrag"),
                                          QStringLiteral("Verwendungszweck")});
    stTanList->setModel(FTanModel);
    const int widths[] = {70, 50, 100, 100, 200};
    for (int column = 0; column < 5; ++column)
        stTanList->header()->resizeSection(column, widths[column]);
    connect(stTanList->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { emit CurrentTanChanged(); });
}

void TTanListPane::FillTanList(int index) {
    FTanModel->removeRows(0, FTanModel->rowCount());
    if (index < 0 || index >= FSession.Document().TanLists().Count())
        return;
    const ts::TTanList& list = FSession.Document().TanLists().Items(index);
    const QChar decimal = RegionalSettings().DecimalSeparator;
    for (int i = 0; i < list.Count(); ++i) {
        const ts::TTan& tan = list.Tans(i);
        QString amount;
        if (tan.Amount() > 0)
            amount = QString::number(tan.Amount(), 'f', 2).replace(u'.', decimal) + u' ' +
                     DecodeCp1252(tan.Currency());
        else if (tan.Used())
            amount = QStringLiteral("-") + decimal + QStringLiteral("-- ") +
                     DecodeCp1252(tan.Currency());
        QList<QStandardItem*> row = {
            new QStandardItem(list.TanLength() > 0 ? DecodeCp1252(tan.Tan()) : QString()),
            new QStandardItem(list.BenLength() > 0 ? DecodeCp1252(tan.Ben()) : QString()),
            new QStandardItem(tan.Date() != 0 ? DateToText(tan.Date()) : QString()),
            new QStandardItem(amount), new QStandardItem(DecodeCp1252(tan.Description()))};
        // Shown, not yet switched from here.
        row.first()->setData(tan.Used() ? Qt::Checked : Qt::Unchecked, Qt::CheckStateRole);
        row.first()->setData(i, TanIndexRole);
        row.first()->setData(index, ListIndexRole);
        row.at(3)->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        for (QStandardItem* item : row)
            item->setEditable(false);
        FTanModel->appendRow(row);
    }
    emit CaptionChanged(DecodeCp1252(list.Name()));
}

void TTanListPane::ClearTanList() {
    FTanModel->removeRows(0, FTanModel->rowCount());
}

int TTanListPane::SelectedTanIndex() const {
    const QModelIndex current = stTanList->currentIndex();
    if (!current.isValid())
        return -1;
    return FTanModel->index(current.row(), 0).data(TanIndexRole).toInt();
}
