#include "ts_main_models.h"

#include "tl_ctrls.h"
#include "tl_utils.h"
#include "ts_class.h"

#include <QColor>
#include <QDataStream>
#include <QIODevice>
#include <QMimeData>

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

inline unsigned char Fold(char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

// The sort keys of one sort: each row's text folded, side by side in one buffer that is wiped
// when the sort is done.
class TFoldedKeys {
public:
    explicit TFoldedKeys(std::size_t rows) : FSpans(rows) {}
    ~TFoldedKeys() { ts::SecureWipe(FBuffer.data(), FBuffer.size()); }
    TFoldedKeys(const TFoldedKeys&) = delete;
    TFoldedKeys& operator=(const TFoldedKeys&) = delete;

    // Enough for every row's text: the buffer must never move, which would leave a copy behind
    // unwiped.
    void Reserve(std::size_t bytes) { FBuffer.reserve(bytes); }
    // Rows may come in any order.
    void Add(std::size_t row, std::string_view text) {
        const std::size_t at = FBuffer.size();
        FBuffer.resize(at + text.size());
        std::transform(text.begin(), text.end(), FBuffer.begin() + static_cast<std::ptrdiff_t>(at),
                       [](char c) { return static_cast<char>(Fold(c)); });
        FSpans[row] = {static_cast<std::uint32_t>(at), static_cast<std::uint32_t>(text.size())};
    }
    bool Less(std::size_t a, std::size_t b) const {
        const TSpan& x = FSpans[a];
        const TSpan& y = FSpans[b];
        const int c = std::memcmp(FBuffer.data() + x.Offset, FBuffer.data() + y.Offset,
                                  std::min(x.Length, y.Length));
        return c != 0 ? c < 0 : x.Length < y.Length;
    }

private:
    struct TSpan {
        std::uint32_t Offset = 0;
        std::uint32_t Length = 0;
    };
    std::vector<char> FBuffer;
    std::vector<TSpan> FSpans;
};

} // namespace

int CompareFolded(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const unsigned char x = Fold(a[i]);
        const unsigned char y = Fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

bool StartsWithFolded(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (Fold(text[i]) != Fold(prefix[i]))
            return false;
    return true;
}

int CompareDates(double a, double b) {
    const bool hasA = a > 0;
    const bool hasB = b > 0;
    if (!hasA || !hasB)
        return hasA == hasB ? 0 : (hasA ? -1 : 1);
    if (a == b)
        return 0;
    return a < b ? -1 : 1;
}

int CompareCategoryNodes(const ts::TSecretList& document, const TCategoryNodeData& a,
                         const TCategoryNodeData& b) {
    if (a.Kind != nkCategory || b.Kind != nkCategory)
        return 0;
    if (a.Number == b.Number)
        return 0;
    // All before everything, Unfiled after everything.
    if (a.Number == -1 || b.Number == 0)
        return -1;
    if (b.Number == -1 || a.Number == 0)
        return 1;
    const auto& names = document.Categories();
    const auto nameOf = [&names](int number) -> std::string_view {
        return number >= 1 && number <= static_cast<int>(names.size())
                   ? std::string_view(names[static_cast<std::size_t>(number - 1)])
                   : std::string_view();
    };
    return CompareFolded(nameOf(a.Number), nameOf(b.Number));
}

// ---- Following the document -------------------------------------------------------------

TDocumentFollower::TDocumentFollower(TDocumentSource source,
                                     std::function<ts::TDocumentObserver()> observer)
    : FSource(std::move(source)), FObserver(std::move(observer)) {}

void TDocumentFollower::Synced() {
    const ts::TSecretList* document = Document();
    // A token that went inactive belonged to a document that is gone, even at the same address.
    if (document != FFollowed || !FToken.Active()) {
        FToken = document ? document->Subscribe(FObserver()) : ts::TObserverToken();
        FFollowed = document;
    }
    if (document)
        FRevision = document->Revision();
}

bool TDocumentFollower::Take() {
    const ts::TSecretList* document = Document();
    if (!document || document != FFollowed || document->Revision() <= FRevision)
        return false;
    FRevision = document->Revision();
    return true;
}

// ---- Key list ---------------------------------------------------------------------------

TKeyListModel::TKeyListModel(const ts::TSecretList& document, QObject* parent)
    : TKeyListModel([&document] { return &document; }, parent) {}

TKeyListModel::TKeyListModel(TDocumentSource document, QObject* parent)
    : QAbstractTableModel(parent), FFollower(std::move(document), [this] { return Observer(); }) {}

const ts::TSecretList* TKeyListModel::Doc() const {
    return FFollower.Document();
}

ts::TDocumentObserver TKeyListModel::Observer() {
    ts::TDocumentObserver observer;
    observer.KeyAdded = [this](int index) { KeyAdded(index); };
    observer.KeyRemoved = [this](int index) { KeyRemoved(index); };
    observer.KeyChanged = [this](int index) { KeyChanged(index); };
    observer.CategoryRemoved = [this](int number) { CategoryRemoved(number); };
    observer.Replaced = [this] { Refill(); };
    return observer;
}

TKeyListModel::~TKeyListModel() {
    ForgetCellTexts();
}

void TKeyListModel::SetSymbols(TImageLookup symbols) {
    FSymbols = std::move(symbols);
}

void TKeyListModel::SetColumnTitles(const QStringList& titles) {
    FTitles = titles;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

TKeyNodeData TKeyListModel::Row(int row) const {
    return row >= 0 && row < Count() ? FRows[static_cast<std::size_t>(row)] : TKeyNodeData{};
}

int TKeyListModel::RowOfKey(int keyIndex) const {
    for (std::size_t i = 0; i < FRows.size(); ++i)
        if (FRows[i].KeyIndex == keyIndex)
            return static_cast<int>(i);
    return -1;
}

void TKeyListModel::Fill(int number) {
    ForgetCellTexts();
    FFollower.Synced();
    FShown = number;
    FFilled = true;
    beginResetModel();
    FRows.clear();
    if (const ts::TSecretList* document = Doc())
        for (int i = 0; i < document->Count(); ++i)
            if (number == -1 || document->Secrets(i).Category() == number)
                FRows.push_back({i});
    FOrdered = false;
    FStrays.clear();
    endResetModel();
    Sort();
}

void TKeyListModel::Clear() {
    ForgetCellTexts();
    FFilled = false;
    beginResetModel();
    FRows.clear();
    FOrdered = false;
    FStrays.clear();
    endResetModel();
}

bool TKeyListModel::Shows(int keyIndex) const {
    const ts::TSecretList* document = Doc();
    return document && keyIndex >= 0 && keyIndex < document->Count() &&
           (FShown == -1 || document->Secrets(keyIndex).Category() == FShown);
}

void TKeyListModel::KeyAdded(int keyIndex) {
    ForgetCellTexts();
    if (!FFilled || !FFollower.Take())
        return;
    for (TKeyNodeData& node : FRows)
        if (node.KeyIndex >= keyIndex)
            ++node.KeyIndex;
    if (Shows(keyIndex))
        AppendRow(keyIndex);
}

void TKeyListModel::KeyRemoved(int keyIndex) {
    ForgetCellTexts();
    if (!FFilled || !FFollower.Take())
        return;
    // The rows that stay point at their keys again before any view hears of the removal.
    int row = -1;
    for (std::size_t i = 0; i < FRows.size(); ++i) {
        if (FRows[i].KeyIndex == keyIndex) {
            row = static_cast<int>(i);
            FRows[i].KeyIndex = -1;
        } else if (FRows[i].KeyIndex > keyIndex) {
            --FRows[i].KeyIndex;
        }
    }
    if (row >= 0)
        RemoveRow(row);
}

void TKeyListModel::KeyChanged(int keyIndex) {
    ForgetCellTexts();
    if (!FFilled || !FFollower.Take())
        return;
    const int row = RowOfKey(keyIndex);
    const bool shows = Shows(keyIndex);
    if (row >= 0 && shows)
        Repaint(row);
    else if (row >= 0)
        RemoveRow(row);
    else if (shows)
        AppendRow(keyIndex);
}

// The numbers of the categories after it moved down, and keys may be gone or unfiled.
void TKeyListModel::CategoryRemoved(int number) {
    if (!FFilled || !FFollower.Take())
        return;
    if (FShown == number)
        Clear();
    else
        Fill(FShown > number ? FShown - 1 : FShown);
}

void TKeyListModel::Refill() {
    if (FFilled && FFollower.Take())
        Fill(FShown);
}

void TKeyListModel::AppendRow(int keyIndex) {
    const int row = Count();
    beginInsertRows({}, row, row);
    FRows.push_back({keyIndex});
    endInsertRows();
    Sort();
}

void TKeyListModel::RemoveRow(int row) {
    // Rows after it change their numbers: no edited row is known out of place any more.
    FStrays.clear();
    FOrdered = false;
    beginRemoveRows({}, row, row);
    FRows.erase(FRows.begin() + row);
    endRemoveRows();
    Sort();
}

void TKeyListModel::Repaint(int row) {
    if (FOrdered && FSortColumn < 4 && !IsStray(row)) {
        // The row stays where it is; if its new text no longer fits between its neighbours,
        // searches look at it on its own until the next sort.
        const auto neighbour = [this](int from, int step) {
            for (int r = from + step; r >= 0 && r < Count(); r += step)
                if (!IsStray(r))
                    return r;
            return -1;
        };
        const int before = neighbour(row, -1);
        const int after = neighbour(row, +1);
        const bool inOrder = (before < 0 || CompareRows(before, row) <= 0) &&
                             (after < 0 || CompareRows(row, after) <= 0);
        if (!inOrder) {
            FStrays.insert(std::lower_bound(FStrays.begin(), FStrays.end(), row), row);
            if (FStrays.size() > MaxStrays) {
                FOrdered = false;
                FStrays.clear();
            }
        }
    }
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

bool TKeyListModel::IsStray(int row) const {
    return std::binary_search(FStrays.begin(), FStrays.end(), row);
}

int TKeyListModel::CompareRows(int a, int b) const {
    std::string x = FieldOf(FRows[static_cast<std::size_t>(a)].KeyIndex, FSortColumn);
    std::string y = FieldOf(FRows[static_cast<std::size_t>(b)].KeyIndex, FSortColumn);
    const int c = CompareFolded(x, y);
    ts::SecureWipe(x);
    ts::SecureWipe(y);
    return c;
}

bool TKeyListModel::SetSortColumn(int column) {
    column = std::clamp(column, -1, ColumnCount - 1);
    if (column == FSortColumn)
        return false;
    FSortColumn = column;
    Sort();
    return true;
}

std::string TKeyListModel::FieldOf(int keyIndex, int column) const {
    const ts::TSecretList* document = Doc();
    if (!document || keyIndex < 0 || keyIndex >= document->Count())
        return {};
    const ts::TSecret& key = document->Secrets(keyIndex);
    switch (column) {
    case 0:
        return key.Description();
    case 1:
        return key.Login();
    case 2:
        return key.Password();
    case 3:
        return key.URL();
    default:
        return {};
    }
}

double TKeyListModel::DateOf(int keyIndex, int column) const {
    const ts::TSecretList* document = Doc();
    if (!document || keyIndex < 0 || keyIndex >= document->Count())
        return 0;
    const ts::TSecret& key = document->Secrets(keyIndex);
    return column == 4 ? key.CreationDate() : key.ExpirationDate();
}

void TKeyListModel::Sort() {
    FStrays.clear();
    if (FSortColumn < 0) {
        FOrdered = false;
        return;
    }
    const std::size_t n = FRows.size();
    std::vector<int> order(n);
    std::iota(order.begin(), order.end(), 0);
    if (FSortColumn >= 4) {
        std::vector<double> dates(n);
        for (std::size_t i = 0; i < n; ++i)
            dates[i] = DateOf(FRows[i].KeyIndex, FSortColumn);
        std::stable_sort(order.begin(), order.end(), [&dates](int a, int b) {
            return CompareDates(dates[static_cast<std::size_t>(a)],
                                dates[static_cast<std::size_t>(b)]) < 0;
        });
    } else {
        const ts::TSecretList* document = Doc();
        const ts::TSecret::TTextField fields[] = {
            ts::TSecret::TTextField::Description, ts::TSecret::TTextField::Login,
            ts::TSecret::TTextField::Password, ts::TSecret::TTextField::URL};
        const auto field = fields[FSortColumn];
        TFoldedKeys keys(n);
        keys.Reserve(n *
                     static_cast<std::size_t>(FSortColumn == 3 ? ts::kURLWidth : ts::kTextWidth));
        // Each key's text is unscrambled once into the same buffer, with the password fetched
        // once for the whole sort. The keys are read in their own order, the order they lie in
        // memory, not in the order of the rows, which after a sort by another column is a
        // random one.
        const ts::TSecretBytes password =
            document ? document->SecretMasterPassword() : ts::TSecretBytes();
        const int count = document ? document->Count() : 0;
        std::vector<int> rowOfKey(static_cast<std::size_t>(count), -1);
        for (std::size_t i = 0; i < n; ++i) {
            const int key = FRows[i].KeyIndex;
            if (key >= 0 && key < count)
                rowOfKey[static_cast<std::size_t>(key)] = static_cast<int>(i);
            else
                keys.Add(i, {});
        }
        std::string text;
        for (int key = 0; key < count; ++key) {
            const int row = rowOfKey[static_cast<std::size_t>(key)];
            if (row < 0)
                continue;
            document->Secrets(key).ReadText(field, password, text);
            keys.Add(static_cast<std::size_t>(row), text);
        }
        ts::SecureWipe(text);
        std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
            return keys.Less(static_cast<std::size_t>(a), static_cast<std::size_t>(b));
        });
    }
    ApplyOrder(order);
    FOrdered = true;
}

void TKeyListModel::ApplyOrder(const std::vector<int>& order) {
    bool moved = false;
    for (std::size_t i = 0; i < order.size() && !moved; ++i)
        moved = order[i] != static_cast<int>(i);
    if (!moved)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> newRowOf(order.size());
    std::vector<TKeyNodeData> rows(order.size());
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

QString TKeyListModel::CellText(int row, int column) const {
    if (row < 0 || row >= Count() || column < 0 || column >= ColumnCount)
        return {};
    const int key = FRows[static_cast<std::size_t>(row)].KeyIndex;
    if (column >= 4) {
        const double date = DateOf(key, column);
        return date > 0 ? DateValueToText(date) : QString();
    }
    QString& cached = FCellTexts[{key, column}];
    if (cached.isNull()) {
        std::string text = FieldOf(key, column);
        cached = DecodeCp1252(text);
        ts::SecureWipe(text);
    }
    return cached;
}

void TKeyListModel::ForgetCellTexts() const {
    for (auto& [cell, text] : FCellTexts)
        WipeSharedText(text);
    FCellTexts.clear();
}

int TKeyListModel::FindIncremental(const QString& search, int startRow) const {
    const int n = Count();
    // Without a sort column there is no text to match.
    if (n == 0 || FSortColumn < 0)
        return -1;
    const int start = startRow >= 0 && startRow < n ? startRow : 0;
    if (FSortColumn >= 4)
        return start;
    std::string bytes;
    if (!EncodeCp1252(search, bytes))
        return -1;
    if (bytes.empty())
        return start;
    if (FOrdered)
        return FindSorted(bytes, start);
    for (int k = 0; k < n; ++k) {
        const int row = (start + k) % n;
        if (RowMatches(row, bytes))
            return row;
    }
    return -1;
}

bool TKeyListModel::RowMatches(int row, std::string_view search) const {
    std::string text = FieldOf(FRows[static_cast<std::size_t>(row)].KeyIndex, FSortColumn);
    const bool match = StartsWithFolded(text, search);
    ts::SecureWipe(text);
    return match;
}

// The rows stand in the order of the sort column (but for the strays), so the matching rows
// among them form one block that two halvings find.
int TKeyListModel::FindSorted(std::string_view search, int start) const {
    std::vector<int> ordered;
    if (!FStrays.empty()) {
        ordered.reserve(FRows.size() - FStrays.size());
        for (int row = 0; row < Count(); ++row)
            if (!std::binary_search(FStrays.begin(), FStrays.end(), row))
                ordered.push_back(row);
    }
    const int m = FStrays.empty() ? Count() : static_cast<int>(ordered.size());
    const auto rowAt = [&](int i) {
        return FStrays.empty() ? i : ordered[static_cast<std::size_t>(i)];
    };
    // Compares the beginning of a row's text, as long as the search text, with it.
    const auto compareRow = [&](int row) {
        std::string text = FieldOf(FRows[static_cast<std::size_t>(row)].KeyIndex, FSortColumn);
        const int c = CompareFolded(std::string_view(text).substr(0, search.size()), search);
        ts::SecureWipe(text);
        return c;
    };
    int lo = 0, hi = m;
    while (lo < hi) { // the first row not before the search text
        const int mid = lo + (hi - lo) / 2;
        if (compareRow(rowAt(mid)) < 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int blockBegin = lo;
    hi = m;
    while (lo < hi) { // the first row after the block
        const int mid = lo + (hi - lo) / 2;
        if (compareRow(rowAt(mid)) <= 0)
            lo = mid + 1;
        else
            hi = mid;
    }
    const int blockEnd = lo;

    // The first match at or after start, and the first match of all for going round.
    int atOrAfter = -1;
    int first = -1;
    if (blockBegin < blockEnd) {
        first = rowAt(blockBegin);
        int a = blockBegin, b = blockEnd;
        while (a < b) {
            const int mid = a + (b - a) / 2;
            if (rowAt(mid) < start)
                a = mid + 1;
            else
                b = mid;
        }
        if (a < blockEnd)
            atOrAfter = rowAt(a);
    }
    for (int stray : FStrays) {
        if (!RowMatches(stray, search))
            continue;
        if (first < 0 || stray < first)
            first = stray;
        if (stray >= start && (atOrAfter < 0 || stray < atOrAfter))
            atOrAfter = stray;
    }
    return atOrAfter >= 0 ? atOrAfter : first;
}

int TKeyListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : Count();
}

int TKeyListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant TKeyListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() >= Count())
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return CellText(index.row(), index.column());
    case Qt::DecorationRole: {
        if (index.column() != 0)
            return {};
        const int key = FRows[static_cast<std::size_t>(index.row())].KeyIndex;
        const ts::TSecretList* document = Doc();
        if (!FSymbols || !document || key < 0 || key >= document->Count())
            return {};
        return FSymbols(document->Secrets(key).Icon());
    }
    case Qt::BackgroundRole:
        return RowStripe(index.row());
    default:
        return {};
    }
}

QVariant TKeyListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section >= ColumnCount)
        return {};
    return section < FTitles.size() ? FTitles.at(section) : QString();
}

Qt::ItemFlags TKeyListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled |
           Qt::ItemNeverHasChildren;
}

QStringList TKeyListModel::mimeTypes() const {
    return {QString::fromLatin1(KeyRowsMimeType)};
}

// Only key numbers travel, never a key's text: the drag may be offered to other programs.
QMimeData* TKeyListModel::mimeData(const QModelIndexList& indexes) const {
    QByteArray encoded;
    QDataStream stream(&encoded, QIODevice::WriteOnly);
    QList<int> keys;
    for (const QModelIndex& index : indexes) {
        const int key = Row(index.row()).KeyIndex;
        if (key >= 0 && !keys.contains(key))
            keys.append(key);
    }
    stream << keys;
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(KeyRowsMimeType), encoded);
    return data;
}

Qt::DropActions TKeyListModel::supportedDragActions() const {
    return Qt::MoveAction;
}

bool TKeyPressHook::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && FHandler && FHandler(static_cast<QKeyEvent*>(event)))
        return true;
    return QObject::eventFilter(watched, event);
}

// ---- Key list view ----------------------------------------------------------------------

TKeyListView::TKeyListView(QWidget* parent) : QTreeView(parent) {
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
}

void TKeyListView::keyboardSearch(const QString& search) {
    FSearch.Type(this, search);
}

bool TKeySearch::IsSearchKey(const QKeyEvent* event) {
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint();
}

bool TKeySearch::Type(QAbstractItemView* view, const QString& text) {
    auto* keys = qobject_cast<TKeyListModel*>(view->model());
    if (!keys)
        return false;
    if (text.isEmpty())
        return true;
    if (!FLastKey.isValid() || FLastKey.elapsed() > 1000)
        FSearch.clear();
    FLastKey.restart();
    FSearch += text;
    const QModelIndex current = view->currentIndex();
    const int row = keys->FindIncremental(FSearch, current.isValid() ? current.row() : 0);
    if (row < 0)
        return true;
    const QModelIndex target = keys->index(row, current.isValid() ? current.column() : 0);
    if (target != current)
        view->setCurrentIndex(target);
    else
        view->selectionModel()->select(target, QItemSelectionModel::ClearAndSelect |
                                                   QItemSelectionModel::Rows);
    view->scrollTo(target);
    return true;
}
