// The category tree: a keys root with the All entry, the categories and the Unfiled entry, and
// a TAN root with the TAN lists. The current node chooses what the right side shows.
#include "ts_main_app.h"
#include "ts_main_categories.h"
#include "ts_main_session.h"
#include "ts_main_widgets.h"

#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_images.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTreeView>

TCategoryPane::TCategoryPane(QWidget* parent, TKeyFileSession& session, TTextLookup texts)
    : QObject(parent), FSession(session), FTexts(std::move(texts)) {
    stCategories = new QTreeView(parent);
    stCategories->setObjectName(QStringLiteral("stCategories"));
    stCategories->setHeaderHidden(true);
    stCategories->setSelectionMode(QAbstractItemView::SingleSelection);
    stCategories->setContextMenuPolicy(Qt::CustomContextMenu);
    stCategories->setFrameShape(QFrame::NoFrame);
    stCategories->setIndentation(14);
    FCategoryModel = new TCategoryModel([this] { return &FSession.Document(); }, FTexts, this);
    FCategoryModel->SetImages([](int index) { return ilImages().Icon(index); });
    FCategoryModel->SetDropAllowed([this] { return Writable(); });
    stCategories->setModel(FCategoryModel);
    stCategories->setItemDelegate(new TCategoryNameDelegate(stCategories));
    // Names are shown whole; a narrow pane scrolls sideways instead of cutting them short.
    stCategories->header()->setStretchLastSection(false);
    stCategories->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    // Only the commands start a rename, never a click or F2.
    stCategories->setEditTriggers(QAbstractItemView::NoEditTriggers);
    stCategories->setDragDropMode(QAbstractItemView::DropOnly);
    stCategories->setAcceptDrops(true);
    stCategories->setDropIndicatorShown(true);
    stCategories->installEventFilter(new TKeyPressHook(stCategories, [this](QKeyEvent* event) {
        const int key = event->key();
        if (key != Qt::Key_Insert && key != Qt::Key_Delete)
            return false;
        const TCategoryNodeData node = CurrentNode();
        if (node.Kind != 0 && Writable())
            RunGuarded([&] { emit KeyCommand(key, node); });
        return true;
    }));

    connect(stCategories->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { RunGuarded([this] { emit NodeChanged(CurrentNode()); }); });
    connect(FCategoryModel, &TCategoryModel::RenameRequested, this,
            [this](TCategoryNodeData node, const QString& text) {
                RunGuarded([&] { RenameNode(node, text); });
            });
    // The drop is carried out once the drag has ended, so the key list may be refilled.
    connect(
        FCategoryModel, &TCategoryModel::KeysDropped, this,
        [this](int number) {
            if (Writable() && number >= 0)
                RunGuarded([&] { emit KeysDropped(number); });
        },
        Qt::QueuedConnection);
}

bool TCategoryPane::Writable() const {
    return FSession.IsFileOpen() && !FSession.ReadOnlyMode();
}

QString TCategoryPane::Text(const char* key) const {
    return FTexts(QString::fromLatin1(key));
}

TCategoryNodeData TCategoryPane::CurrentNode() const {
    return FCategoryModel->NodeData(stCategories->currentIndex());
}

void TCategoryPane::BuildCategoryTree() {
    FCategoryModel->Build();
    stCategories->expand(FCategoryModel->KeysRoot());
    stCategories->expand(FCategoryModel->TanRoot());
    stCategories->setCurrentIndex(QModelIndex());
}

void TCategoryPane::ClearCategoryTree() {
    FCategoryModel->Clear();
}

int TCategoryPane::CurrentNodeKind() const {
    const TCategoryNodeData node = CurrentNode();
    return node.Kind == 0 ? int(nkNone) : int(node.Kind);
}

int TCategoryPane::CurrentTanListIndex() const {
    const TCategoryNodeData node = CurrentNode();
    return node.Kind == nkTanList ? node.Number : -1;
}

void TCategoryPane::ShowCategory(int number) {
    const QModelIndex node = FCategoryModel->FindCategory(number);
    if (node.isValid())
        stCategories->setCurrentIndex(node);
}

void TCategoryPane::ShowTanList(int index) {
    const QModelIndex node = FCategoryModel->FindTanList(index);
    if (node.isValid())
        stCategories->setCurrentIndex(node);
}

void TCategoryPane::ViewKeysRoot() {
    const QModelIndex root = FCategoryModel->KeysRoot();
    if (root.isValid())
        stCategories->setCurrentIndex(root);
}

void TCategoryPane::ViewTanRoot() {
    const QModelIndex root = FCategoryModel->TanRoot();
    if (root.isValid())
        stCategories->setCurrentIndex(root);
}

void TCategoryPane::Retext() {
    FCategoryModel->Retext();
    const TCategoryNodeData node = CurrentNode();
    if (node.Kind != 0 && node.Kind != nkTanList)
        emit CaptionChanged(stCategories->currentIndex().data(Qt::DisplayRole).toString());
}

// ---- Category commands ----------------------------------------------------------------------

void TCategoryPane::NewCategory() {
    if (!Writable())
        return;
    // A key keeps its category number in one byte: more categories could not be reached.
    if (static_cast<int>(FSession.Document().Categories().size()) >= ts::kMaxCategories) {
        ShowMsgHeadline(
            FTexts(QStringLiteral("MsgTooManyCategories1")),
            FormatString(FTexts(QStringLiteral("MsgTooManyCategories2")), {ts::kMaxCategories}),
            mkWarning, {mbOK});
        return;
    }
    QString name = FTexts(QStringLiteral("CatEmpty"));
    if (!InputValueDlg(FTexts(QStringLiteral("MsgNewCategory1")),
                       FTexts(QStringLiteral("MsgNewCategory2")),
                       FTexts(QStringLiteral("MsgNewCategory3")), name))
        return;
    FSession.Document().AddCategory(EncodeCp1252Checked(name));
    FSession.Document().SetModified(true);
    emit CategoryAdded();
}

void TCategoryPane::EditCategoryName() {
    const QModelIndex current = stCategories->currentIndex();
    if (!Writable() || !current.isValid())
        return;
    // The roots, All and Unfiled keep their names; nothing is said.
    if (FCategoryModel->flags(current) & Qt::ItemIsEditable)
        stCategories->edit(current);
}

void TCategoryPane::RenameNode(TCategoryNodeData node, const QString& text) {
    if (!Writable())
        return;
    const std::string name = EncodeCp1252Checked(text);
    if (node.Kind == nkCategory && node.Number >= 1 &&
        node.Number <= static_cast<int>(FSession.Document().Categories().size())) {
        FSession.Document().RenameCategory(node.Number, name);
    } else if (node.Kind == nkTanList && node.Number >= 0 &&
               node.Number < FSession.Document().TanLists().Count()) {
        FSession.Document().TanLists().Items(node.Number).SetName(name);
    } else {
        return;
    }
    FSession.Document().SetModified(true);
}

void TCategoryPane::DeleteCategory() {
    const TCategoryNodeData node = CurrentNode();
    if (!Writable() || node.Kind != nkCategory)
        return;
    if (node.Number == -1 || node.Number == 0) {
        ShowMsg(FTexts(node.Number == -1 ? QStringLiteral("MsgDeleteCatAll")
                                         : QStringLiteral("MsgDeleteCatUnfiled")),
                mkWarning, {mbOK});
        return;
    }
    if (node.Number > static_cast<int>(FSession.Document().Categories().size()))
        return;
    const QString name =
        DecodeCp1252(FSession.Document().Categories()[static_cast<size_t>(node.Number - 1)]);
    bool deleteKeys = false;
    if (!InputCheckDlg(FormatString(FTexts(QStringLiteral("MsgDeleteCat1")), {name}),
                       FTexts(QStringLiteral("MsgDeleteCat2")),
                       FTexts(QStringLiteral("MsgDeleteCat3")), deleteKeys))
        return;
    const bool keysGo = deleteKeys && FSession.Document().CountInCategory(node.Number) > 0;
    // Its node goes with it: left first, the focus does not pass on to a neighbour on the way.
    stCategories->setCurrentIndex(QModelIndex());
    FSession.Document().DeleteCategory(node.Number, deleteKeys);
    FSession.Document().SetModified(true);
    // No row may refer to a key that is gone.
    emit CategoryDeleted(keysGo);
    BuildCategoryTree();
    ViewKeysRoot();
}
