#include "tl_utils.h"
#include "ts_class.h"
#include "ts_main_models.h"

#include <QAbstractItemModelTester>
#include <QMimeData>
#include <QTest>

#include <algorithm>
#include <functional>
#include <random>

namespace {

struct TKeyFields {
    const char* Description;
    const char* Login;
    double Creation;
};

// A document with the given keys; key i is filed under category i % 3 when categories exist.
std::unique_ptr<ts::TSecretList> MakeDocument(const std::vector<TKeyFields>& keys,
                                              const std::vector<const char*>& categories = {}) {
    auto document = std::make_unique<ts::TSecretList>();
    document->SetMasterPassword("master");
    for (const char* name : categories)
        document->AddCategory(name);
    for (const TKeyFields& fields : keys) {
        auto key = std::make_unique<ts::TSecret>(*document);
        key->SetDescription(fields.Description);
        key->SetLogin(fields.Login);
        key->SetCreationDate(fields.Creation);
        document->AddSecret(std::move(key));
    }
    return document;
}

QList<int> KeyOrder(const TKeyListModel& model) {
    QList<int> order;
    for (int row = 0; row < model.Count(); ++row)
        order.append(model.Row(row).KeyIndex);
    return order;
}

// The keys of rows in the order a stable sort by column puts them, from the order given.
QList<int> StableSorted(const ts::TSecretList& document, QList<int> keys, int column) {
    const auto text = [&document, column](int key) -> std::string {
        const ts::TSecret& secret = document.Secrets(key);
        switch (column) {
        case 0:
            return secret.Description();
        case 1:
            return secret.Login();
        case 2:
            return secret.Password();
        default:
            return secret.URL();
        }
    };
    const auto date = [&document, column](int key) {
        const ts::TSecret& secret = document.Secrets(key);
        return column == 4 ? secret.CreationDate() : secret.ExpirationDate();
    };
    std::stable_sort(keys.begin(), keys.end(), [&](int a, int b) {
        return column >= 4 ? CompareDates(date(a), date(b)) < 0
                           : CompareFolded(text(a), text(b)) < 0;
    });
    return keys;
}

QList<int> ChildNumbers(const TCategoryModel& model, const QModelIndex& root) {
    QList<int> numbers;
    for (int row = 0; row < model.rowCount(root); ++row)
        numbers.append(model.NodeData(model.index(row, 0, root)).Number);
    return numbers;
}

QMimeData* KeyRows(const TKeyListModel& keys) {
    return keys.mimeData({keys.index(0, 0)});
}

void AddKey(ts::TSecretList& document, const char* description, int category) {
    auto key = std::make_unique<ts::TSecret>(document);
    key->SetDescription(description);
    key->SetCategory(category);
    document.AddSecret(std::move(key));
}

void AddTanList(ts::TSecretList& document, const char* name) {
    auto list = std::make_unique<ts::TTanList>(document);
    list->SetName(name);
    document.TanLists().Add(std::move(list));
}

// The list shows a row for every key of category shown (-1 all, NoCategory none) and no other,
// each row on its own key; sorted: in the order of the descriptions.
void CheckKeyRows(const ts::TSecretList& document, const TKeyListModel& model, int shown,
                  bool sorted) {
    constexpr int NoCategory = -2;
    QList<int> expected;
    for (int i = 0; shown != NoCategory && i < document.Count(); ++i)
        if (shown == -1 || document.Secrets(i).Category() == shown)
            expected.append(i);
    QList<int> rows = KeyOrder(model);
    if (sorted)
        for (int row = 1; row < rows.size(); ++row)
            QVERIFY2(CompareFolded(document.Secrets(rows[row - 1]).Description(),
                                   document.Secrets(rows[row]).Description()) <= 0,
                     qPrintable(QStringLiteral("row %1 out of order").arg(row)));
    std::sort(rows.begin(), rows.end());
    QCOMPARE(rows, expected);
}

// All, every category, Unfiled, in the tree's order; then the TAN lists in document order; each
// node with the document's name. sorted: the categories stand in the order of their names.
void CheckTree(const ts::TSecretList& document, const TCategoryModel& model, bool sorted) {
    const QList<int> shown = ChildNumbers(model, model.KeysRoot());
    QList<int> numbers = shown;
    std::sort(numbers.begin(), numbers.end());
    QList<int> expected{-1, 0};
    for (int n = 1; n <= static_cast<int>(document.Categories().size()); ++n)
        expected.append(n);
    QCOMPARE(numbers, expected);
    for (int n = 1; n <= static_cast<int>(document.Categories().size()); ++n)
        QCOMPARE(model.FindCategory(n).data().toString(),
                 DecodeCp1252(document.Categories()[static_cast<std::size_t>(n - 1)]));
    QCOMPARE(shown.front(), -1);
    QCOMPARE(shown.back(), 0);
    if (sorted)
        for (int row = 1; row < shown.size(); ++row)
            QVERIFY(CompareCategoryNodes(document, {nkCategory, shown[row - 1]},
                                         {nkCategory, shown[row]}) <= 0);
    QList<int> lists;
    for (int i = 0; i < document.TanLists().Count(); ++i) {
        lists.append(i);
        QCOMPARE(model.FindTanList(i).data().toString(),
                 DecodeCp1252(document.TanLists().Items(i).Name()));
    }
    QCOMPARE(ChildNumbers(model, model.TanRoot()), lists);
}

} // namespace

class TestModels : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetRegionalSettings(TtvRegionalSettings()); }

    void compareFolded_data();
    void compareFolded();
    void compareDates_data();
    void compareDates();
    void keySortKeepsEqualTextsInOrder();
    void stableAcrossAChangeOfSortColumn();
    void stableOnManyRowsWithEqualTexts();
    void missingDatesComeLast();
    void sortColumnIsClampedAndNotReversed();
    void fillFiltersByCategory();
    void cellsAreReadFromTheKeyEachTime();
    void deletedKeyRenumbersTheRows();
    void incrementalSearchMatchesTheRule();
    void incrementalSearchOnDatesStays();
    void viewGathersTypedCharacters();
    void categoryTreeOrder_data();
    void categoryTreeOrder();
    void newCategoryIsSortedIn();
    void treeTextsAndEditing();
    void dropOnlyOntoCategories_data();
    void dropOnlyOntoCategories();
    void modelsFollowTheDocument();
    void listFilledWhileTheTreeHearsIsNotShiftedTwice();
};

void TestModels::compareFolded_data() {
    QTest::addColumn<QByteArray>("a");
    QTest::addColumn<QByteArray>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("a equals A") << QByteArray("a") << QByteArray("A") << 0;
    QTest::newRow("A before b") << QByteArray("A") << QByteArray("b") << -1;
    QTest::newRow("prefix first") << QByteArray("Bank") << QByteArray("bankkonto") << -1;
    QTest::newRow("Zoo before Äpfel") << QByteArray("Zoo") << QByteArray("\xc4pfel") << -1;
    QTest::newRow("ä not folded") << QByteArray("\xe4") << QByteArray("\xc4") << 1;
    // Small letters count as capitals, so the signs between Z and a come after every letter.
    QTest::newRow("underscore after z") << QByteArray("_") << QByteArray("z") << 1;
    QTest::newRow("digits before letters") << QByteArray("9") << QByteArray("a") << -1;
    QTest::newRow("empty first") << QByteArray("") << QByteArray("a") << -1;
}

void TestModels::compareFolded() {
    QFETCH(QByteArray, a);
    QFETCH(QByteArray, b);
    QFETCH(int, expected);
    QCOMPARE(CompareFolded(a.toStdString(), b.toStdString()), expected);
    QCOMPARE(CompareFolded(b.toStdString(), a.toStdString()), -expected);
}

void TestModels::compareDates_data() {
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<int>("expected");
    QTest::newRow("earlier first") << 44000.0 << 45000.0 << -1;
    QTest::newRow("equal") << 45000.0 << 45000.0 << 0;
    QTest::newRow("missing after a date") << 0.0 << 45000.0 << 1;
    QTest::newRow("both missing") << 0.0 << -3.0 << 0;
}

void TestModels::compareDates() {
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(int, expected);
    QCOMPARE(CompareDates(a, b), expected);
    QCOMPARE(CompareDates(b, a), -expected);
}

void TestModels::keySortKeepsEqualTextsInOrder() {
    auto document = MakeDocument({{"b", "", 0}, {"A", "", 0}, {"a", "", 0}});
    TKeyListModel model(*document);
    model.SetSortColumn(0);
    model.Fill(-1);
    QCOMPARE(KeyOrder(model), (QList<int>{1, 2, 0}));
    QCOMPARE(model.CellText(0, 0), QStringLiteral("A"));
    QCOMPARE(model.CellText(1, 0), QStringLiteral("a"));
}

// Equal logins keep the order of the previous sort (by description), not document order.
void TestModels::stableAcrossAChangeOfSortColumn() {
    auto document = MakeDocument({{"x", "2", 0}, {"y", "1", 0}, {"x", "1", 0}, {"w", "1", 0}});
    TKeyListModel model(*document);
    model.SetSortColumn(0);
    model.Fill(-1);
    QCOMPARE(KeyOrder(model), (QList<int>{3, 0, 2, 1}));
    QVERIFY(model.SetSortColumn(1));
    QCOMPARE(KeyOrder(model), (QList<int>{3, 2, 1, 0}));
    QVERIFY(model.SetSortColumn(-1));
    QCOMPARE(KeyOrder(model), (QList<int>{3, 2, 1, 0}));
}

// Hundreds of keys whose fields take a few values, some differing in case only, so that nearly
// every comparison meets equal texts or dates: each sort keeps the rows that compare equal in
// the order they stood in before, for every column, after every change of column, after edits
// and after rows come and go. A handful of rows would not tell, as common sort implementations
// order short ranges by insertion, which is stable.
void TestModels::stableOnManyRowsWithEqualTexts() {
    constexpr int Keys = 300;
    std::mt19937 random(20261216);
    const auto pick = [&random](const std::vector<const char*>& values) {
        return values[std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(random)];
    };
    const std::vector<const char*> texts = {"", "a", "A", "ab", "aB", "Ab", "b", "\xe4", "\xc4"};
    const std::vector<double> dates = {0, 44000, 45000, 45000.25};
    const auto randomDate = [&] { return dates[random() % dates.size()]; };
    const auto setField = [](ts::TSecret& key, int column, const char* text, double date) {
        switch (column) {
        case 0:
            return key.SetDescription(text);
        case 1:
            return key.SetLogin(text);
        case 2:
            return key.SetPassword(text);
        case 3:
            return key.SetURL(text);
        case 4:
            return key.SetCreationDate(date);
        default:
            return key.SetExpirationDate(date);
        }
    };
    const auto newKey = [&](ts::TSecretList& document) {
        auto key = std::make_unique<ts::TSecret>(document);
        for (int column = 0; column < TKeyListModel::ColumnCount; ++column)
            setField(*key, column, pick(texts), randomDate());
        return document.AddSecret(std::move(key));
    };
    ts::TSecretList document;
    document.SetMasterPassword("master");
    QList<int> expected;
    for (int i = 0; i < Keys; ++i)
        expected.append(newKey(document));

    TKeyListModel model(document);
    const auto check = [&](const QString& where) {
        const QList<int> order = KeyOrder(model);
        QCOMPARE(order.size(), expected.size());
        for (int row = 0; row < order.size(); ++row)
            QVERIFY2(
                order[row] == expected[row],
                qPrintable(QStringLiteral("%1: row %2 shows key %3, a stable sort shows key %4")
                               .arg(where)
                               .arg(row)
                               .arg(order[row])
                               .arg(expected[row])));
    };

    model.SetSortColumn(0);
    model.Fill(-1);
    expected = StableSorted(document, expected, 0);
    check(QStringLiteral("filled"));
    if (QTest::currentTestFailed())
        return;
    for (int from = 0; from < TKeyListModel::ColumnCount; ++from)
        for (int to = 0; to < TKeyListModel::ColumnCount; ++to) {
            if (from == to)
                continue;
            for (int column : {from, to}) {
                if (model.SetSortColumn(column))
                    expected = StableSorted(document, expected, column);
                check(QStringLiteral("sorted by %1 after %2").arg(column).arg(from));
                if (QTest::currentTestFailed())
                    return;
            }
        }

    for (int column = 0; column < TKeyListModel::ColumnCount; ++column) {
        if (model.SetSortColumn(column))
            expected = StableSorted(document, expected, column);
        for (int key = column; key < Keys; key += 5)
            setField(document.Secrets(key), column, pick(texts), randomDate());
        check(QStringLiteral("edited in column %1, not sorted yet").arg(column));
        model.Sort();
        expected = StableSorted(document, expected, column);
        check(QStringLiteral("edited in column %1, sorted").arg(column));

        expected.append(newKey(document));
        expected = StableSorted(document, expected, column);
        check(QStringLiteral("key added, column %1").arg(column));

        const int gone = (column * 37) % document.Count();
        document.DeleteSecret(gone);
        expected.removeOne(gone);
        for (int& key : expected)
            key -= key > gone ? 1 : 0;
        expected = StableSorted(document, expected, column);
        check(QStringLiteral("key deleted, column %1").arg(column));
        if (QTest::currentTestFailed())
            return;
    }
}

void TestModels::missingDatesComeLast() {
    auto document = MakeDocument(
        {{"a", "", 0}, {"b", "", 45000}, {"c", "", 44000}, {"d", "", 0}, {"e", "", 45000}});
    TKeyListModel model(*document);
    model.SetSortColumn(0);
    model.Fill(-1);
    model.SetSortColumn(4);
    QCOMPARE(KeyOrder(model), (QList<int>{2, 1, 4, 0, 3}));
    QVERIFY(model.CellText(3, 4).isEmpty());
    QVERIFY(!model.CellText(0, 4).isEmpty());
}

void TestModels::sortColumnIsClampedAndNotReversed() {
    auto document = MakeDocument({{"b", "", 0}, {"a", "", 0}});
    TKeyListModel model(*document);
    QCOMPARE(model.SortColumn(), -1);
    QVERIFY(model.SetSortColumn(9));
    QCOMPARE(model.SortColumn(), 5);
    QVERIFY(model.SetSortColumn(-7));
    QCOMPARE(model.SortColumn(), -1);
    model.Fill(-1);
    QCOMPARE(KeyOrder(model), (QList<int>{0, 1}));
    QVERIFY(model.SetSortColumn(0));
    QCOMPARE(KeyOrder(model), (QList<int>{1, 0}));
    QVERIFY(!model.SetSortColumn(0));
    QCOMPARE(KeyOrder(model), (QList<int>{1, 0}));
}

void TestModels::fillFiltersByCategory() {
    auto document =
        MakeDocument({{"a", "", 0}, {"b", "", 0}, {"c", "", 0}, {"d", "", 0}}, {"Bank", "Mail"});
    document->Secrets(1).SetCategory(2);
    document->Secrets(2).SetCategory(1);
    document->Secrets(3).SetCategory(2);
    TKeyListModel model(*document);
    for (const auto& [number, keys] :
         {std::pair{-1, QList<int>{0, 1, 2, 3}}, std::pair{0, QList<int>{0}},
          std::pair{1, QList<int>{2}}, std::pair{2, QList<int>{1, 3}},
          std::pair{3, QList<int>{}}}) {
        model.Fill(number);
        QCOMPARE(KeyOrder(model), keys);
    }
}

// Nothing is kept from the key: a change in the document shows at once.
void TestModels::cellsAreReadFromTheKeyEachTime() {
    auto document = MakeDocument({{"Konto", "ich", 45000}});
    TKeyListModel model(*document);
    model.SetSymbols([](int symbol) {
        QPixmap p(16, 16);
        p.fill(QColor(symbol, 0, 0));
        return QIcon(p);
    });
    model.Fill(-1);
    const QModelIndex cell = model.index(0, 0);
    QCOMPARE(cell.data().toString(), QStringLiteral("Konto"));
    document->Secrets(0).SetDescription("K\xe4se");
    QCOMPARE(cell.data().toString(), QStringLiteral("Käse"));
    QVERIFY(!cell.data(Qt::DecorationRole).value<QIcon>().isNull());
    QVERIFY(model.index(0, 1).data(Qt::DecorationRole).isNull());
    QCOMPARE(cell.data(Qt::BackgroundRole).value<QColor>(), QColor(238, 238, 255));
}

void TestModels::deletedKeyRenumbersTheRows() {
    auto document = MakeDocument({{"a", "", 0}, {"b", "", 0}, {"c", "", 0}, {"d", "", 0}});
    TKeyListModel model(*document);
    model.SetSortColumn(0);
    model.Fill(-1);
    document->DeleteSecret(1);
    QCOMPARE(KeyOrder(model), (QList<int>{0, 1, 2}));
    QCOMPARE(model.CellText(1, 0), QStringLiteral("c"));
}

// Every start row and search text, sorted (the search may halve) and with the order no longer
// known (after an edit), against a plain scan by the rule.
void TestModels::incrementalSearchMatchesTheRule() {
    auto document = MakeDocument({{"1", "bank", 0},
                                  {"2", "Auto", 0},
                                  {"3", "Bank", 0},
                                  {"4", "bahn", 0},
                                  {"5", "\xe4rger", 0},
                                  {"6", "", 0},
                                  {"7", "BANKER", 0},
                                  {"8", "zoo", 0}});
    TKeyListModel model(*document);
    model.SetSortColumn(1);
    model.Fill(-1);
    const auto reference = [&](const QByteArray& search, int start) {
        const int n = model.Count();
        for (int k = 0; k < n; ++k) {
            const int row = (start + k) % n;
            const std::string login = document->Secrets(model.Row(row).KeyIndex).Login();
            if (StartsWithFolded(login, search.toStdString()))
                return row;
        }
        return -1;
    };
    const QList<QByteArray> searches = {"b",       "BA", "ban", "bank", "banke",
                                        "bankerx", "a",  "au",  "z",    "\xe4",
                                        "\xc4",    "q",  "ze",  "aa",   "bankh"};
    // Edits after the sort leave rows where they are: one that no longer fits its place, one
    // that still does, and one moved to the very front.
    const QList<QPair<int, QByteArray>> edits = {
        {-1, {}}, {0, "zebra"}, {3, "bankhaus"}, {7, "Aal"}, {5, "b"}};
    for (const auto& [row, login] : edits) {
        if (row >= 0) {
            document->Secrets(model.Row(row).KeyIndex).SetLogin(login.toStdString());
        }
        for (const QByteArray& search : searches)
            for (int start = 0; start < model.Count(); ++start)
                QVERIFY2(model.FindIncremental(DecodeCp1252(search.toStdString()), start) ==
                             reference(search, start),
                         qPrintable(QStringLiteral("%1 from %2 after editing row %3")
                                        .arg(DecodeCp1252(search.toStdString()))
                                        .arg(start)
                                        .arg(row)));
    }
    QCOMPARE(model.FindIncremental(QStringLiteral("\u03a9"), 0), -1);
    // Without a sort column no row has a text to match.
    model.SetSortColumn(-1);
    QCOMPARE(model.FindIncremental(QStringLiteral("b"), 0), -1);
}

void TestModels::incrementalSearchOnDatesStays() {
    auto document = MakeDocument({{"a", "x", 45000}, {"b", "y", 0}, {"c", "z", 44000}});
    TKeyListModel model(*document);
    model.SetSortColumn(4);
    model.Fill(-1);
    for (int start = 0; start < 3; ++start)
        QCOMPARE(model.FindIncremental(QStringLiteral("q"), start), start);
}

void TestModels::viewGathersTypedCharacters() {
    auto document =
        MakeDocument({{"a", "bahn", 0}, {"b", "bank", 0}, {"c", "Bank", 0}, {"d", "auto", 0}});
    TKeyListModel model(*document);
    model.SetSortColumn(1);
    model.Fill(-1);
    // Sorted: auto, bahn, bank, Bank.
    TKeyListView view;
    view.setModel(&model);
    view.show();
    view.setFocus();
    view.setCurrentIndex(model.index(3, 0));
    QTest::keyClicks(&view, "ba");
    QCOMPARE(view.currentIndex().row(), 3); // at or below the focused row: "Bank" matches "ba"
    QTest::keyClicks(&view, "h");           // "bah": on from the focused row, round to the top
    QCOMPARE(view.currentIndex().row(), 1);
    QTest::keyClicks(&view, "x"); // "bahx" matches nothing: the focus stays
    QCOMPARE(view.currentIndex().row(), 1);
    QCOMPARE(view.SearchText(), QStringLiteral("bahx"));
    QTest::qWait(1100); // a pause starts a new search text
    QTest::keyClicks(&view, "a");
    QCOMPARE(view.SearchText(), QStringLiteral("a"));
    QCOMPARE(view.currentIndex().row(), 0);
    QVERIFY(view.selectionModel()->isRowSelected(0, {}));
}

void TestModels::categoryTreeOrder_data() {
    QTest::addColumn<QList<QByteArray>>("names");
    QTest::addColumn<QList<int>>("numbers");
    QTest::newRow("none") << QList<QByteArray>{} << QList<int>{-1, 0};
    QTest::newRow("bank Auto Bank")
        << QList<QByteArray>{"bank", "Auto", "Bank"} << QList<int>{-1, 2, 1, 3, 0};
    QTest::newRow("Zoo before \xc4pfel")
        << QList<QByteArray>{"\xc4pfel", "Zoo"} << QList<int>{-1, 2, 1, 0};
}

void TestModels::categoryTreeOrder() {
    QFETCH(QList<QByteArray>, names);
    QFETCH(QList<int>, numbers);
    auto document = MakeDocument({});
    for (const QByteArray& name : names)
        document->AddCategory(name.toStdString());
    auto tan = std::make_unique<ts::TTanList>(*document);
    tan->SetName("Girokonto");
    document->TanLists().Add(std::move(tan));
    TCategoryModel model(*document, {});
    model.Build();
    QCOMPARE(model.rowCount(), 2);
    QCOMPARE(model.NodeData(model.KeysRoot()), (TCategoryNodeData{nkKeysRoot, 0}));
    QCOMPARE(model.NodeData(model.TanRoot()), (TCategoryNodeData{nkTanRoot, 0}));
    QCOMPARE(ChildNumbers(model, model.KeysRoot()), numbers);
    QCOMPARE(ChildNumbers(model, model.TanRoot()), QList<int>{0});
    QCOMPARE(model.NodeData(model.FindTanList(0)).Kind, quint8(nkTanList));
    QCOMPARE(model.AllNode().row(), 0);
    QCOMPARE(model.UnfiledNode().row(), int(numbers.size()) - 1);
}

void TestModels::newCategoryIsSortedIn() {
    auto document = MakeDocument({});
    for (const char* name : {"bank", "Auto", "Bank"})
        document->AddCategory(name);
    TCategoryModel model(*document, {});
    model.Build();
    // A name equal to older ones goes after them; "Aaa" goes right after All.
    document->AddCategory("BANK");
    document->AddCategory("Aaa");
    QCOMPARE(ChildNumbers(model, model.KeysRoot()), (QList<int>{-1, 5, 2, 1, 3, 4, 0}));
    QCOMPARE(model.FindCategory(4).row(), 5);
    QVERIFY(!model.FindCategory(6).isValid());
}

void TestModels::treeTextsAndEditing() {
    auto document = MakeDocument({}, {"Bank"});
    auto tan = std::make_unique<ts::TTanList>(*document);
    tan->SetName("Sparbuch");
    document->TanLists().Add(std::move(tan));
    QString language = QStringLiteral("de");
    TCategoryModel model(*document, [&language](const QString& key) {
        return QStringLiteral("%1:%2").arg(language, key);
    });
    model.SetImages([](int index) {
        QPixmap p(16, 16);
        p.fill(QColor(index, 0, 0));
        return QIcon(p);
    });
    model.Build();
    QCOMPARE(model.KeysRoot().data().toString(), QStringLiteral("de:CatKeys"));
    QCOMPARE(model.AllNode().data().toString(), QStringLiteral("de:CatAll"));
    QCOMPARE(model.UnfiledNode().data().toString(), QStringLiteral("de:CatUnfiled"));
    QCOMPARE(model.TanRoot().data().toString(), QStringLiteral("de:CatTANs"));
    QCOMPARE(model.FindCategory(1).data().toString(), QStringLiteral("Bank"));
    QCOMPARE(model.FindTanList(0).data().toString(), QStringLiteral("Sparbuch"));
    language = QStringLiteral("en");
    QCOMPARE(model.AllNode().data().toString(), QStringLiteral("en:CatAll"));
    const QImage root =
        model.KeysRoot().data(Qt::DecorationRole).value<QIcon>().pixmap(16).toImage();
    QCOMPARE(root.pixelColor(0, 0).red(), KeysRootImage);

    // Only user categories and TAN lists can be renamed; the receiver gets the text.
    QList<QPair<TCategoryNodeData, QString>> renamed;
    connect(&model, &TCategoryModel::RenameRequested, this,
            [&renamed](TCategoryNodeData node, const QString& text) {
                renamed.append({node, text});
            });
    for (const QModelIndex& fixed :
         {model.KeysRoot(), model.AllNode(), model.UnfiledNode(), model.TanRoot()})
        QVERIFY(!model.setData(fixed, QStringLiteral("x")));
    QVERIFY(model.setData(model.FindCategory(1), QString()));
    QVERIFY(model.setData(model.FindTanList(0), QStringLiteral("Tagesgeld")));
    QCOMPARE(renamed.size(), 2);
    QCOMPARE(renamed[0].first, (TCategoryNodeData{nkCategory, 1}));
    QVERIFY(renamed[0].second.isEmpty());
    QCOMPARE(renamed[1].first, (TCategoryNodeData{nkTanList, 0}));
    QCOMPARE(renamed[1].second, QStringLiteral("Tagesgeld"));
}

void TestModels::dropOnlyOntoCategories_data() {
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("category") << "category" << false << true;
    QTest::newRow("unfiled") << "unfiled" << false << true;
    QTest::newRow("all") << "all" << false << false;
    QTest::newRow("keys root") << "keys root" << false << false;
    QTest::newRow("TAN list") << "tan list" << false << false;
    QTest::newRow("between two nodes") << "between" << false << false;
    QTest::newRow("read-only") << "category" << true << false;
}

void TestModels::dropOnlyOntoCategories() {
    QFETCH(QString, target);
    QFETCH(bool, readOnly);
    QFETCH(bool, accepted);
    auto document = MakeDocument({{"a", "", 0}}, {"Bank", "Mail"});
    auto tan = std::make_unique<ts::TTanList>(*document);
    document->TanLists().Add(std::move(tan));
    TCategoryModel tree(*document, {});
    tree.Build();
    tree.SetDropAllowed([readOnly] { return !readOnly; });
    TKeyListModel keys(*document);
    keys.Fill(-1);
    std::unique_ptr<QMimeData> data(KeyRows(keys));
    QCOMPARE(data->formats(), QStringList{KeyRowsMimeType});
    QVERIFY(!data->hasText());

    int row = -1;
    QModelIndex parent;
    int number = -2;
    if (target == "category")
        parent = tree.FindCategory(number = 2);
    else if (target == "unfiled")
        parent = tree.FindCategory(number = 0);
    else if (target == "all")
        parent = tree.AllNode();
    else if (target == "keys root")
        parent = tree.KeysRoot();
    else if (target == "tan list")
        parent = tree.FindTanList(0);
    else {
        parent = tree.KeysRoot();
        row = 1;
    }
    QVERIFY(parent.isValid());
    QCOMPARE(tree.canDropMimeData(data.get(), Qt::MoveAction, row, -1, parent), accepted);
    QList<int> dropped;
    connect(&tree, &TCategoryModel::KeysDropped, this, [&dropped](int n) { dropped.append(n); });
    QCOMPARE(tree.dropMimeData(data.get(), Qt::MoveAction, row, -1, parent), accepted);
    QCOMPARE(dropped, accepted ? QList<int>{number} : QList<int>{});

    QMimeData text;
    text.setText(QStringLiteral("a"));
    QVERIFY(!tree.canDropMimeData(&text, Qt::MoveAction, -1, -1, tree.FindCategory(2)));
}

// Changes made on the document alone, one after the other, with the model tester watching every
// signal of the tree and of two key lists (all keys, category 2).
void TestModels::modelsFollowTheDocument() {
    constexpr int NoCategory = -2;
    auto document =
        MakeDocument({{"d", "", 0}, {"b", "", 0}, {"a", "", 0}, {"c", "", 0}}, {"Bank", "Mail"});
    for (const auto& [key, category] : {std::pair{0, 1}, {1, 2}, {2, 1}})
        document->Secrets(key).SetCategory(category);
    AddTanList(*document, "Giro");
    TCategoryModel tree(*document, {});
    TKeyListModel all(*document);
    TKeyListModel mail(*document);
    const auto fatal = QAbstractItemModelTester::FailureReportingMode::Fatal;
    QAbstractItemModelTester treeTester(&tree, fatal);
    QAbstractItemModelTester allTester(&all, fatal);
    QAbstractItemModelTester mailTester(&mail, fatal);
    tree.Build();
    all.SetSortColumn(0);
    all.Fill(-1);
    mail.SetSortColumn(0);
    mail.Fill(2);

    struct TStep {
        const char* Name;
        std::function<void(ts::TSecretList&)> Change;
        // What the second list shows afterwards.
        int Mail;
        // An edited key keeps its row where it is, a renamed node its place, until the next
        // sort; a row that comes or goes sorts its list.
        bool AllSorted;
        bool MailSorted;
        bool TreeSorted;
    };
    const std::vector<TStep> steps = {
        {"new key in Mail", [](ts::TSecretList& d) { AddKey(d, "aa", 2); }, 2, true, true, true},
        {"new key in Bank", [](ts::TSecretList& d) { AddKey(d, "0", 1); }, 2, true, true, true},
        {"edited description", [](ts::TSecretList& d) { d.Secrets(1).SetDescription("zz"); }, 2,
         false, false, true},
        {"key leaves Mail", [](ts::TSecretList& d) { d.Secrets(1).SetCategory(1); }, 2, false, true,
         true},
        {"key joins Mail", [](ts::TSecretList& d) { d.Secrets(2).SetCategory(2); }, 2, false, true,
         true},
        {"deleted key", [](ts::TSecretList& d) { d.DeleteSecret(0); }, 2, true, true, true},
        {"new category", [](ts::TSecretList& d) { d.AddCategory("Auto"); }, 2, true, true, true},
        {"renamed category", [](ts::TSecretList& d) { d.RenameCategory(2, "Zoo"); }, 2, true, true,
         false},
        {"deleted category before the shown one",
         [](ts::TSecretList& d) { d.DeleteCategory(1, false); }, 1, true, true, true},
        {"new TAN lists",
         [](ts::TSecretList& d) {
             AddTanList(d, "Spar");
             AddTanList(d, "Tages");
         },
         1, true, true, true},
        {"renamed TAN list", [](ts::TSecretList& d) { d.TanLists().Items(1).SetName("Depot"); }, 1,
         true, true, true},
        {"deleted TAN list", [](ts::TSecretList& d) { d.TanLists().DeleteList(0); }, 1, true, true,
         true},
        {"deleted shown category with its keys",
         [](ts::TSecretList& d) { d.DeleteCategory(1, true); }, NoCategory, true, true, true},
        {"merged",
         [](ts::TSecretList& d) {
             auto other = MakeDocument({{"m", "", 0}, {"n", "", 0}}, {"Neu"});
             other->Secrets(1).SetCategory(1);
             d.MergeFrom(*other);
         },
         NoCategory, true, true, true},
        {"cleared", [](ts::TSecretList& d) { d.Clear(); }, NoCategory, true, true, true},
    };
    for (const TStep& step : steps) {
        step.Change(*document);
        const QByteArray where = QByteArray("after: ") + step.Name;
        CheckTree(*document, tree, step.TreeSorted);
        CheckKeyRows(*document, all, -1, step.AllSorted);
        CheckKeyRows(*document, mail, step.Mail, step.MailSorted);
        if (QTest::currentTestFailed())
            QFAIL(where.constData());
    }
}

// As in the window: the tree's current node chooses the category of the list. A deleted current
// category passes the focus to its neighbour while the document is still telling its views, and
// the list filled for the neighbour then must not apply the deletion once more.
void TestModels::listFilledWhileTheTreeHearsIsNotShiftedTwice() {
    auto document = MakeDocument({{"k1", "", 0}, {"k2", "", 0}}, {"A", "B", "C"});
    document->Secrets(0).SetCategory(2);
    document->Secrets(1).SetCategory(3);
    TCategoryModel tree(*document, {});
    TKeyListModel keys(*document);
    QTreeView view;
    view.setModel(&tree);
    tree.Build();
    keys.Fill(-1);
    connect(view.selectionModel(), &QItemSelectionModel::currentChanged, this,
            [&](const QModelIndex& current) { keys.Fill(tree.NodeData(current).Number); });
    view.setCurrentIndex(tree.FindCategory(2));
    QCOMPARE(KeyOrder(keys), QList<int>{0});
    document->DeleteCategory(2, true);
    QCOMPARE(tree.NodeData(view.currentIndex()), (TCategoryNodeData{nkCategory, 2}));
    QCOMPARE(KeyOrder(keys), QList<int>{0});
    QCOMPARE(keys.CellText(0, 0), QStringLiteral("k2"));
}

QTEST_MAIN(TestModels)
#include "test_models.moc"
