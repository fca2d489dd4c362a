#include "ts_main_tanmodel.h"

#include "tl_utils.h"
#include "ts_class.h"

#include <QFont>

#include <algorithm>
#include <numeric>
#include <string>
#include <utility>

namespace {

const char* const ColumnTitles[TTanListModel::ColumnCount] = {"TAN", "BEN", "Datum", "Betrag",
                                                              "Verwendungszweck"};

} // namespace

QString TanAmountText(double amount, bool used, const QString& currency, QChar decimal) {
    if (amount > 0) {
        // The file holds whole cents: every one of them is shown, however large the amount.
        return QString::number(amount, 'f', 2).replace(u'.', decimal) + u' ' + currency;
    }
    if (used)
        return QStringLiteral("-") + decimal + QStringLiteral("-- ") + currency;
    return {};
}

TTanListModel::TTanListModel(TDocumentSource document, QObject* parent)
    : QAbstractTableModel(parent), FFollower(std::move(document), [this] { return Observer(); }) {}

ts::TDocumentObserver TTanListModel::Observer() {
    ts::TDocumentObserver observer;
    observer.TanChanged = [this](int list) { TanChanged(list); };
    observer.TanListRemoved = [this](int list) { TanListRemoved(list); };
    observer.TanListRenamed = [this](int list) {
        if (FFilled && FFollower.Take() && list == FShown)
            emit ShownListRenamed();
    };
    observer.Replaced = [this] {
        if (FFollower.Take())
            Clear();
    };
    return observer;
}

TTanNodeData TTanListModel::Row(int row) const {
    return row >= 0 && row < Count() ? FRows[static_cast<std::size_t>(row)] : TTanNodeData{};
}

int TTanListModel::RowOfTan(int tanIndex) const {
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].TanIndex == tanIndex)
            return static_cast<int>(i);
    return -1;
}

void TTanListModel::Fill(int list) {
    FFollower.Synced();
    FShown = list;
    FFilled = true;
    FExpectedRemoval = -1;
    beginResetModel();
    FRows.clear();
    const ts::TSecretList* document = Doc();
    if (document && list >= 0 && list < document->TanLists().Count()) {
        const int count = document->TanLists().Items(list).Count();
        FRows.reserve(static_cast<std::size_t>(count));
        for (int i = 0; i < count; ++i)
            FRows.push_back({i, list});
    }
    endResetModel();
    Sort();
}

void TTanListModel::Clear() {
    FFilled = false;
    FShown = -1;
    FExpectedRemoval = -1;
    beginResetModel();
    FRows.clear();
    endResetModel();
}

void TTanListModel::TanChanged(int list) {
    if (!FFilled || !FFollower.Take() || list != FShown)
        return;
    const int expected = std::exchange(FExpectedRemoval, -1);
    const ts::TSecretList* document = Doc();
    if (!document || list >= document->TanLists().Count())
        return Clear();
    const int count = document->TanLists().Items(list).Count();
    if (count > Count()) {
        beginInsertRows({}, Count(), count - 1);
        for (int i = Count(); i < count; ++i)
            FRows.push_back({i, list});
        endInsertRows();
        Sort();
    } else if (count == Count() - 1 && RowOfTan(expected) >= 0) {
        // Renumbered first: while the row goes, the others already show their TANs.
        const int row = RowOfTan(expected);
        for (TTanNodeData& node : FRows)
            if (node.TanIndex > expected)
                --node.TanIndex;
        FRows[static_cast<std::size_t>(row)].TanIndex = -1;
        beginRemoveRows({}, row, row);
        FRows.erase(FRows.begin() + row);
        endRemoveRows();
        if (Count() > 0)
            emit dataChanged(index(0, 0), index(Count() - 1, ColumnCount - 1));
    } else if (count != Count()) {
        // Not a change the rows can follow one by one: show the list anew.
        Fill(list);
    } else if (Count() > 0) {
        // An edit: repainted where it stands until the next sort.
        emit dataChanged(index(0, 0), index(Count() - 1, ColumnCount - 1));
    }
}

void TTanListModel::TanListRemoved(int list) {
    if (!FFilled || !FFollower.Take())
        return;
    if (list == FShown) {
        Clear();
    } else if (list < FShown) {
        --FShown;
        for (TTanNodeData& node : FRows)
            node.ListIndex = FShown;
    }
}

const ts::TTan* TTanListModel::TanOf(const TTanNodeData& node) const {
    const ts::TSecretList* document = Doc();
    if (!document || node.ListIndex < 0 || node.ListIndex >= document->TanLists().Count())
        return nullptr;
    const ts::TTanList& list = document->TanLists().Items(node.ListIndex);
    if (node.TanIndex < 0 || node.TanIndex >= list.Count())
        return nullptr;
    return &list.Tans(node.TanIndex);
}

bool TTanListModel::SetSortColumn(int column) {
    column = std::clamp(column, -1, ColumnCount - 1);
    if (column == FSortColumn)
        return false;
    FSortColumn = column;
    Sort();
    return true;
}

void TTanListModel::Sort() {
    // The TAN and BEN columns restore the list order, as does no sort column.
    const std::size_t n = FRows.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (FSortColumn <= 1) {
        if (FSortColumn >= 0)
            std::stable_sort(order.begin(), order.end(), [this](int a, int b) {
                return FRows[static_cast<std::size_t>(a)].TanIndex <
                       FRows[static_cast<std::size_t>(b)].TanIndex;
            });
    } else if (FSortColumn == 4) {
        std::vector<std::string> texts(n);
        for (std::size_t i = 0; i < n; ++i)
            if (const ts::TTan* tan = TanOf(FRows[i]))
                texts[i] = tan->Description();
        std::stable_sort(order.begin(), order.end(), [&texts](int a, int b) {
            return CompareFolded(texts[static_cast<std::size_t>(a)],
                                 texts[static_cast<std::size_t>(b)]) < 0;
        });
        for (std::string& text : texts)
            ts::SecureWipe(text);
    } else {
        // Dates: a TAN without one (0) before any date.
        std::vector<std::pair<bool, double>> keys(n);
        for (std::size_t i = 0; i < n; ++i)
            if (const ts::TTan* tan = TanOf(FRows[i]))
                keys[i] = FSortColumn == 2 ? std::pair{tan->Date() != 0, tan->Date()}
                                           : std::pair{true, tan->Amount()};
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
            return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
        });
    }
    ApplyOrder(order);
}

void TTanListModel::ApplyOrder(const std::vector<int>& order) {
    bool moved = false;
    for (std::size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != static_cast<int>(i);
    if (!moved)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<TTanNodeData> rows(order.size());
    for (std::size_t i = 0; i < order.size(); ++i) {
        newRowOf[static_cast<std::size_t>(order[i])] = static_cast<int>(i);
        rows[i] = FRows[static_cast<std::size_t>(order[i])];
    }
    FRows = std::move(rows);
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    for (const QModelIndex& old : from)
        to.append(index(newRowOf[static_cast<std::size_t>(old.row())], old.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

QString TTanListModel::CellText(int row, int column) const {
    const TTanNodeData node = Row(row);
    const ts::TTan* tan = TanOf(node);
    if (!tan)
        return {};
    const ts::TTanList& list = tan->List();
    switch (column) {
    case 0:
        return list.TanLength() > 0 ? DecodeCp1252(tan->Tan()) : QString();
    case 1:
        return list.BenLength() > 0 ? DecodeCp1252(tan->Ben()) : QString();
    case 2:
        return tan->Date() != 0 ? DateToText(tan->Date()) : QString();
    case 3:
        return TanAmountText(tan->Amount(), tan->Used(), DecodeCp1252(tan->Currency()),
                             RegionalSettings().DecimalSeparator);
    case 4:
        return DecodeCp1252(tan->Description());
    default:
        return {};
    }
}

int TTanListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TTanListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TTanListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() >= Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), index.column());
    case Qt::CheckStateRole: {
        if (index.column() != 0)
            return {};
        const ts::TTan* tan = TanOf(Row(index.row()));
        return tan && tan->Used() ? Qt::Checked : Qt::Unchecked;
    }
    case Qt::FontRole: {
        if (index.column() > 1)
            return {};
        const ts::TTan* tan = TanOf(Row(index.row()));
        if (!tan || !tan->Used())
            return {};
        QFont font;
        font.setStrikeOut(true);
        return font;
    }
    case Qt::TextAlignmentRole:
        return index.column() == 3 ? QVariant(Qt::AlignRight | Qt::AlignVCenter) : QVariant();
    case Qt::BackgroundRole:
        return RowStripe(index.row());
    default:
        return {};
    }
}

bool TTanListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || !index.isValid() || index.column() != 0 ||
        !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    const TTanNodeData node = Row(index.row());
    if (!TanOf(node))
        return false;
    const auto state = static_cast<Qt::CheckState>(value.toInt());
    // Only the two settled states count; a box on its way changes nothing.
    if (state == Qt::PartiallyChecked)
        return false;
    emit UsedToggled(node.TanIndex, state == Qt::Checked);
    return true;
}

QVariant TTanListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(ColumnTitles[section]);
    if (role == Qt::TextAlignmentRole && section == 3)
        return QVariant(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

Qt::ItemFlags TTanListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    if (index.column() == 0 && (!FCheckable || FCheckable()))
        result |= Qt::ItemIsUserCheckable;
    return result;
}
