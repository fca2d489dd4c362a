// The view models of the main window: the category tree and the key list. Their rows hold only
// numbers (node kinds, category numbers, key indices); every text is fetched from the document
// when a view paints, sorts or searches, so no key text stays in memory between operations.
// Once built, each model listens to the document and keeps its rows in step with it.
#pragma once

#include "ts_class.h"

#include <QAbstractItemModel>
#include <QAbstractTableModel>
#include <QColor>
#include <QElapsedTimer>
#include <QIcon>
#include <QKeyEvent>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTreeView>

#include <cstdint>
#include <functional>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

// The kinds of the category tree's nodes; nkNone when no node is current.
enum TNodeKind : int {
    nkKeysRoot = 1,
    nkCategory = 2,
    nkTanRoot = 3,
    nkTanList = 4,
    nkNone = 5,
};

// One node of the category tree. Number: the category number of a category node (-1 All,
// 0 Unfiled, n the document's n-th category), the TAN list's index of a TAN list node, 0 for
// the roots.
struct TCategoryNodeData {
    quint8 Kind = 0;
    qint32 Number = 0;
    bool operator==(const TCategoryNodeData&) const = default;
};

// One row of the key list: the index of its key in the document.
struct TKeyNodeData {
    qint32 KeyIndex = -1;
};

// Texts compared the way the program sorts and searches: the letters a to z as A to Z, every
// other character by its code; a text that is the beginning of another comes first.
int CompareFolded(std::string_view a, std::string_view b);
// Whether text begins with prefix, a to z matching A to Z.
bool StartsWithFolded(std::string_view text, std::string_view prefix);
// Dates: equal compare equal, a missing date (0 or less) after any date, else the earlier first.
int CompareDates(double a, double b);

// The order of two children of one parent in the category tree: All first, Unfiled last, user
// categories by name; nodes of other kinds compare equal.
int CompareCategoryNodes(const ts::TSecretList& document, const TCategoryNodeData& a,
                         const TCategoryNodeData& b);

// The document a model shows; nullptr while there is none.
using TDocumentSource = std::function<const ts::TSecretList*()>;

// A model's tie to the document it shows: the subscription, renewed when the source hands out
// another document, and the revision of the document the rows were last brought up to.
class TDocumentFollower {
public:
    TDocumentFollower(TDocumentSource source, std::function<ts::TDocumentObserver()> observer);

    const ts::TSecretList* Document() const { return FSource ? FSource() : nullptr; }
    // The rows were just built from the document as it is: subscribes unless already.
    void Synced();
    // Whether the change being told still needs handling; false when the rows were built
    // after it was made (a view may rebuild them while an earlier listener is told).
    bool Take();

private:
    TDocumentSource FSource;
    std::function<ts::TDocumentObserver()> FObserver;
    const ts::TSecretList* FFollowed = nullptr;
    ts::TObserverToken FToken;
    std::uint64_t FRevision = 0;
};

// The background of a list row: counted from 0 in the shown order, the first row is tinted.
inline QColor RowStripe(int row) {
    return row % 2 == 0 ? QColor(238, 238, 255) : QColor(Qt::white);
}

// Looks up a text of the main window's string table by key.
using TTextLookup = std::function<QString(const QString& key)>;
// Looks up a picture of an image list by its position.
using TImageLookup = std::function<QIcon(int index)>;

// The pictures of the tree's nodes in the main image list.
inline constexpr int KeysRootImage = 39;
inline constexpr int CategoryImage = 40;
inline constexpr int TanRootImage = 37;
inline constexpr int TanListImage = 41;

// The mime type of key-list rows on their way to a category.
inline constexpr char KeyRowsMimeType[] = "application/x-tolvarsecrets-keyrows";

class TCategoryModel : public QAbstractItemModel {
    Q_OBJECT
public:
    TCategoryModel(const ts::TSecretList& document, TTextLookup texts, QObject* parent = nullptr);
    TCategoryModel(TDocumentSource document, TTextLookup texts, QObject* parent = nullptr);

    // Where the nodes' pictures come from (the main image list).
    void SetImages(TImageLookup images);

    // Rebuilds the two roots and their children from the document, sorted.
    void Build();
    void Clear();

    QModelIndex KeysRoot() const;
    QModelIndex TanRoot() const;
    QModelIndex AllNode() const;
    QModelIndex UnfiledNode() const;
    // The node of a category number or TAN list index; invalid when there is none.
    QModelIndex FindCategory(int number) const;
    QModelIndex FindTanList(int index) const;
    // Kind 0 for an invalid index.
    TCategoryNodeData NodeData(const QModelIndex& index) const;

    // Repaints every text (after a language switch or a rename).
    void Retext();

    // Keys may be dropped onto a category only while allowed says so (not in read-only mode).
    void SetDropAllowed(std::function<bool()> allowed) { FDropAllowed = std::move(allowed); }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    Qt::DropActions supportedDropActions() const override;
    bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                         const QModelIndex& parent) const override;
    bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                      const QModelIndex& parent) override;

signals:
    // The user confirmed a new text for a user category or a TAN list; the receiver writes it
    // into the document.
    void RenameRequested(TCategoryNodeData node, const QString& text);
    // Rows of the key list were dropped onto the category with this number.
    void KeysDropped(int number);

private:
    struct TRoot {
        TCategoryNodeData Data;
        std::vector<TCategoryNodeData> Children;
    };

    QString NodeText(const TCategoryNodeData& node) const;
    void SortChildren(TRoot& root);
    const ts::TSecretList* Doc() const;
    ts::TDocumentObserver Observer();
    // The document's calls; the tree follows them once built.
    void CategoryAdded(int number);
    void CategoryRemoved(int number);
    void TanListAdded(int index);
    void TanListRemoved(int index);
    // Repaints the node with this kind and number.
    void NodeRenamed(TNodeKind kind, int number);
    // Takes out the child of a root, after the numbers of the rest were brought in step.
    void RemoveChild(std::size_t root, std::size_t row);

    TTextLookup FTexts;
    TImageLookup FImages;
    std::vector<TRoot> FRoots;
    std::function<bool()> FDropAllowed;
    TDocumentFollower FFollower;
};

// The in-place editor of the tree: a name the key file can hold (40 Windows-1252 characters).
class TCategoryNameDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
};

class TKeyListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int ColumnCount = 6;

    explicit TKeyListModel(const ts::TSecretList& document, QObject* parent = nullptr);
    explicit TKeyListModel(TDocumentSource document, QObject* parent = nullptr);
    ~TKeyListModel() override;

    // Where the key symbols in column 0 come from (the symbol image list).
    void SetSymbols(TImageLookup symbols);

    // Header captions in column order.
    void SetColumnTitles(const QStringList& titles);

    int Count() const { return static_cast<int>(FRows.size()); }
    TKeyNodeData Row(int row) const;
    // The row of a key; -1 when none shows it.
    int RowOfKey(int keyIndex) const;

    // One row per key of category number (-1: all keys) in document order, then sorted. From
    // then on the rows follow the document: a key that joins the category gets a row sorted
    // into place, one that leaves it or is deleted loses its row, an edited one is repainted
    // and stays where it is until the next sort.
    void Fill(int number);
    // No rows, and none until the next Fill.
    void Clear();

    int SortColumn() const { return FSortColumn; }
    // Clamps to -1..5; a new column re-sorts, the same column leaves the order. True when the
    // column changed.
    bool SetSortColumn(int column);
    // Stable sort by the sort column.
    void Sort();

    // The text of a cell as the list shows it.
    QString CellText(int row, int column) const;

    // The first row at or after startRow (going on at the top) whose text in the sort column
    // begins with search (a to z matching A to Z); every row matches while the sort column is
    // a date column, none while there is no sort column. -1 when no row matches.
    int FindIncremental(const QString& search, int startRow) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QStringList mimeTypes() const override;
    QMimeData* mimeData(const QModelIndexList& indexes) const override;
    Qt::DropActions supportedDragActions() const override;

private:
    ts::TDocumentObserver Observer();
    // The document's calls; the list follows them once filled.
    void KeyAdded(int keyIndex);
    void KeyRemoved(int keyIndex);
    void KeyChanged(int keyIndex);
    void CategoryRemoved(int number);
    void Refill();
    bool Shows(int keyIndex) const;
    void AppendRow(int keyIndex);
    void RemoveRow(int row);
    // The key of a row was edited: repaint it. Its row stays where it is until the next sort.
    void Repaint(int row);
    // The bytes of a text column of a key (0 to 3).
    std::string FieldOf(int keyIndex, int column) const;
    double DateOf(int keyIndex, int column) const;
    // Reorders the rows by position list order (order[i] = old position of the new row i),
    // keeping the views' current and selected rows on their keys.
    void ApplyOrder(const std::vector<int>& order);
    int FindSorted(std::string_view search, int startRow) const;
    bool RowMatches(int row, std::string_view search) const;
    bool IsStray(int row) const;
    // The two rows' texts in the sort column, compared.
    int CompareRows(int a, int b) const;
    const ts::TSecretList* Doc() const;

    // Wipes the texts handed to the views; they are fetched from the keys again.
    void ForgetCellTexts() const;

    TImageLookup FSymbols;
    std::vector<TKeyNodeData> FRows;
    // The texts of the cells the views asked for, by key and column. The views copy and free
    // what the model hands them at every paint; while the model holds each text, those copies
    // share its buffer, and it is wiped here when the keys or the rows change.
    mutable std::map<std::pair<int, int>, QString> FCellTexts;
    // The category the rows show while Filled.
    int FShown = -1;
    bool FFilled = false;
    QStringList FTitles;
    int FSortColumn = -1;
    // Set while the rows stand in the order of the sort column, so a search may halve.
    bool FOrdered = false;
    // Rows edited since the last sort whose text no longer fits their place (ascending).
    std::vector<int> FStrays;
    static constexpr std::size_t MaxStrays = 4096;
    TDocumentFollower FFollower;
};

// Hands the key presses of a widget to a handler before the widget sees them; a handler that
// returns true has used the key.
class TKeyPressHook : public QObject {
public:
    TKeyPressHook(QObject* parent, std::function<bool(QKeyEvent*)> handler)
        : QObject(parent), FHandler(std::move(handler)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::function<bool(QKeyEvent*)> FHandler;
};

// The incremental search of a key list view: typed characters within a second of each other
// add up to one search text; the first matching row at or after the current one (going on at
// the top) becomes current and selected; with no match the current row stays.
class TKeySearch {
public:
    // Adds text to the search; false when the view shows no key list.
    bool Type(QAbstractItemView* view, const QString& text);
    // Whether a key press types into the search (printable text without Ctrl, Alt or Meta).
    static bool IsSearchKey(const QKeyEvent* event);
    // The search text gathered so far (empty after a pause).
    const QString& Text() const { return FSearch; }

private:
    QString FSearch;
    QElapsedTimer FLastKey;
};

// A key list view whose typed search follows the program's own matching rule.
class TKeyListView : public QTreeView {
    Q_OBJECT
public:
    explicit TKeyListView(QWidget* parent = nullptr);

    void keyboardSearch(const QString& search) override;
    const QString& SearchText() const { return FSearch.Text(); }

private:
    TKeySearch FSearch;
};
