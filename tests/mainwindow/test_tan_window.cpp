// The TAN list view inside the real main window: its cells, fonts and sort order, the check
// boxes, and the TAN commands with their dialogs and row bookkeeping.
#include "dialog_controls.h"
#include "main_fixture.h"
#include "ts_main_models.h"
#include "ts_main_tanmodel.h"
#include "ts_main_widgets.h"
#include "type_text.h"

#include "tl_utils.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QHeaderView>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTreeView>

#include <algorithm>
#include <numeric>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim");

struct TTanRow {
    std::string Tan;
    std::string Ben;
    bool Used = false;
    double Date = 0;
    double Amount = 0;
    std::string Currency = "EUR";
    std::string Description;
};

struct TTanListData {
    std::string Name;
    int TanLength = 6;
    int BenLength = 0;
    std::vector<TTanRow> Tans;
};

void AddTanList(ts::TSecretList& document, const TTanListData& data) {
    auto list = std::make_unique<ts::TTanList>(document);
    list->SetTanLength(data.TanLength);
    list->SetBenLength(data.BenLength);
    list->SetName(data.Name);
    for (const TTanRow& row : data.Tans) {
        auto tan = std::make_unique<ts::TTan>(*list);
        tan->SetTan(row.Tan);
        tan->SetBen(row.Ben);
        tan->SetUsed(row.Used);
        tan->SetDate(row.Date);
        tan->SetAmount(row.Amount);
        tan->SetCurrency(row.Currency);
        tan->SetDescription(row.Description);
        list->AddTan(std::move(tan));
    }
    document.TanLists().Add(std::move(list));
}

// Six-digit TANs "100000", "100001", ... with BENs "500", "501", ...
std::vector<TTanRow> Numbered(int count, int used = 0) {
    std::vector<TTanRow> rows;
    for (int i = 0; i < count; ++i)
        rows.push_back({std::to_string(100000 + i), std::to_string(500 + i), i < used});
    return rows;
}

TTanListModel* Model(TwMain& w) {
    return w.TanList().Model();
}

QTreeView* View(TwMain& w) {
    return Find<QTreeView>(w, "stTanList");
}

// The TAN indices of the rows in the shown order.
std::vector<int> ShownOrder(TwMain& w) {
    std::vector<int> order;
    for (int row = 0; row < Model(w)->Count(); ++row)
        order.push_back(Model(w)->Row(row).TanIndex);
    return order;
}

QStringList Column(TwMain& w, int column) {
    QStringList texts;
    for (int row = 0; row < Model(w)->Count(); ++row)
        texts.append(Model(w)->CellText(row, column));
    return texts;
}

bool Enabled(TwMain& w, const char* action) {
    w.UpdateActions();
    return Find<QAction>(w, action)->isEnabled();
}

// The TAN list choice of "next TAN": notes the offered names and the preselection, picks item.
TDialogScript::Step ChooseList(int item, QStringList* offered = nullptr,
                               int* preselected = nullptr) {
    return [=](QWidget* w) {
        auto* box = w->findChild<QComboBox*>(QStringLiteral("cbParameterList"));
        QVERIFY(box);
        if (offered)
            for (int i = 0; i < box->count(); ++i)
                offered->append(box->itemText(i));
        if (preselected)
            *preselected = box->currentIndex();
        box->setCurrentIndex(item);
        ClickLater(w, QStringLiteral("btOk"));
    };
}

} // namespace

class TestTanWindow : public TWindowTest {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void amountCell_data();
    void amountCell();
    void usedTansAreStruckThrough();
    void tenDigitsFitTheirColumns();
    void sortByEachColumnIsStable();
    void headerClicksSortAndMark();
    void checkBoxMarksModifiedAndSaves();
    void nextTan_data();
    void nextTan();
    void nextTanOnFullyUsedListDoesNothing();
    void tanListCreateRenameDelete();
    void captionFollowsRename_data();
    void captionFollowsRename();
    void appendBlockThroughWindow();
    void newEditDeleteTan();
    void oneEditTellsTheViewsOnce_data();
    void oneEditTellsTheViewsOnce();
    void readOnlyRefusesEverything();
    void actionStates();
    void overviewLinksRunTheTanCommands();

private:
    // Every test drives the TAN list under the model tester.
    void WindowMade(TwMain& w) override {
        new QAbstractItemModelTester(
            View(w)->model(), QAbstractItemModelTester::FailureReportingMode::Fatal, View(w));
    }
    void Open(const std::vector<TTanListData>& lists) {
        const QString path = FEnv->Path(QStringLiteral("tans.tvl"));
        {
            ts::TSecretList document;
            document.SetMasterPassword(Password.toStdString());
            for (const TTanListData& list : lists)
                AddTanList(document, list);
            document.SaveToFile(Local(path));
        }
        OpenWithPassword(path, Password);
    }

    TtvRegionalSettings FRegional;
};

void TestTanWindow::init() {
    Start();
    FRegional = RegionalSettings();
}

void TestTanWindow::cleanup() {
    Finish();
    SetRegionalSettings(FRegional);
}

void TestTanWindow::amountCell_data() {
    QTest::addColumn<QChar>("decimal");
    QTest::addColumn<double>("amount");
    QTest::addColumn<bool>("used");
    QTest::addColumn<QString>("expected");
    for (const QChar d : {QChar(u','), QChar(u'.')}) {
        const QString s(d);
        const QByteArray tag = d == u',' ? "comma " : "point ";
        QTest::newRow(tag + "12.5") << d << 12.5 << true << "12" + s + "50 EUR";
        QTest::newRow(tag + "eight digits") << d << 123456.78 << false << "123456" + s + "78 EUR";
        QTest::newRow(tag + "one cent") << d << 0.01 << false << "0" + s + "01 EUR";
        QTest::newRow(tag + "used, none") << d << 0.0 << true << "-" + s + "-- EUR";
        QTest::newRow(tag + "unused, none") << d << 0.0 << false << QString();
        QTest::newRow(tag + "negative, used") << d << -3.0 << true << "-" + s + "-- EUR";
        QTest::newRow(tag + "ten million") << d << 12345678.9 << false << "12345678" + s + "90 EUR";
        QTest::newRow(tag + "the most a TAN holds")
            << d << 21474836.47 << false << "21474836" + s + "47 EUR";
    }
}

void TestTanWindow::amountCell() {
    QFETCH(QChar, decimal);
    QFETCH(double, amount);
    QFETCH(bool, used);
    QFETCH(QString, expected);
    TtvRegionalSettings regional = RegionalSettings();
    regional.DecimalSeparator = decimal;
    SetRegionalSettings(regional);
    Open({{"Bank", 6, 0, {{"123456", "", used, 0, amount, "EUR", "x"}}}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    QCOMPARE(Model(w)->CellText(0, 3), expected);
    QCOMPARE(Model(w)->index(0, 3).data(Qt::TextAlignmentRole).toInt(),
             int(Qt::AlignRight | Qt::AlignVCenter));
}

void TestTanWindow::usedTansAreStruckThrough() {
    Open({{"Mit BEN", 6, 3, Numbered(2, 1)}, {"Ohne BEN", 6, 0, Numbered(2, 1)}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    QCOMPARE(Column(w, 1), (QStringList{"500", "501"}));
    for (int column = 0; column < TTanListModel::ColumnCount; ++column) {
        const QFont used = Model(w)->index(0, column).data(Qt::FontRole).value<QFont>();
        const QFont unused = Model(w)->index(1, column).data(Qt::FontRole).value<QFont>();
        QCOMPARE(used.strikeOut(), column <= 1);
        QVERIFY(!unused.strikeOut());
    }
    QCOMPARE(Model(w)->index(0, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));
    QCOMPARE(Model(w)->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Unchecked));
    // The BEN column of a list without BENs stays empty; the captions stay German.
    w.Categories().ShowTanList(1);
    QCOMPARE(Column(w, 1), (QStringList{QString(), QString()}));
    w.SetLanguage(1);
    QCOMPARE(Model(w)->headerData(2, Qt::Horizontal).toString(), QStringLiteral("Datum"));
    QCOMPARE(Model(w)->headerData(4, Qt::Horizontal).toString(),
             QStringLiteral("Verwendungszweck"));
}

void TestTanWindow::tenDigitsFitTheirColumns() {
    // The longest TAN and BEN a list can hold, a used one among them for the struck-through
    // font.
    Open({{"Lang", 10, 10, {{"1234567890", "0987654321", true}, {"8888888888", "8888888888"}}}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    for (int column : {0, 1}) {
        int needed = 0;
        for (int row = 0; row < Model(w)->Count(); ++row)
            needed =
                std::max(needed, View(w)->sizeHintForIndex(Model(w)->index(row, column)).width());
        QVERIFY2(needed <= View(w)->columnWidth(column),
                 qPrintable(QStringLiteral("column %1 needs %2 pixels, has %3")
                                .arg(column)
                                .arg(needed)
                                .arg(View(w)->columnWidth(column))));
    }
}

void TestTanWindow::sortByEachColumnIsStable() {
    // Few distinct values, so that most comparisons are ties.
    const double dates[] = {0, 45000, 44000};
    const double amounts[] = {0, 12.5, 3};
    const char* texts[] = {"miete", "Miete", "", "Abo", "MIETE", "abo"};
    std::vector<TTanRow> rows;
    for (int i = 0; i < 300; ++i)
        rows.push_back({std::to_string(100000 + i), "", i % 7 == 0, dates[i * 7 % 3],
                        amounts[i * 5 % 3], "EUR", texts[i * 11 % 6]});
    Open({{"Viele", 6, 0, rows}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    const ts::TTanList& list = w.Session().Document().TanLists().Items(0);

    // The order each column stands for, as the user reads it.
    const auto less = [&list](int column) {
        return [&list, column](int a, int b) {
            const ts::TTan& x = list.Tans(a);
            const ts::TTan& y = list.Tans(b);
            switch (column) {
            case 2:
                return (x.Date() != 0) != (y.Date() != 0) ? x.Date() == 0 : x.Date() < y.Date();
            case 3:
                return x.Amount() < y.Amount();
            case 4:
                return CompareFolded(x.Description(), y.Description()) < 0;
            default:
                return a < b;
            }
        };
    };
    std::vector<int> expected(300);
    std::iota(expected.begin(), expected.end(), 0);
    QCOMPARE(ShownOrder(w), expected);
    for (const int column : {3, 2, 4, 0, 4, 2, 1, 3, 4}) {
        std::stable_sort(expected.begin(), expected.end(), less(column));
        w.TanList().SetSortColumn(column);
        QCOMPARE(ShownOrder(w), expected);
        if (column <= 1) {
            std::vector<int> listOrder(300);
            std::iota(listOrder.begin(), listOrder.end(), 0);
            QCOMPARE(ShownOrder(w), listOrder);
        }
    }
    // A TAN without a date comes first.
    w.TanList().SetSortColumn(2);
    QCOMPARE(Model(w)->CellText(0, 2), QString());
    QVERIFY(!Model(w)->CellText(299, 2).isEmpty());
}

void TestTanWindow::headerClicksSortAndMark() {
    Open({{"Bank", 6, 0, {{"111111", "", false, 0, 5}, {"222222", "", false, 0, 1}}}});
    TwMain& w = Window();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w, 2000));
    w.Categories().ShowTanList(0);
    QHeaderView* header = View(w)->header();
    QVERIFY(header->isSortIndicatorShown());
    QCOMPARE(header->sortIndicatorSection(), -1);
    const auto click = [header](int column) {
        QTest::mouseClick(
            header->viewport(), Qt::LeftButton, {},
            QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    };
    click(3);
    QCOMPARE(Model(w)->SortColumn(), 3);
    QCOMPARE(Column(w, 0), (QStringList{"222222", "111111"}));
    QCOMPARE(header->sortIndicatorSection(), 3);
    // Once more: still ascending, nothing moves.
    click(3);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    QCOMPARE(Column(w, 0), (QStringList{"222222", "111111"}));
    // The sort column stays with another list and a new fill.
    w.Categories().ShowTanList(0);
    QCOMPARE(Model(w)->SortColumn(), 3);
    QCOMPARE(Column(w, 0), (QStringList{"222222", "111111"}));
    // Ten digits fit the TAN column.
    QVERIFY(header->sectionSize(0) >
            View(w)->fontMetrics().horizontalAdvance(QStringLiteral("0000000000")));
}

void TestTanWindow::checkBoxMarksModifiedAndSaves() {
    Open({{"Bank", 6, 0, Numbered(3)}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    QVERIFY(!w.Session().Document().Modified());
    QVERIFY(w.StatusText(1).isEmpty());
    // The space bar switches the focused row's box from any of its cells.
    View(w)->setCurrentIndex(Model(w)->index(1, 4));
    QTest::keyClick(View(w), Qt::Key_Space);
    QVERIFY(w.Session().Document().TanLists().Items(0).Tans(1).Used());
    QVERIFY(w.Session().Document().Modified());
    QVERIFY(!w.StatusText(1).isEmpty());
    QVERIFY(Model(w)->setData(Model(w)->index(0, 0), Qt::Checked, Qt::CheckStateRole));
    QVERIFY(w.Session().SaveFile());
    ts::TSecretList saved;
    saved.LoadFromFile(Local(FEnv->Path(QStringLiteral("tans.tvl"))), Password.toStdString());
    QVERIFY(saved.TanLists().Items(0).Tans(0).Used());
    QVERIFY(saved.TanLists().Items(0).Tans(1).Used());
    QVERIFY(!saved.TanLists().Items(0).Tans(2).Used());
}

// The TAN comes from the list chosen in the prompt, whichever list the view shows.
void TestTanWindow::nextTan_data() {
    QTest::addColumn<int>("shown"); // the TAN list in front, -1: the TAN overview
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("preselected");
    QTest::addColumn<QString>("offeredTan");
    QTest::addColumn<QString>("offeredBen");
    QTest::newRow("the list shown") << 1 << 1 << 1 << "100003"
                                    << "503";
    QTest::newRow("another list than the one shown") << 0 << 1 << 0 << "100003"
                                                     << "503";
    QTest::newRow("the list shown, not the first") << 1 << 0 << 1 << "100001"
                                                   << "501";
    QTest::newRow("no list shown") << -1 << 1 << 0 << "100003"
                                   << "503";
}

void TestTanWindow::nextTan() {
    QFETCH(int, shown);
    QFETCH(int, chosen);
    QFETCH(int, preselected);
    QFETCH(QString, offeredTan);
    QFETCH(QString, offeredBen);
    // The first unused TAN: the second of "Erste", the fourth of "Zweite".
    Open({{"Erste", 6, 3, Numbered(4, 1)}, {"Zweite", 6, 3, Numbered(6, 3)}});
    TwMain& w = Window();
    if (shown >= 0)
        w.Categories().ShowTanList(shown);
    else
        w.Categories().ViewTanRoot();
    QStringList offered;
    int preselection = -1;
    QString shownTan, shownBen;
    bool shownUsed = false;
    TDialogScript script;
    script.Then(ChooseList(chosen, &offered, &preselection)).Then([&](QWidget* d) {
        const TPressAtEnd ok(d, "btOk");
        shownTan = d->findChild<QLineEdit*>(QStringLiteral("edTan"))->text();
        shownBen = d->findChild<QLineEdit*>(QStringLiteral("edBen"))->text();
        shownUsed = d->findChild<QCheckBox*>(QStringLiteral("cbUsed"))->isChecked();
        // The clipboard button goes the program's one way for secrets.
        d->findChild<QPushButton*>(QStringLiteral("btTanClipboard"))->click();
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acGetNextTan")->trigger());
    QCOMPARE(offered, (QStringList{"Erste", "Zweite"}));
    QCOMPARE(preselection, preselected);
    QCOMPARE(shownTan, offeredTan);
    QCOMPARE(shownBen, offeredBen);
    QVERIFY(shownUsed);
    QCOMPARE(QApplication::clipboard()->text(), offeredTan);
    // Exactly the offered TAN became used; the other list is untouched.
    const ts::TTanListList& lists = w.Session().Document().TanLists();
    const int usedBefore[] = {1, 3};
    for (int list = 0; list < 2; ++list)
        for (int i = 0; i < lists.Items(list).Count(); ++i)
            QCOMPARE(lists.Items(list).Tans(i).Used(),
                     i < usedBefore[list] || (list == chosen && i == usedBefore[list]));
    QVERIFY(w.Session().Document().Modified());
    // The view shows the list in front as it now stands.
    if (shown >= 0)
        for (int row = 0; row < Model(w)->Count(); ++row)
            QCOMPARE(Model(w)->index(row, 0).data(Qt::CheckStateRole).toInt() == Qt::Checked,
                     lists.Items(shown).Tans(Model(w)->Row(row).TanIndex).Used());

    // Cancel on the choice changes nothing.
    TDialogScript cancel;
    cancel.Then([](QWidget* d) { ClickLater(d, QStringLiteral("btCancel")); });
    RUN_WITH_DIALOGS(cancel, Find<QAction>(w, "acGetNextTan")->trigger());
    QVERIFY(!lists.Items(chosen).Tans(usedBefore[chosen] + 1).Used());
}

void TestTanWindow::nextTanOnFullyUsedListDoesNothing() {
    Open({{"Verbraucht", 6, 0, Numbered(3, 3)}, {"Frisch", 6, 0, Numbered(2)}});
    TwMain& w = Window();
    // Without a current TAN list, the first is preselected.
    w.Categories().ViewKeysRoot();
    int preselected = -1;
    TDialogScript script;
    script.Then(ChooseList(0, nullptr, &preselected));
    // Any TAN dialog that came up would be noted as unexpected.
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acGetNextTan")->trigger());
    QCOMPARE(preselected, 0);
    QVERIFY(!w.Session().Document().Modified());
}

void TestTanWindow::tanListCreateRenameDelete() {
    Open({{"Alt", 6, 0, Numbered(2)}});
    TwMain& w = Window();
    TDialogScript create;
    create.Then([](QWidget* d) {
        const TPressAtEnd ok(d, "btOk");
        d->findChild<QRadioButton*>(QStringLiteral("rbTANundBEN"))->click();
        d->findChild<QSpinBox*>(QStringLiteral("edTANLen"))->setValue(8);
        d->findChild<QSpinBox*>(QStringLiteral("edBENLen"))->setValue(2);
        d->findChild<QLineEdit*>(QStringLiteral("edListName"))->setText(QStringLiteral("Neu"));
    });
    RUN_WITH_DIALOGS(create, Find<QAction>(w, "acNewTanList")->trigger());
    ts::TTanListList& lists = w.Session().Document().TanLists();
    QCOMPARE(lists.Count(), 2);
    QCOMPARE(QString::fromStdString(lists.Items(1).Name()), QStringLiteral("Neu"));
    QCOMPARE(lists.Items(1).TanLength(), 8);
    QCOMPARE(lists.Items(1).BenLength(), 2);
    QVERIFY(w.Session().Document().Modified());
    QCOMPARE(w.Categories().CurrentTanListIndex(), 1);
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->currentWidget(), View(w));
    QCOMPARE(Model(w)->Count(), 0);

    // Rename: the tree's in-place editor on the list's node.
    Find<QAction>(w, "acEditTanList")->trigger();
    auto* editor = Find<QTreeView>(w, "stCategories")->findChild<QLineEdit*>("edNodeName");
    QVERIFY(editor);
    editor->setText(QStringLiteral("Umbenannt"));
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(lists.Items(1).Name(), std::string("Umbenannt"));

    // Delete: No keeps the list, Yes removes it and shows the TAN root.
    w.Categories().ShowTanList(0);
    QList<TSeen> seen;
    TDialogScript no;
    no.Then(Press(QStringLiteral("btNo"), &seen));
    RUN_WITH_DIALOGS(no, Find<QAction>(w, "acDeleteTanList")->trigger());
    QCOMPARE(lists.Count(), 2);
    QVERIFY(seen.value(0).Text.contains(QStringLiteral("\"Alt\"")));
    TDialogScript yes;
    yes.Then(Press(QStringLiteral("btYes")));
    RUN_WITH_DIALOGS(yes, Find<QAction>(w, "acDeleteTanList")->trigger());
    QCOMPARE(lists.Count(), 1);
    QCOMPARE(lists.Items(0).Name(), std::string("Umbenannt"));
    QCOMPARE(Model(w)->Count(), 0);
    QCOMPARE(w.Categories().CurrentNodeKind(), int(nkTanRoot));
}

// The header bar names the shown TAN list as the document now calls it, however it was renamed,
// and leaves alone what it names for any other node.
void TestTanWindow::captionFollowsRename_data() {
    QTest::addColumn<bool>("inPlace");
    QTest::addColumn<int>("renamed");
    QTest::addColumn<bool>("leftForRoot");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::newRow("in place") << true << 0 << false << "Umbenannt"
                              << "Umbenannt";
    QTest::newRow("in place, trailing blanks dropped") << true << 0 << false << "Giro   "
                                                       << "Giro";
    QTest::newRow("by the document") << false << 0 << false << "Anders"
                                     << "Anders";
    QTest::newRow("another list") << false << 1 << false << "Anders"
                                  << "Alt";
    QTest::newRow("list no longer in front") << false << 0 << true << "Anders"
                                             << "TAN-Listen";
}

void TestTanWindow::captionFollowsRename() {
    QFETCH(bool, inPlace);
    QFETCH(int, renamed);
    QFETCH(bool, leftForRoot);
    QFETCH(QString, name);
    QFETCH(QString, caption);
    Open({{"Alt", 6, 0, Numbered(2)}, {"Zweite", 6, 0, Numbered(1)}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    QCOMPARE(Find<TViewHeader>(w, "ohMain")->Caption(), QStringLiteral("Alt"));
    if (leftForRoot)
        w.Categories().ViewTanRoot();
    if (inPlace) {
        Find<QAction>(w, "acEditTanList")->trigger();
        auto* editor = Find<QTreeView>(w, "stCategories")->findChild<QLineEdit*>("edNodeName");
        QVERIFY(editor);
        editor->setText(name);
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents();
    } else {
        w.Session().Document().TanLists().Items(renamed).SetName(name.toStdString());
    }
    QCOMPARE(Find<TViewHeader>(w, "ohMain")->Caption(), caption);
}

void TestTanWindow::appendBlockThroughWindow() {
    Open({{"Block", 6, 3, Numbered(1)}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    TDialogScript script;
    script.Then([](QWidget* d) {
        const TPressAtEnd ok(d, "btOk");
        for (const QChar c : QStringLiteral("222222333444444555"))
            TypeText(d->focusWidget(), QString(c));
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acAppendTans")->trigger());
    QCOMPARE(Column(w, 0), (QStringList{"100000", "222222", "444444"}));
    QCOMPARE(Column(w, 1), (QStringList{"500", "333", "555"}));
    QVERIFY(w.Session().Document().Modified());

    TDialogScript cancel;
    cancel.Then([](QWidget* d) {
        const TPressAtEnd press(d, "btCancel");
        for (const QChar c : QStringLiteral("666666777"))
            TypeText(d->focusWidget(), QString(c));
    });
    RUN_WITH_DIALOGS(cancel, Find<QAction>(w, "acAppendTans")->trigger());
    QCOMPARE(Model(w)->Count(), 3);
    QCOMPARE(w.Session().Document().TanLists().Items(0).Count(), 3);
}

void TestTanWindow::newEditDeleteTan() {
    Open({{"Bank", 6, 0, {{"111111"}, {"222222"}, {"333333"}, {"444444"}}}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    // Sorted by TAN, i.e. list order; a new TAN is sorted into place and not focused.
    w.TanList().SetSortColumn(0);
    TDialogScript add;
    add.Then([](QWidget* d) {
        const TPressAtEnd ok(d, "btOk");
        TypeText(d->findChild<QLineEdit*>(QStringLiteral("edTan")), QStringLiteral("555555"));
    });
    RUN_WITH_DIALOGS(add, Find<QAction>(w, "acNewTan")->trigger());
    QCOMPARE(Column(w, 0), (QStringList{"111111", "222222", "333333", "444444", "555555"}));
    QCOMPARE(w.TanList().SelectedTanIndex(), -1);
    QVERIFY(!Enabled(w, "acEditTan"));

    // Edit through Enter: the row is repainted, its box follows.
    View(w)->setCurrentIndex(Model(w)->index(1, 0));
    TDialogScript edit;
    edit.Then([](QWidget* d) {
        const TPressAtEnd ok(d, "btOk");
        d->findChild<QCheckBox*>(QStringLiteral("cbUsed"))->click();
    });
    RUN_WITH_DIALOGS(edit, QTest::keyClick(View(w), Qt::Key_Return));
    QCOMPARE(Model(w)->index(1, 0).data(Qt::CheckStateRole).toInt(), int(Qt::Checked));

    // Delete: the next row in the shown order takes the focus, the rows after are renumbered.
    QTest::keyClick(View(w), Qt::Key_Delete);
    QCOMPARE(Column(w, 0), (QStringList{"111111", "333333", "444444", "555555"}));
    QCOMPARE(ShownOrder(w), (std::vector<int>{0, 1, 2, 3}));
    QCOMPARE(w.TanList().SelectedTanIndex(), 1);
    // The last row hands the focus to the one before it.
    View(w)->setCurrentIndex(Model(w)->index(3, 0));
    Find<QAction>(w, "acDeleteTan")->trigger();
    QCOMPARE(Column(w, 0), (QStringList{"111111", "333333", "444444"}));
    QCOMPARE(w.TanList().SelectedTanIndex(), 2);
    // Deleting the only TAN leaves the view empty.
    for (int i = 0; i < 3; ++i)
        Find<QAction>(w, "acDeleteTan")->trigger();
    QCOMPARE(Model(w)->Count(), 0);
    QCOMPARE(w.Session().Document().TanLists().Items(0).Count(), 0);
}

namespace {

enum class TTanEdit { CheckBox, EditDialog, NextTan, NewTan };

} // namespace

// However many fields one edit writes, the views hear of it once.
void TestTanWindow::oneEditTellsTheViewsOnce_data() {
    QTest::addColumn<TTanEdit>("edit");
    QTest::newRow("check box") << TTanEdit::CheckBox;
    QTest::newRow("TAN dialog") << TTanEdit::EditDialog;
    QTest::newRow("next TAN") << TTanEdit::NextTan;
    QTest::newRow("new TAN") << TTanEdit::NewTan;
}

void TestTanWindow::oneEditTellsTheViewsOnce() {
    QFETCH(TTanEdit, edit);
    Open({{"Bank", 6, 3, Numbered(3, 1)}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    View(w)->setCurrentIndex(Model(w)->index(1, 0));
    int told = 0;
    ts::TDocumentObserver observer;
    observer.TanChanged = [&told](int) { ++told; };
    const ts::TObserverToken token = w.Session().Document().Subscribe(std::move(observer));
    // Every field of the dialog differs from what the TAN held.
    const auto fillIn = [](QWidget* d) {
        const TPressAtEnd ok(d, "btOk");
        d->findChild<QLineEdit*>(QStringLiteral("edTan"))->setText(QStringLiteral("987654"));
        d->findChild<QLineEdit*>(QStringLiteral("edBen"))->setText(QStringLiteral("321"));
        d->findChild<QLineEdit*>(QStringLiteral("edDescription"))->setText(QStringLiteral("Miete"));
    };
    TDialogScript script;
    switch (edit) {
    case TTanEdit::CheckBox:
        QVERIFY(Model(w)->setData(Model(w)->index(1, 0), Qt::Checked, Qt::CheckStateRole));
        break;
    case TTanEdit::EditDialog:
        script.Then([&](QWidget* d) {
            d->findChild<QCheckBox*>(QStringLiteral("cbUsed"))->click();
            fillIn(d);
        });
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acEditTan")->trigger());
        break;
    case TTanEdit::NextTan:
        script.Then(ChooseList(0)).Then(fillIn);
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acGetNextTan")->trigger());
        break;
    case TTanEdit::NewTan:
        script.Then(fillIn);
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acNewTan")->trigger());
        break;
    }
    QVERIFY(w.Session().Document().Modified());
    QCOMPARE(told, 1);
}

void TestTanWindow::readOnlyRefusesEverything() {
    Open({{"Bank", 6, 0, Numbered(3)}});
    TwMain& w = Window();
    w.Categories().ShowTanList(0);
    View(w)->setCurrentIndex(Model(w)->index(1, 0));
    w.Session().SetReadOnlyMode(true);
    for (const char* action : {"acNewTanList", "acEditTanList", "acDeleteTanList", "acGetNextTan",
                               "acNewTan", "acEditTan", "acDeleteTan", "acAppendTans"})
        QVERIFY2(!Enabled(w, action), action);
    TDialogScript none;
    RUN_WITH_DIALOGS(none, {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Insert, Qt::Key_Delete, Qt::Key_Space})
            QTest::keyClick(View(w), key);
        emit View(w)->doubleClicked(Model(w)->index(1, 2));
    });
    QVERIFY(!(Model(w)->flags(Model(w)->index(1, 0)) & Qt::ItemIsUserCheckable));
    QVERIFY(!Model(w)->setData(Model(w)->index(1, 0), Qt::Checked, Qt::CheckStateRole));
    QCOMPARE(Model(w)->Count(), 3);
    QVERIFY(!w.Session().Document().TanLists().Items(0).Tans(1).Used());
    QVERIFY(!w.Session().Document().Modified());
}

void TestTanWindow::actionStates() {
    TwMain& w = Window();
    const char* all[] = {"acNewTanList", "acEditTanList", "acDeleteTanList", "acGetNextTan",
                         "acNewTan",     "acEditTan",     "acDeleteTan",     "acAppendTans"};
    for (const char* action : all)
        QVERIFY2(!Enabled(w, action), action);
    Open({{"Bank", 6, 0, Numbered(2)}});
    w.Categories().ViewKeysRoot();
    const auto states = [&w, &all] {
        QList<bool> result;
        for (const char* action : all)
            result.append(Enabled(w, action));
        return result;
    };
    QCOMPARE(states(), (QList<bool>{true, false, false, true, false, false, false, false}));
    w.Categories().ShowTanList(0);
    QCOMPARE(states(), (QList<bool>{true, true, true, true, true, false, false, true}));
    View(w)->setCurrentIndex(Model(w)->index(0, 0));
    QCOMPARE(states(), (QList<bool>{true, true, true, true, true, true, true, true}));
    // Double click opens the TAN while writable.
    TDialogScript edit;
    edit.Then([](QWidget* d) {
        QCOMPARE(d->objectName(), QStringLiteral("wTanProperties"));
        ClickLater(d, QStringLiteral("btCancel"));
    });
    RUN_WITH_DIALOGS(edit, emit View(w)->doubleClicked(Model(w)->index(0, 3)));
}

void TestTanWindow::overviewLinksRunTheTanCommands() {
    Open({{"Bank", 6, 0, Numbered(2)}});
    TwMain& w = Window();
    w.Categories().ViewTanRoot();
    QStringList dialogs;
    const auto cancel = [&dialogs](QWidget* d) {
        dialogs.append(d->objectName());
        ClickLater(d, QStringLiteral("btCancel"));
    };
    TDialogScript script;
    script.Then(cancel).Then(cancel);
    RUN_WITH_DIALOGS(script, {
        emit w.Pages().Command(QStringLiteral("NEWTANLIST"), -1);
        emit w.Pages().Command(QStringLiteral("GETNEXTTAN"), -1);
    });
    QCOMPARE(dialogs.value(0), QStringLiteral("wNewTANList"));
    QCOMPARE(dialogs.size(), 2);
    // Read-only: the links are refused as the commands are.
    w.Session().SetReadOnlyMode(true);
    TDialogScript none;
    RUN_WITH_DIALOGS(none, {
        emit w.Pages().Command(QStringLiteral("NEWTANLIST"), -1);
        emit w.Pages().Command(QStringLiteral("GETNEXTTAN"), -1);
    });
    QCOMPARE(w.Session().Document().TanLists().Count(), 1);
}

TS_MAIN_TEST_MAIN(TestTanWindow)
#include "test_tan_window.moc"
