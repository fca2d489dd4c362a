// The category tree: a keys root with the All entry, the categories and the Unfiled entry, and
// a TAN root with the TAN lists. The current node chooses what the right side shows.
#include "ts_main.h"
#include "ts_main_widgets.h"

#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"

#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>
#include <numeric>

namespace {

constexpr int KindRole = Qt::UserRole + 1;
constexpr int NumberRole = Qt::UserRole + 2;

// Letters a to z without regard to case, every other character by its code.
int CompareNames(const std::string& a, const std::string& b) {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        auto fold = [](char c) {
            const auto u = static_cast<unsigned char>(c);
            return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
        };
        const unsigned char x = fold(a[i]);
        const unsigned char y = fold(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

QStandardItem* NewNode(int kind, int number, const QString& text, const char* icon) {
    auto* item = new QStandardItem(MainIcon(QString::fromLatin1(icon)), text);
    item->setData(kind, KindRole);
    item->setData(number, NumberRole);
    item->setEditable(false);
    return item;
}

QStandardItem* FindChild(QStandardItem* parent, int kind, int number) {
    if (!parent)
        return nullptr;
    for (int row = 0; row < parent->rowCount(); ++row) {
        QStandardItem* child = parent->child(row);
        if (child->data(KindRole).toInt() == kind && child->data(NumberRole).toInt() == number)
            return child;
    }
    return nullptr;
}

} // namespace

void TwMain::CreateCategoryModel() {
    FCategoryModel = new QStandardItemModel(this);
    stCategories->setModel(FCategoryModel);
    connect(stCategories->selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this] { Guarded([this] { CategoryNodeChanged(); }); });
}

void TwMain::BuildCategoryTree() {
    FCategoryModel->clear();
    auto* keysRoot =
        NewNode(nkKeysRoot, 0, Translator->GetString(QStringLiteral("CatKeys")), "CatKeysRoot");
    keysRoot->appendRow(
        NewNode(nkCategory, -1, Translator->GetString(QStringLiteral("CatAll")), "CatCategory"));
    const std::vector<ts::Bytes>& names = Document->Categories();
    std::vector<int> order(names.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&names](int a, int b) {
        return CompareNames(names[static_cast<size_t>(a)], names[static_cast<size_t>(b)]) < 0;
    });
    for (int i : order)
        keysRoot->appendRow(
            NewNode(nkCategory, i + 1, DecodeCp1252(names[static_cast<size_t>(i)]), "CatCategory"));
    keysRoot->appendRow(
        NewNode(nkCategory, 0, Translator->GetString(QStringLiteral("CatUnfiled")), "CatCategory"));
    FCategoryModel->appendRow(keysRoot);

    auto* tanRoot =
        NewNode(nkTanRoot, 0, Translator->GetString(QStringLiteral("CatTANs")), "CatTanRoot");
    const ts::TTanListList& lists = Document->TanLists();
    for (int i = 0; i < lists.Count(); ++i)
        tanRoot->appendRow(
            NewNode(nkTanList, i, DecodeCp1252(lists.Items(i).Name()), "CatTanList"));
    FCategoryModel->appendRow(tanRoot);
    stCategories->expandAll();
    stCategories->setCurrentIndex(QModelIndex());
}

void TwMain::ClearCategoryTree() {
    FCategoryModel->clear();
    FRememberedCategory = -1;
}

int TwMain::CurrentNodeKind() const {
    const QModelIndex current = stCategories->currentIndex();
    if (!current.isValid())
        return nkNone;
    return current.data(KindRole).toInt();
}

int TwMain::CurrentTanListIndex() const {
    if (CurrentNodeKind() != nkTanList)
        return -1;
    return stCategories->currentIndex().data(NumberRole).toInt();
}

void TwMain::ShowCategory(int number) {
    if (QStandardItem* node = FindChild(FCategoryModel->item(0), nkCategory, number))
        stCategories->setCurrentIndex(node->index());
}

void TwMain::ShowTanList(int index) {
    if (QStandardItem* node = FindChild(FCategoryModel->item(1), nkTanList, index))
        stCategories->setCurrentIndex(node->index());
}

void TwMain::ViewKeysRoot() {
    if (QStandardItem* root = FCategoryModel->item(0))
        stCategories->setCurrentIndex(root->index());
}

void TwMain::ViewTanRoot() {
    if (QStandardItem* root = FCategoryModel->item(1))
        stCategories->setCurrentIndex(root->index());
}

void TwMain::CategoryNodeChanged() {
    const QModelIndex current = stCategories->currentIndex();
    if (current.isValid()) {
        const int number = current.data(NumberRole).toInt();
        switch (current.data(KindRole).toInt()) {
        case nkKeysRoot:
            ShowStartPage();
            nbInfoArea->setCurrentIndex(0);
            SetViewCaption(Translator->GetString(QStringLiteral("CatKeys")));
            break;
        case nkCategory:
            nbInfoArea->setCurrentIndex(1);
            FillKeyList(number);
            break;
        case nkTanRoot:
            ShowStartPage();
            nbInfoArea->setCurrentIndex(0);
            SetViewCaption(Translator->GetString(QStringLiteral("CatTANs")));
            break;
        case nkTanList:
            nbInfoArea->setCurrentIndex(2);
            FillTanList(number);
            break;
        default:
            break;
        }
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
    if (QStandardItem* keysRoot = FCategoryModel->item(0)) {
        keysRoot->setText(Translator->GetString(QStringLiteral("CatKeys")));
        if (QStandardItem* all = FindChild(keysRoot, nkCategory, -1))
            all->setText(Translator->GetString(QStringLiteral("CatAll")));
        if (QStandardItem* unfiled = FindChild(keysRoot, nkCategory, 0))
            unfiled->setText(Translator->GetString(QStringLiteral("CatUnfiled")));
    }
    if (QStandardItem* tanRoot = FCategoryModel->item(1))
        tanRoot->setText(Translator->GetString(QStringLiteral("CatTANs")));
    const QModelIndex current = stCategories->currentIndex();
    if (current.isValid() && current.data(KindRole).toInt() != nkTanList)
        SetViewCaption(current.data(Qt::DisplayRole).toString());
}
