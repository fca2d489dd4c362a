// The category tree's model: two roots, the categories and the TAN lists below them, kept in
// step with the document through its observers.
#include "ts_main_models.h"

#include "tl_utils.h"
#include "ts_class.h"

#include <QDataStream>
#include <QIODevice>
#include <QLineEdit>
#include <QMimeData>

#include <algorithm>
#include <limits>

namespace {

constexpr int NoParent = 0;
// The number of a node on its way out, whose category or TAN list is already gone.
constexpr qint32 GoneNumber = std::numeric_limits<qint32>::min();

} // namespace

TCategoryModel::TCategoryModel(const ts::TSecretList& document, TTextLookup texts, QObject* parent)
    : TCategoryModel([&document] { return &document; }, std::move(texts), parent) {}

TCategoryModel::TCategoryModel(TDocumentSource document, TTextLookup texts, QObject* parent)
    : QAbstractItemModel(parent), FTexts(std::move(texts)),
      FFollower(std::move(document), [this] { return Observer(); }) {}

const ts::TSecretList* TCategoryModel::Doc() const {
    return FFollower.Document();
}

ts::TDocumentObserver TCategoryModel::Observer() {
    ts::TDocumentObserver observer;
    observer.CategoryAdded = [this](int number) { CategoryAdded(number); };
    observer.CategoryRemoved = [this](int number) { CategoryRemoved(number); };
    observer.CategoryRenamed = [this](int number) { NodeRenamed(nkCategory, number); };
    observer.TanListAdded = [this](int index) { TanListAdded(index); };
    observer.TanListRemoved = [this](int index) { TanListRemoved(index); };
    observer.TanListRenamed = [this](int index) { NodeRenamed(nkTanList, index); };
    observer.Replaced = [this] {
        if (!FRoots.empty() && FFollower.Take())
            Build();
    };
    return observer;
}

void TCategoryModel::SetImages(TImageLookup images) {
    FImages = std::move(images);
}

void TCategoryModel::Build() {
    FFollower.Synced();
    beginResetModel();
    FRoots.clear();
    const ts::TSecretList* document = Doc();
    if (!document) {
        endResetModel();
        return;
    }
    TRoot keys{{nkKeysRoot, 0}, {}};
    keys.Children.push_back({nkCategory, -1});
    const int categories = static_cast<int>(document->Categories().size());
    for (int n = 1; n <= categories; ++n)
        keys.Children.push_back({nkCategory, n});
    keys.Children.push_back({nkCategory, 0});
    SortChildren(keys);
    TRoot tans{{nkTanRoot, 0}, {}};
    for (int i = 0; i < document->TanLists().Count(); ++i)
        tans.Children.push_back({nkTanList, i});
    FRoots.push_back(std::move(keys));
    FRoots.push_back(std::move(tans));
    endResetModel();
}

void TCategoryModel::Clear() {
    beginResetModel();
    FRoots.clear();
    endResetModel();
}

void TCategoryModel::SortChildren(TRoot& root) {
    const ts::TSecretList* document = Doc();
    if (!document)
        return;
    std::stable_sort(root.Children.begin(), root.Children.end(),
                     [document](const TCategoryNodeData& a, const TCategoryNodeData& b) {
                         return CompareCategoryNodes(*document, a, b) < 0;
                     });
}

QModelIndex TCategoryModel::KeysRoot() const {
    return FRoots.empty() ? QModelIndex() : createIndex(0, 0, quintptr(NoParent));
}

QModelIndex TCategoryModel::TanRoot() const {
    return FRoots.size() < 2 ? QModelIndex() : createIndex(1, 0, quintptr(NoParent));
}

QModelIndex TCategoryModel::AllNode() const {
    return FindCategory(-1);
}

QModelIndex TCategoryModel::UnfiledNode() const {
    return FindCategory(0);
}

QModelIndex TCategoryModel::FindCategory(int number) const {
    if (FRoots.empty())
        return {};
    const auto& children = FRoots[0].Children;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].Number == number)
            return createIndex(static_cast<int>(i), 0, quintptr(1));
    return {};
}

QModelIndex TCategoryModel::FindTanList(int index) const {
    if (FRoots.size() < 2)
        return {};
    const auto& children = FRoots[1].Children;
    for (std::size_t i = 0; i < children.size(); ++i)
        if (children[i].Number == index)
            return createIndex(static_cast<int>(i), 0, quintptr(2));
    return {};
}

TCategoryNodeData TCategoryModel::NodeData(const QModelIndex& index) const {
    if (!index.isValid() || index.model() != this)
        return {};
    const auto parentId = static_cast<std::size_t>(index.internalId());
    if (parentId == NoParent)
        return static_cast<std::size_t>(index.row()) < FRoots.size()
                   ? FRoots[static_cast<std::size_t>(index.row())].Data
                   : TCategoryNodeData{};
    if (parentId > FRoots.size())
        return {};
    const auto& children = FRoots[parentId - 1].Children;
    return static_cast<std::size_t>(index.row()) < children.size()
               ? children[static_cast<std::size_t>(index.row())]
               : TCategoryNodeData{};
}

void TCategoryModel::CategoryAdded(int number) {
    const ts::TSecretList* document = Doc();
    if (FRoots.empty() || !document || !FFollower.Take())
        return;
    auto& children = FRoots[0].Children;
    const TCategoryNodeData node{nkCategory, number};
    // After every node it does not come before: equal names keep the older one first.
    const auto at =
        std::upper_bound(children.begin(), children.end(), node,
                         [document](const TCategoryNodeData& a, const TCategoryNodeData& b) {
                             return CompareCategoryNodes(*document, a, b) < 0;
                         });
    const int row = static_cast<int>(at - children.begin());
    beginInsertRows(KeysRoot(), row, row);
    children.insert(at, node);
    endInsertRows();
}

void TCategoryModel::CategoryRemoved(int number) {
    if (FRoots.empty() || !FFollower.Take())
        return;
    std::size_t removed = 0;
    auto& children = FRoots[0].Children;
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].Number == number) {
            removed = i;
            children[i].Number = GoneNumber;
        } else if (children[i].Number > number) {
            --children[i].Number;
        }
    }
    if (children[removed].Number == GoneNumber)
        RemoveChild(0, removed);
}

// TAN lists show in document order: the child in row i is the list at index i.
void TCategoryModel::TanListAdded(int index) {
    if (FRoots.size() < 2 || !FFollower.Take())
        return;
    auto& children = FRoots[1].Children;
    const int row = std::clamp(index, 0, static_cast<int>(children.size()));
    for (TCategoryNodeData& node : children)
        if (node.Number >= index)
            ++node.Number;
    beginInsertRows(TanRoot(), row, row);
    children.insert(children.begin() + row, {nkTanList, index});
    endInsertRows();
}

void TCategoryModel::TanListRemoved(int index) {
    if (FRoots.size() < 2 || !FFollower.Take())
        return;
    auto& children = FRoots[1].Children;
    std::size_t removed = children.size();
    for (std::size_t i = 0; i < children.size(); ++i) {
        if (children[i].Number == index) {
            removed = i;
            children[i].Number = GoneNumber;
        } else if (children[i].Number > index) {
            --children[i].Number;
        }
    }
    if (removed < children.size())
        RemoveChild(1, removed);
}

void TCategoryModel::RemoveChild(std::size_t root, std::size_t row) {
    const QModelIndex parent = createIndex(static_cast<int>(root), 0, quintptr(NoParent));
    beginRemoveRows(parent, static_cast<int>(row), static_cast<int>(row));
    FRoots[root].Children.erase(FRoots[root].Children.begin() + static_cast<std::ptrdiff_t>(row));
    endRemoveRows();
}

// A renamed node keeps its place until the tree is built again.
void TCategoryModel::NodeRenamed(TNodeKind kind, int number) {
    if (FRoots.empty() || !FFollower.Take())
        return;
    const QModelIndex node = kind == nkCategory ? FindCategory(number) : FindTanList(number);
    if (node.isValid())
        emit dataChanged(node, node);
}

void TCategoryModel::Retext() {
    for (std::size_t r = 0; r < FRoots.size(); ++r) {
        const QModelIndex root = createIndex(static_cast<int>(r), 0, quintptr(NoParent));
        emit dataChanged(root, root);
        if (!FRoots[r].Children.empty())
            emit dataChanged(index(0, 0, root),
                             index(static_cast<int>(FRoots[r].Children.size()) - 1, 0, root));
    }
}

QString TCategoryModel::NodeText(const TCategoryNodeData& node) const {
    const auto text = [this](const char* key) {
        return FTexts ? FTexts(QString::fromLatin1(key)) : QString::fromLatin1(key);
    };
    switch (node.Kind) {
    case nkKeysRoot:
        return text("CatKeys");
    case nkTanRoot:
        return text("CatTANs");
    case nkCategory: {
        if (node.Number == -1)
            return text("CatAll");
        if (node.Number == 0)
            return text("CatUnfiled");
        const ts::TSecretList* document = Doc();
        if (!document)
            return {};
        const auto& names = document->Categories();
        if (node.Number >= 1 && node.Number <= static_cast<int>(names.size()))
            return DecodeCp1252(names[static_cast<std::size_t>(node.Number - 1)]);
        return {};
    }
    case nkTanList: {
        const ts::TSecretList* document = Doc();
        if (document && node.Number >= 0 && node.Number < document->TanLists().Count())
            return DecodeCp1252(document->TanLists().Items(node.Number).Name());
        return {};
    }
    default:
        return {};
    }
}

QModelIndex TCategoryModel::index(int row, int column, const QModelIndex& parent) const {
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return static_cast<std::size_t>(row) < FRoots.size()
                   ? createIndex(row, 0, quintptr(NoParent))
                   : QModelIndex();
    if (parent.internalId() != NoParent || static_cast<std::size_t>(parent.row()) >= FRoots.size())
        return {};
    const auto& children = FRoots[static_cast<std::size_t>(parent.row())].Children;
    return static_cast<std::size_t>(row) < children.size()
               ? createIndex(row, 0, quintptr(parent.row() + 1))
               : QModelIndex();
}

QModelIndex TCategoryModel::parent(const QModelIndex& child) const {
    if (!child.isValid() || child.internalId() == NoParent)
        return {};
    return createIndex(static_cast<int>(child.internalId()) - 1, 0, quintptr(NoParent));
}

int TCategoryModel::rowCount(const QModelIndex& parent) const {
    if (!parent.isValid())
        return static_cast<int>(FRoots.size());
    if (parent.column() != 0 || parent.internalId() != NoParent ||
        static_cast<std::size_t>(parent.row()) >= FRoots.size())
        return 0;
    return static_cast<int>(FRoots[static_cast<std::size_t>(parent.row())].Children.size());
}

int TCategoryModel::columnCount(const QModelIndex&) const {
    return 1;
}

QVariant TCategoryModel::data(const QModelIndex& index, int role) const {
    const TCategoryNodeData node = NodeData(index);
    if (node.Kind == 0)
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return NodeText(node);
    case Qt::DecorationRole:
        if (!FImages)
            return {};
        switch (node.Kind) {
        case nkKeysRoot:
            return FImages(KeysRootImage);
        case nkCategory:
            return FImages(CategoryImage);
        case nkTanRoot:
            return FImages(TanRootImage);
        default:
            return FImages(TanListImage);
        }
    default:
        return {};
    }
}

bool TCategoryModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    emit RenameRequested(NodeData(index), value.toString());
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags TCategoryModel::flags(const QModelIndex& index) const {
    const TCategoryNodeData node = NodeData(index);
    if (node.Kind == 0)
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if ((node.Kind == nkCategory && node.Number >= 1) || node.Kind == nkTanList)
        flags |= Qt::ItemIsEditable;
    if (node.Kind == nkCategory && node.Number >= 0)
        flags |= Qt::ItemIsDropEnabled;
    return flags;
}

QStringList TCategoryModel::mimeTypes() const {
    return {QString::fromLatin1(KeyRowsMimeType)};
}

Qt::DropActions TCategoryModel::supportedDropActions() const {
    return Qt::MoveAction;
}

bool TCategoryModel::canDropMimeData(const QMimeData* data, Qt::DropAction, int row, int,
                                     const QModelIndex& parent) const {
    // Only onto a node, never between two.
    if ((FDropAllowed && !FDropAllowed()) || !data ||
        !data->hasFormat(QString::fromLatin1(KeyRowsMimeType)) || row != -1)
        return false;
    const TCategoryNodeData node = NodeData(parent);
    return node.Kind == nkCategory && node.Number >= 0;
}

bool TCategoryModel::dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                                  const QModelIndex& parent) {
    if (!canDropMimeData(data, action, row, column, parent))
        return false;
    emit KeysDropped(NodeData(parent).Number);
    return true;
}

QWidget* TCategoryNameDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex&) const {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QStringLiteral("edNodeName"));
    edit->setMaxLength(ts::kTextWidth);
    edit->setFrame(false);
    InstallCp1252Guard(edit);
    return edit;
}
