// The category tree: a keys root with the All entry, the categories and the Unfiled entry, and
// a TAN root with the TAN lists. The current node chooses what the right side shows.
#include "ts_main.h"
#include "ts_main_models.h"
#include "ts_main_widgets.h"

#include "tl_lang.h"
#include "tl_msgbx.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_images.h"

#include <QAction>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeView>

void TwMain::CreateCategoryModel() {
    FCategoryModel = new TCategoryModel([this] { return Document.get(); },
                                        [this](const QString& key) {
                                            return Translator ? Translator->GetString(key)
                                                              : QStringLiteral("[%1]").arg(key);
                                        },
                                        this);
    FCategoryModel->SetImages([](int index) { return ilImages().Icon(index); });
    FCategoryModel->SetDropAllowed([this] { return IsFileOpen() && !ReadOnlyMode; });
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
    stCategories->installEventFilter(new TKeyPressHook(
        stCategories, [this](QKeyEvent* event) { return CategoryKeyPressed(event->key()); }));

    connect(stCategories->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Guarded([this] { CategoryNodeChanged(); }); });
    connect(FCategoryModel, &TCategoryModel::RenameRequested, this,
            [this](TCategoryNodeData node, const QString& text) {
                Guarded([&] { RenameNode(node, text); });
            });
    // The drop is carried out once the drag has ended, so the key list may be refilled.
    connect(
        FCategoryModel, &TCategoryModel::KeysDropped, this,
        [this](int number) { Guarded([&] { AssignDroppedKeys(number); }); }, Qt::QueuedConnection);

    connect(acNewCategory, &QAction::triggered, this,
            [this] { Guarded([this] { NewCategory(); }); });
    connect(acEditCategory, &QAction::triggered, this,
            [this] { Guarded([this] { EditCategoryName(); }); });
    connect(acDeleteCategory, &QAction::triggered, this,
            [this] { Guarded([this] { DeleteCategory(); }); });
}

void TwMain::BuildCategoryTree() {
    FCategoryModel->Build();
    stCategories->expand(FCategoryModel->KeysRoot());
    stCategories->expand(FCategoryModel->TanRoot());
    stCategories->setCurrentIndex(QModelIndex());
}

void TwMain::ClearCategoryTree() {
    FCategoryModel->Clear();
    FRememberedCategory = -1;
}

int TwMain::CurrentNodeKind() const {
    const TCategoryNodeData node = FCategoryModel->NodeData(stCategories->currentIndex());
    return node.Kind == 0 ? int(nkNone) : int(node.Kind);
}

int TwMain::CurrentTanListIndex() const {
    const TCategoryNodeData node = FCategoryModel->NodeData(stCategories->currentIndex());
    return node.Kind == nkTanList ? node.Number : -1;
}

void TwMain::ShowCategory(int number) {
    const QModelIndex node = FCategoryModel->FindCategory(number);
    if (node.isValid())
        stCategories->setCurrentIndex(node);
}

void TwMain::ShowTanList(int index) {
    const QModelIndex node = FCategoryModel->FindTanList(index);
    if (node.isValid())
        stCategories->setCurrentIndex(node);
}

void TwMain::ViewKeysRoot() {
    const QModelIndex root = FCategoryModel->KeysRoot();
    if (root.isValid())
        stCategories->setCurrentIndex(root);
}

void TwMain::ViewTanRoot() {
    const QModelIndex root = FCategoryModel->TanRoot();
    if (root.isValid())
        stCategories->setCurrentIndex(root);
}

void TwMain::CategoryNodeChanged() {
    const TCategoryNodeData node = FCategoryModel->NodeData(stCategories->currentIndex());
    switch (node.Kind) {
    case nkKeysRoot:
        ShowStartPage();
        nbInfoArea->setCurrentIndex(0);
        SetViewCaption(Translator->GetString(QStringLiteral("CatKeys")));
        break;
    case nkCategory:
        nbInfoArea->setCurrentIndex(1);
        FillKeyList(node.Number);
        break;
    case nkTanRoot:
        ShowStartPage();
        nbInfoArea->setCurrentIndex(0);
        SetViewCaption(Translator->GetString(QStringLiteral("CatTANs")));
        break;
    case nkTanList:
        nbInfoArea->setCurrentIndex(2);
        FillTanList(node.Number);
        break;
    default:
        break;
    }
    if (FCategoryFolded)
        ShowCategoryPane(false);
    UpdateActions();
    RestartInactivity();
}

void TwMain::SetViewCaption(const QString& caption) {
    ohMain->SetCaption(caption);
}

void TwMain::RetextViews() {
    FCategoryModel->Retext();
    const TCategoryNodeData node = FCategoryModel->NodeData(stCategories->currentIndex());
    if (node.Kind != 0 && node.Kind != nkTanList)
        SetViewCaption(stCategories->currentIndex().data(Qt::DisplayRole).toString());
}

// ---- Category commands ----------------------------------------------------------------------

void TwMain::NewCategory() {
    if (!IsFileOpen() || ReadOnlyMode)
        return;
    // A key keeps its category number in one byte: more categories could not be reached.
    if (static_cast<int>(Document->Categories().size()) >= ts::kMaxCategories) {
        ShowMsgHeadline(Translator->GetString(QStringLiteral("MsgTooManyCategories1")),
                        FormatString(Translator->GetString(QStringLiteral("MsgTooManyCategories2")),
                                     {ts::kMaxCategories}),
                        mkWarning, {mbOK});
        return;
    }
    QString name = Translator->GetString(QStringLiteral("CatEmpty"));
    if (!InputValueDlg(Translator->GetString(QStringLiteral("MsgNewCategory1")),
                       Translator->GetString(QStringLiteral("MsgNewCategory2")),
                       Translator->GetString(QStringLiteral("MsgNewCategory3")), name))
        return;
    Document->AddCategory(EncodeCp1252Checked(name));
    Document->SetModified(true);
    ShowStartPage();
}

void TwMain::EditCategoryName() {
    const QModelIndex current = stCategories->currentIndex();
    if (!IsFileOpen() || ReadOnlyMode || !current.isValid())
        return;
    // The roots, All and Unfiled keep their names; nothing is said.
    if (FCategoryModel->flags(current) & Qt::ItemIsEditable)
        stCategories->edit(current);
}

void TwMain::RenameNode(TCategoryNodeData node, const QString& text) {
    if (!IsFileOpen() || ReadOnlyMode)
        return;
    const std::string name = EncodeCp1252Checked(text);
    if (node.Kind == nkCategory && node.Number >= 1 &&
        node.Number <= static_cast<int>(Document->Categories().size())) {
        Document->RenameCategory(node.Number, name);
    } else if (node.Kind == nkTanList && node.Number >= 0 &&
               node.Number < Document->TanLists().Count()) {
        Document->TanLists().Items(node.Number).SetName(name);
    } else {
        return;
    }
    SetViewCaption(text);
    Document->SetModified(true);
}

void TwMain::DeleteCategory() {
    const TCategoryNodeData node = FCategoryModel->NodeData(stCategories->currentIndex());
    if (!IsFileOpen() || ReadOnlyMode || node.Kind != nkCategory)
        return;
    if (node.Number == -1 || node.Number == 0) {
        ShowMsg(Translator->GetString(node.Number == -1 ? QStringLiteral("MsgDeleteCatAll")
                                                        : QStringLiteral("MsgDeleteCatUnfiled")),
                mkWarning, {mbOK});
        return;
    }
    if (node.Number > static_cast<int>(Document->Categories().size()))
        return;
    const QString name = DecodeCp1252(Document->Categories()[static_cast<size_t>(node.Number - 1)]);
    bool deleteKeys = false;
    if (!InputCheckDlg(FormatString(Translator->GetString(QStringLiteral("MsgDeleteCat1")), {name}),
                       Translator->GetString(QStringLiteral("MsgDeleteCat2")),
                       Translator->GetString(QStringLiteral("MsgDeleteCat3")), deleteKeys))
        return;
    const bool keysGo = deleteKeys && Document->CountInCategory(node.Number) > 0;
    // Its node goes with it: left first, the focus does not pass on to a neighbour on the way.
    stCategories->setCurrentIndex(QModelIndex());
    Document->DeleteCategory(node.Number, deleteKeys);
    Document->SetModified(true);
    // No row may refer to a key that is gone.
    if (keysGo)
        ClearKeyList();
    BuildCategoryTree();
    ViewKeysRoot();
}

void TwMain::AssignDroppedKeys(int number) {
    if (!IsFileOpen() || ReadOnlyMode || number < 0)
        return;
    // A key that leaves the shown category takes its row along: the keys are noted first.
    QList<int> keys;
    for (const QModelIndex& row : stKeys->selectionModel()->selectedRows())
        keys.append(FKeyModel->Row(row.row()).KeyIndex);
    for (const int key : keys) {
        if (key < 0 || key >= Document->Count())
            continue;
        Document->Secrets(key).SetCategory(number);
        Document->SetModified(true);
    }
    const TCategoryNodeData current = FCategoryModel->NodeData(stCategories->currentIndex());
    FillKeyList(current.Kind == nkCategory ? current.Number : FShownCategory);
}

bool TwMain::CategoryKeyPressed(int key) {
    if (key != Qt::Key_Insert && key != Qt::Key_Delete)
        return false;
    const TCategoryNodeData node = FCategoryModel->NodeData(stCategories->currentIndex());
    if (node.Kind == 0 || !IsFileOpen() || ReadOnlyMode)
        return key == Qt::Key_Insert || key == Qt::Key_Delete;
    Guarded([&] {
        if (key == Qt::Key_Insert) {
            if (node.Kind == nkKeysRoot || node.Kind == nkCategory)
                NewCategory();
            else if (acNewTanList->isEnabled())
                acNewTanList->trigger();
        } else if (node.Kind == nkCategory) {
            DeleteCategory();
        } else if (node.Kind == nkTanList && acDeleteTanList->isEnabled()) {
            acDeleteTanList->trigger();
        }
    });
    return true;
}
