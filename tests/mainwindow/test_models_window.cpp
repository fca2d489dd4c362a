// The category tree and the key list inside the real main window: the category and key
// commands with their prompts and row bookkeeping, dropping keys onto categories, the keyboard
// and the sort commands.
#include "main_fixture.h"

#include "tl_ctrls.h"
#include "ts_key.h"
#include "ts_main_models.h"
#include "ts_main_widgets.h"

#include <QAbstractItemModelTester>
#include <QDesktopServices>
#include <QFocusEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
#include <QTextBrowser>
#include <QTreeView>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim");

QStringList ChildTexts(QTreeView* tree, const QModelIndex& root) {
    QStringList texts;
    for (int row = 0; row < tree->model()->rowCount(root); ++row)
        texts.append(tree->model()->index(row, 0, root).data().toString());
    return texts;
}

QStringList ShownDescriptions(TwMain& w) {
    QStringList texts;
    for (int row = 0; row < Find<QTreeView>(w, "stKeys")->model()->rowCount(); ++row)
        texts.append(Find<QTreeView>(w, "stKeys")->model()->index(row, 0).data().toString());
    return texts;
}

TCategoryModel* Tree(TwMain& w) {
    return qobject_cast<TCategoryModel*>(Find<QTreeView>(w, "stCategories")->model());
}

void KeyOn(QWidget* widget, Qt::Key key) {
    QTest::keyClick(widget, key);
}

// How the key dialog is reached and what is changed in it.
enum class TKeyEdit { EveryField, SymbolOnly, NewKey };

} // namespace

class TestModelsWindow : public TWindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void treeOrderAndFixedEntries();
    void newCategoryIsSortedIn();
    void categoryBeyondTheByteIsRefused();
    void deleteCategoryMovesKeysAndNumbers();
    void deleteOnFixedNodes();
    void renameInPlace();
    void dropKeysOntoCategories();
    void dragImageShowsOnlyTheDescription();
    void newKeyRowOnlyWhereItBelongs();
    void editMovingAKeyOutRemovesItsRow();
    void deleteKeyFocusesTheNeighbour();
    void focusArrivingPicksNoKey();
    void sortCommandsAndHeader();
    void typedSearchFollowsTheSortColumn();
    void readOnlyKeysDoNothing();
    void doubleClickAction_data();
    void doubleClickAction();
    void doubleClickGoesToTheAddressOnlyWhileWritable_data();
    void doubleClickGoesToTheAddressOnlyWhileWritable();
    void overviewLinksFollowTheirCommands_data();
    void overviewLinksFollowTheirCommands();
    void documentChangesReachTheViews();
    void oneKeyEditTellsTheViewsOnce_data();
    void oneKeyEditTellsTheViewsOnce();

private:
    // Every test drives the tree and the key list under the model tester.
    void WindowMade(TwMain& w) override {
        for (QTreeView* view : {Find<QTreeView>(w, "stCategories"), Find<QTreeView>(w, "stKeys")})
            new QAbstractItemModelTester(
                view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal, view);
    }
    // Writes a key file with these keys and categories and opens it.
    void Open(const std::vector<TKey>& keys, const std::vector<std::string>& categories) {
        const QString path = FEnv->Path(QStringLiteral("keys.tvl"));
        WriteKeyFile(path, Password.toStdString(), keys, categories);
        OpenWithPassword(path, Password);
    }
};

void TestModelsWindow::init() {
    Start();
}

void TestModelsWindow::cleanup() {
    Finish();
}

void TestModelsWindow::treeOrderAndFixedEntries() {
    Open({}, {"bank", "Auto", "Bank", "Zoo", "\xc4pfel"});
    TwMain& w = Window();
    TCategoryModel* tree = Tree(w);
    QVERIFY(tree);
    QCOMPARE(ChildTexts(Find<QTreeView>(w, "stCategories"), tree->KeysRoot()),
             (QStringList{"Alle", "Auto", "bank", "Bank", "Zoo", "Äpfel", "Nicht abgelegt"}));
    QVERIFY(Find<QTreeView>(w, "stCategories")->isExpanded(tree->KeysRoot()));
    QVERIFY(Find<QTreeView>(w, "stCategories")->isExpanded(tree->TanRoot()));
    QCOMPARE(w.Categories().CurrentNodeKind(), int(nkNone));
    w.SetLanguage(LanguageEnglish);
    QCOMPARE(tree->KeysRoot().data().toString(), QStringLiteral("Keys"));
    QCOMPARE(tree->TanRoot().data().toString(), QStringLiteral("TAN lists"));
    QCOMPARE(tree->AllNode().data().toString(), QStringLiteral("All"));
    QCOMPARE(tree->UnfiledNode().data().toString(), QStringLiteral("Unfiled"));
}

void TestModelsWindow::newCategoryIsSortedIn() {
    Open({}, {"Bank", "Zoo"});
    TwMain& w = Window();
    TDialogScript script;
    QString offered;
    script.Then([&offered](QWidget* d) {
        offered = d->findChild<QLineEdit*>("edParameter")->text();
        TypeInto(d, "edParameter", QStringLiteral("Mail"));
        ClickLater(d, "btOk");
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acNewCategory")->trigger());
    QCOMPARE(offered, QStringLiteral("neue Kategorie"));
    QCOMPARE(w.Session().Document().Categories().back(), std::string("Mail"));
    QVERIFY(w.Session().Document().Modified());
    QCOMPARE(ChildTexts(Find<QTreeView>(w, "stCategories"), Tree(w)->KeysRoot()),
             (QStringList{"Alle", "Bank", "Mail", "Zoo", "Nicht abgelegt"}));
    QCOMPARE(w.Categories().CurrentNodeKind(), int(nkNone));

    TDialogScript cancel;
    cancel.Then([](QWidget* d) { ClickLater(d, "btCancel"); });
    RUN_WITH_DIALOGS(cancel, Find<QAction>(w, "acNewCategory")->trigger());
    QCOMPARE(w.Session().Document().Categories().size(), size_t(3));
}

void TestModelsWindow::categoryBeyondTheByteIsRefused() {
    std::vector<std::string> names;
    for (int i = 1; i <= ts::kMaxCategories; ++i)
        names.push_back("Kategorie " + std::to_string(i));
    Open({}, names);
    TwMain& w = Window();
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(fx::Press("btOk", &seen));
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acNewCategory")->trigger());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].Headline, QStringLiteral("Keine weitere Kategorie möglich"));
    QVERIFY(seen[0].Text.contains(QStringLiteral("255")));
    QCOMPARE(seen[0].Kind, mkWarning);
    QCOMPARE(w.Session().Document().Categories().size(), size_t(ts::kMaxCategories));
    QVERIFY(!w.Session().Document().Modified());
}

void TestModelsWindow::deleteCategoryMovesKeysAndNumbers() {
    Open({{"a", "", "", 1}, {"b", "", "", 2}, {"c", "", "", 3}, {"d", "", "", 2}},
         {"Eins", "Zwei", "Drei"});
    TwMain& w = Window();
    w.Categories().ShowCategory(2);
    QCOMPARE(ShownDescriptions(w), (QStringList{"b", "d"}));
    QString headline;
    TDialogScript script;
    script.Then([&headline](QWidget* d) {
        headline = AsMessage(d)->txHeadline->text();
        ClickLater(d, "btOk");
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acDeleteCategory")->trigger());
    QCOMPARE(headline, QStringLiteral("Kategorie \"Zwei\" löschen."));
    QCOMPARE(w.Session().Document().Count(), 4);
    QCOMPARE(w.Session().Document().Secrets(1).Category(), 0);
    QCOMPARE(w.Session().Document().Secrets(3).Category(), 0);
    QCOMPARE(w.Session().Document().Secrets(2).Category(), 2);
    QCOMPARE(ChildTexts(Find<QTreeView>(w, "stCategories"), Tree(w)->KeysRoot()),
             (QStringList{"Alle", "Drei", "Eins", "Nicht abgelegt"}));
    QCOMPARE(w.Categories().CurrentNodeKind(), int(nkKeysRoot));
    QCOMPARE(Find<QStackedWidget>(w, "nbInfoArea")->currentIndex(), 0);
    QVERIFY(w.Session().Document().Modified());

    // With the box ticked the keys go, and the list keeps no row of them.
    w.Categories().ShowCategory(2);
    TDialogScript tick;
    tick.Then([](QWidget* d) {
        d->findChild<QCheckBox*>("cbParameter")->setChecked(true);
        ClickLater(d, "btOk");
    });
    RUN_WITH_DIALOGS(tick, Find<QAction>(w, "acDeleteCategory")->trigger());
    QCOMPARE(w.Session().Document().Count(), 3);
    QCOMPARE(Find<QTreeView>(w, "stKeys")->model()->rowCount(), 0);
}

void TestModelsWindow::deleteOnFixedNodes() {
    Open({}, {"Bank"});
    TwMain& w = Window();
    w.Categories().ShowCategory(-1);
    QList<TSeen> seen;
    TDialogScript script;
    script.Then([&seen](QWidget* d) {
        seen.append({{}, AsMessage(d)->txMessage->text(), AsMessage(d)->Kind()});
        ClickLater(d, "btOk");
    });
    RUN_WITH_DIALOGS(script, KeyOn(Find<QTreeView>(w, "stCategories"), Qt::Key_Delete));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].Text, QStringLiteral("Die Kategorie \"alle\" kann nicht gelöscht werden."));
    // On the keys root the key does nothing.
    w.Categories().ViewKeysRoot();
    TDialogScript none;
    RUN_WITH_DIALOGS(none, KeyOn(Find<QTreeView>(w, "stCategories"), Qt::Key_Delete));
    QCOMPARE(w.Session().Document().Categories().size(), size_t(1));
}

void TestModelsWindow::renameInPlace() {
    Open({}, {"Bank", "Mail"});
    TwMain& w = Window();
    // All and Unfiled do not open an editor.
    w.Categories().ShowCategory(-1);
    Find<QAction>(w, "acEditCategory")->trigger();
    QVERIFY(!Find<QTreeView>(w, "stCategories")->findChild<QLineEdit*>("edNodeName"));
    w.Categories().ShowCategory(2);
    Find<QAction>(w, "acEditCategory")->trigger();
    auto* editor = Find<QTreeView>(w, "stCategories")->findChild<QLineEdit*>("edNodeName");
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Mail"));
    QCOMPARE(editor->maxLength(), 40);
    editor->setText(QString());
    KeyOn(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(w.Session().Document().Categories()[1].empty());
    QVERIFY(w.Session().Document().Modified());
    QCOMPARE(Tree(w)->FindCategory(2).data().toString(), QString());
    // The header bar names the category as the document keeps it, however it was renamed.
    auto* header = Find<TViewHeader>(w, "ohMain");
    QCOMPARE(header->Caption(), QString());
    // The first editor is gone before the second opens.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Find<QAction>(w, "acEditCategory")->trigger();
    editor = Find<QTreeView>(w, "stCategories")->findChild<QLineEdit*>("edNodeName");
    QVERIFY(editor);
    editor->setText(QStringLiteral("Post"));
    KeyOn(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QCOMPARE(header->Caption(), QStringLiteral("Post"));
    w.Session().Document().RenameCategory(2, "Briefe");
    QCOMPARE(header->Caption(), QStringLiteral("Briefe"));
    // Not while another node is in front.
    w.Categories().ViewKeysRoot();
    w.Session().Document().RenameCategory(2, "Mail");
    QCOMPARE(header->Caption(), QStringLiteral("Schlüssel"));
}

void TestModelsWindow::dropKeysOntoCategories() {
    Open({{"a", "", "", 1}, {"b", "", "", 1}}, {"Bank", "Mail"});
    TwMain& w = Window();
    w.Categories().ShowCategory(1);
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(1, 0));
    std::unique_ptr<QMimeData> data(
        Find<QTreeView>(w, "stKeys")
            ->model()
            ->mimeData({Find<QTreeView>(w, "stKeys")->model()->index(1, 0)}));
    TCategoryModel* tree = Tree(w);
    QVERIFY(!tree->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->AllNode()));
    QVERIFY(!tree->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->KeysRoot()));
    QVERIFY(tree->dropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->UnfiledNode()));
    QCoreApplication::processEvents();
    QCOMPARE(w.Session().Document().Secrets(1).Category(), 0);
    QCOMPARE(ShownDescriptions(w), QStringList{"a"});
    QVERIFY(w.Session().Document().Modified());

    // Onto the category it already has: the document is marked changed all the same.
    w.Session().Document().SetModified(false);
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(0, 0));
    QVERIFY(tree->dropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->FindCategory(1)));
    QCoreApplication::processEvents();
    QVERIFY(w.Session().Document().Modified());
    QCOMPARE(ShownDescriptions(w), QStringList{"a"});
}

void TestModelsWindow::dragImageShowsOnlyTheDescription() {
    Open({{"a", "login", "a long password that must not travel", 0}}, {});
    TwMain& w = Window();
    w.Categories().ShowCategory(-1);
    auto* keys = qobject_cast<TKeyRowView*>(Find<QTreeView>(w, "stKeys"));
    QVERIFY(keys);
    keys->setCurrentIndex(keys->model()->index(0, 0));
    QVERIFY(!keys->isColumnHidden(2) && keys->header()->sectionSize(2) > 0);
    const QPixmap image = keys->DragImage();
    QVERIFY(!image.isNull());
    // The picture spans the description column alone: login and password stay out of it.
    QCOMPARE(qRound(image.deviceIndependentSize().width()), keys->columnWidth(0));
    QCOMPARE(qRound(image.deviceIndependentSize().height()),
             keys->visualRect(keys->model()->index(0, 0)).height());
}

void TestModelsWindow::newKeyRowOnlyWhereItBelongs() {
    Open({{"a", "", "", 2}}, {"Eins", "Zwei", "Drei"});
    TwMain& w = Window();
    w.Categories().ShowCategory(2);
    const auto newKey = [&](const QString& description, int category) {
        TDialogScript script;
        script.Then([=](QWidget* d) {
            QCOMPARE(d->findChild<QComboBox*>("cbCategory")->currentIndex(), 2);
            TypeInto(d, "edDescription", description);
            Later(d, [d, category] {
                d->findChild<QComboBox*>("cbCategory")->setCurrentIndex(category);
            });
            ClickLater(d, "btOk");
        });
        RUN_WITH_DIALOGS(script, KeyOn(Find<QTreeView>(w, "stKeys"), Qt::Key_Insert));
    };
    newKey(QStringLiteral("0 neu"), 2);
    QCOMPARE(ShownDescriptions(w), (QStringList{"0 neu", "a"}));
    QVERIFY(!Find<QTreeView>(w, "stKeys")->currentIndex().isValid());
    newKey(QStringLiteral("1 anderswo"), 3);
    QCOMPARE(ShownDescriptions(w), (QStringList{"0 neu", "a"}));
    QCOMPARE(w.Session().Document().Count(), 3);
    w.Categories().ShowCategory(-1);
    QCOMPARE(ShownDescriptions(w), (QStringList{"0 neu", "1 anderswo", "a"}));
}

void TestModelsWindow::editMovingAKeyOutRemovesItsRow() {
    Open({{"a", "x", "", 2}, {"b", "y", "", 2}, {"c", "z", "", 2}}, {"Eins", "Zwei", "Drei"});
    TwMain& w = Window();
    for (int shown : {2, -1}) {
        w.Categories().ShowCategory(shown);
        const int before = Find<QTreeView>(w, "stKeys")->model()->rowCount();
        Find<QTreeView>(w, "stKeys")
            ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(1, 0));
        TDialogScript script;
        script.Then([](QWidget* d) {
            Later(d, [d] { d->findChild<QComboBox*>("cbCategory")->setCurrentIndex(3); });
            ClickLater(d, "btOk");
        });
        RUN_WITH_DIALOGS(script, KeyOn(Find<QTreeView>(w, "stKeys"), Qt::Key_Return));
        if (shown == 2) {
            QCOMPARE(ShownDescriptions(w), (QStringList{"a", "c"}));
            QCOMPARE(w.KeyList().SelectedKeyIndex(), 2); // the row after it took the focus
            QCOMPARE(Find<QLineEdit>(w, "edPreviewLogin")->text(), QStringLiteral("z"));
        } else {
            QCOMPARE(Find<QTreeView>(w, "stKeys")->model()->rowCount(), before);
        }
    }
}

void TestModelsWindow::deleteKeyFocusesTheNeighbour() {
    Open({{"a", "la", "pa", 0}, {"b", "lb", "pb", 0}, {"c", "lc", "pc", 0}}, {});
    TwMain& w = Window();
    w.Categories().ShowCategory(-1);
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(2, 0));
    KeyOn(Find<QTreeView>(w, "stKeys"), Qt::Key_Delete);
    QCOMPARE(ShownDescriptions(w), (QStringList{"a", "b"}));
    QCOMPARE(w.KeyList().SelectedKeyIndex(), 1);
    QCOMPARE(Find<QLineEdit>(w, "edPreviewPassword")->text(), QStringLiteral("pb"));
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(0, 0));
    KeyOn(Find<QTreeView>(w, "stKeys"), Qt::Key_Delete);
    QCOMPARE(ShownDescriptions(w), QStringList{"b"});
    QCOMPARE(w.KeyList().SelectedKeyIndex(), 0); // renumbered: b is key 0 now
    QCOMPARE(Find<QLineEdit>(w, "edPreviewLogin")->text(), QStringLiteral("lb"));
    KeyOn(Find<QTreeView>(w, "stKeys"), Qt::Key_Delete);
    QCOMPARE(Find<QTreeView>(w, "stKeys")->model()->rowCount(), 0);
    QCOMPARE(w.KeyList().SelectedKeyIndex(), -1);
    QVERIFY(Find<QLineEdit>(w, "edPreviewLogin")->text().isEmpty() &&
            Find<QPlainTextEdit>(w, "edInfo")->toPlainText().isEmpty());
    QCOMPARE(w.Session().Document().Count(), 0);
    QVERIFY(!Find<QAction>(w, "acEditKey")->isEnabled() &&
            !Find<QAction>(w, "acDeleteKey")->isEnabled());
}

// Tab into a freshly filled list, then Delete: nothing was chosen, so nothing goes.
void TestModelsWindow::focusArrivingPicksNoKey() {
    Open({{"a", "la", "pa", 0}, {"b", "lb", "pb", 0}}, {});
    TwMain& w = Window();
    w.Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(w, "stKeys");
    QFocusEvent tab(QEvent::FocusIn, Qt::TabFocusReason);
    QCoreApplication::sendEvent(keys, &tab);
    QVERIFY(!keys->currentIndex().isValid());
    QCOMPARE(w.KeyList().SelectedKeyIndex(), -1);
    QVERIFY(Find<QLineEdit>(w, "edPreviewLogin")->text().isEmpty());
    QVERIFY(!Find<QAction>(w, "acDeleteKey")->isEnabled());
    KeyOn(keys, Qt::Key_Delete);
    QCOMPARE(w.Session().Document().Count(), 2);
    // Once the user picks a row, the focus leaving and coming back keeps it.
    keys->setCurrentIndex(keys->model()->index(1, 0));
    QCoreApplication::sendEvent(keys, &tab);
    QCOMPARE(w.KeyList().SelectedKeyIndex(), 1);
}

void TestModelsWindow::sortCommandsAndHeader() {
    Open({{"b", "2", "", 0}, {"a", "3", "", 0}, {"c", "1", "", 0}}, {});
    TwMain& w = Window();
    w.Categories().ShowCategory(-1);
    Find<QAction>(w, "acSortLogin")->trigger();
    QCOMPARE(w.KeyList().SortColumn(), 1);
    QVERIFY(Find<QAction>(w, "acSortLogin")->isChecked() &&
            !Find<QAction>(w, "acSortDescription")->isChecked());
    QCOMPARE(ShownDescriptions(w), (QStringList{"c", "b", "a"}));
    QCOMPARE(Find<QTreeView>(w, "stKeys")->header()->sortIndicatorSection(), 1);
    // A click on the sort column again changes nothing, not even the arrow.
    const int x = Find<QTreeView>(w, "stKeys")->header()->sectionViewportPosition(1) + 5;
    QTest::mouseClick(Find<QTreeView>(w, "stKeys")->header()->viewport(), Qt::LeftButton, {},
                      QPoint(x, 5));
    QCOMPARE(ShownDescriptions(w), (QStringList{"c", "b", "a"}));
    QCOMPARE(Find<QTreeView>(w, "stKeys")->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    const int x0 = Find<QTreeView>(w, "stKeys")->header()->sectionViewportPosition(0) + 5;
    QTest::mouseClick(Find<QTreeView>(w, "stKeys")->header()->viewport(), Qt::LeftButton, {},
                      QPoint(x0, 5));
    QCOMPARE(w.KeyList().SortColumn(), 0);
    QVERIFY(Find<QAction>(w, "acSortDescription")->isChecked() &&
            !Find<QAction>(w, "acSortLogin")->isChecked());
    QCOMPARE(ShownDescriptions(w), (QStringList{"a", "b", "c"}));
}

void TestModelsWindow::typedSearchFollowsTheSortColumn() {
    Open({{"1", "zoo", "", 0}, {"2", "Bank", "", 0}, {"3", "auto", "", 0}, {"4", "bahn", "", 0}},
         {});
    TwMain& w = Window();
    w.Categories().ShowCategory(-1);
    Find<QAction>(w, "acSortLogin")->trigger(); // auto, bahn, Bank, zoo
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(3, 0));
    QTest::keyClicks(Find<QTreeView>(w, "stKeys"), "ba");
    QCOMPARE(w.KeyList().SelectedKeyIndex(), 3); // from the focused row on, round to the top
    QTest::keyClicks(Find<QTreeView>(w, "stKeys"), "N");
    QCOMPARE(w.KeyList().SelectedKeyIndex(), 1);
    QCOMPARE(Find<QLineEdit>(w, "edPreviewLogin")->text(), QStringLiteral("Bank"));
    // Sorted by a date, typing leaves the focus where it is.
    Find<QAction>(w, "acSortCreation")->trigger();
    const int focused = w.KeyList().SelectedKeyIndex();
    QTest::qWait(1100);
    QTest::keyClicks(Find<QTreeView>(w, "stKeys"), "z");
    QCOMPARE(w.KeyList().SelectedKeyIndex(), focused);
}

void TestModelsWindow::readOnlyKeysDoNothing() {
    Open({{"a", "", "", 1}}, {"Bank"});
    TwMain& w = Window();
    w.Categories().ShowCategory(1);
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(0, 0));
    w.Session().SetReadOnlyMode(true);
    QVERIFY(w.Session().ReadOnlyMode());
    TDialogScript none;
    RUN_WITH_DIALOGS(none, {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Insert, Qt::Key_Delete})
            KeyOn(Find<QTreeView>(w, "stKeys"), key);
        for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete})
            KeyOn(Find<QTreeView>(w, "stCategories"), key);
    });
    QCOMPARE(w.Session().Document().Count(), 1);
    QCOMPARE(w.Session().Document().Categories().size(), size_t(1));
    std::unique_ptr<QMimeData> data(
        Find<QTreeView>(w, "stKeys")
            ->model()
            ->mimeData({Find<QTreeView>(w, "stKeys")->model()->index(0, 0)}));
    QVERIFY(!Tree(w)->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, Tree(w)->UnfiledNode()));
}

void TestModelsWindow::doubleClickAction_data() {
    QTest::addColumn<int>("action");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("opensDialog");
    QTest::newRow("0 edits") << 0 << false << true;
    QTest::newRow("0 read-only") << 0 << true << false;
    QTest::newRow("1 nothing") << 1 << false << false;
    QTest::newRow("3 nothing") << 3 << false << false;
    QTest::newRow("7 edits") << 7 << false << true;
}

void TestModelsWindow::doubleClickAction() {
    QFETCH(int, action);
    QFETCH(bool, readOnly);
    QFETCH(bool, opensDialog);
    Open({{"a", "", "", 0}}, {});
    TwMain& w = Window();
    w.Categories().ShowCategory(-1);
    FEnv->User().WriteInteger("Options", "DoubleClickAction", action);
    w.ApplyOptions();
    QCOMPARE(w.DoubleClickAction(), action);
    if (readOnly)
        w.Session().SetReadOnlyMode(true);
    const QModelIndex row = Find<QTreeView>(w, "stKeys")->model()->index(0, 0);
    Find<QTreeView>(w, "stKeys")->setCurrentIndex(row);
    QString opened;
    TDialogScript script;
    if (opensDialog)
        script.Then([&opened](QWidget* d) {
            opened = d->objectName();
            ClickLater(d, "btCancel");
        });
    RUN_WITH_DIALOGS(script, emit Find<QTreeView>(w, "stKeys")->doubleClicked(row));
    QCOMPARE(opened, opensDialog ? QStringLiteral("wKeyProperties") : QString());
}

void TestModelsWindow::doubleClickGoesToTheAddressOnlyWhileWritable_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("writable") << false;
    QTest::newRow("read-only") << true;
}

// A double click runs acGoto, which is disabled in read-only mode.
void TestModelsWindow::doubleClickGoesToTheAddressOnlyWhileWritable() {
    QFETCH(bool, readOnly);
    Open({{"a", "", "", 0}}, {});
    TwMain& w = Window();
    w.Session().Document().Secrets(0).SetURL("example.org");
    w.Session().Document().SetModified(false);
    w.Categories().ShowCategory(-1);
    FEnv->User().WriteInteger("Options", "DoubleClickAction", 2);
    w.ApplyOptions();
    if (readOnly)
        w.Session().SetReadOnlyMode(true);
    QTreeView* keys = Find<QTreeView>(w, "stKeys");
    const QModelIndex row = keys->model()->index(0, 0);
    keys->setCurrentIndex(row);
    TUrlCatcher catcher;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &catcher, "Open");
    emit keys->doubleClicked(row);
    QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
    QCOMPARE(catcher.Opened,
             readOnly ? QList<QUrl>() : QList<QUrl>{QUrl(QStringLiteral("http://example.org"))});
}

void TestModelsWindow::overviewLinksFollowTheirCommands_data() {
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("opensDialog");
    // On the keys overview no category is current, yet a new key can be made there.
    QTest::newRow("new key") << "NEWKEY" << false << true;
    QTest::newRow("new key, read-only") << "NEWKEY" << true << false;
    QTest::newRow("new category") << "NEWCATEGORY" << false << true;
    QTest::newRow("new category, read-only") << "NEWCATEGORY" << true << false;
    QTest::newRow("master password, read-only") << "CHANGEMASTERPASSWORD" << true << false;
}

void TestModelsWindow::overviewLinksFollowTheirCommands() {
    QFETCH(QString, link);
    QFETCH(bool, readOnly);
    QFETCH(bool, opensDialog);
    Open({{"a", "", "", 0}}, {});
    TwMain& w = Window();
    w.Categories().ViewKeysRoot();
    if (readOnly)
        w.Session().SetReadOnlyMode(true);
    bool opened = false;
    TDialogScript script;
    if (opensDialog)
        script.Then([&opened](QWidget* d) {
            opened = true;
            ClickLater(d, "btCancel");
        });
    RUN_WITH_DIALOGS(script, emit Find<QTextBrowser>(w, "hvKeys")
                                 ->anchorClicked(QUrl(QStringLiteral("action://") + link)));
    QCOMPARE(opened, opensDialog);
    QCOMPARE(w.Session().Document().Count(), 1);
    QCOMPARE(w.Session().Document().Categories().size(), size_t(0));
}

// Changes made on the document alone reach the tree and the key list of category 2, and the
// focused row stays on its key while other keys come and go.
void TestModelsWindow::documentChangesReachTheViews() {
    Open({{"a", "", "", 2}, {"b", "", "", 2}, {"c", "", "", 1}}, {"Eins", "Zwei"});
    TwMain& w = Window();
    w.Categories().ShowCategory(2);
    Find<QTreeView>(w, "stKeys")
        ->setCurrentIndex(Find<QTreeView>(w, "stKeys")->model()->index(1, 0));
    const auto focused = [&w] {
        const int key = w.KeyList().SelectedKeyIndex();
        return key >= 0 ? QString::fromStdString(w.Session().Document().Secrets(key).Description())
                        : QString();
    };
    QCOMPARE(focused(), QStringLiteral("b"));

    struct TStep {
        const char* Name;
        std::function<void(ts::TSecretList&)> Change;
        QStringList Keys;
        QStringList Categories;
        QStringList TanLists;
        // The key of the focused row; empty: none.
        QString Focused;
    };
    const QStringList before{"Alle", "Eins", "Zwei", "Nicht abgelegt"};
    const std::vector<TStep> steps = {
        {"new key",
         [](ts::TSecretList& d) {
             AddKey(d, {"0 neu", "", "", 2});
         },
         {"0 neu", "a", "b"},
         before,
         {},
         "b"},
        {"key deleted before the focused one",
         [](ts::TSecretList& d) { d.DeleteSecret(0); },
         {"0 neu", "b"},
         before,
         {},
         "b"},
        {"key moved in",
         [](ts::TSecretList& d) { d.Secrets(1).SetCategory(2); },
         {"0 neu", "b", "c"},
         before,
         {},
         "b"},
        {"key edited",
         [](ts::TSecretList& d) { d.Secrets(1).SetDescription("a"); },
         {"0 neu", "b", "a"},
         before,
         {},
         "b"},
        {"new category",
         [](ts::TSecretList& d) { d.AddCategory("Bank"); },
         {"0 neu", "b", "a"},
         {"Alle", "Bank", "Eins", "Zwei", "Nicht abgelegt"},
         {},
         "b"},
        {"renamed category",
         [](ts::TSecretList& d) { d.RenameCategory(3, "Auto"); },
         {"0 neu", "b", "a"},
         {"Alle", "Auto", "Eins", "Zwei", "Nicht abgelegt"},
         {},
         "b"},
        {"new TAN list",
         [](ts::TSecretList& d) {
             auto list = std::make_unique<ts::TTanList>(d);
             list->SetName("Giro");
             d.TanLists().Add(std::move(list));
         },
         {"0 neu", "b", "a"},
         {"Alle", "Auto", "Eins", "Zwei", "Nicht abgelegt"},
         {"Giro"},
         "b"},
        {"focused key deleted",
         [](ts::TSecretList& d) { d.DeleteSecret(0); },
         {"0 neu", "a"},
         {"Alle", "Auto", "Eins", "Zwei", "Nicht abgelegt"},
         {"Giro"},
         "a"},
        {"category before the shown one deleted",
         [](ts::TSecretList& d) { d.DeleteCategory(1, true); },
         {"0 neu", "a"},
         {"Alle", "Auto", "Zwei", "Nicht abgelegt"},
         {"Giro"},
         ""},
        {"TAN list deleted",
         [](ts::TSecretList& d) { d.TanLists().DeleteList(0); },
         {"0 neu", "a"},
         {"Alle", "Auto", "Zwei", "Nicht abgelegt"},
         {},
         ""},
    };
    for (const TStep& step : steps) {
        step.Change(w.Session().Document());
        const QByteArray where = QByteArray("after: ") + step.Name;
        QVERIFY2(ShownDescriptions(w) == step.Keys, where.constData());
        QVERIFY2(ChildTexts(Find<QTreeView>(w, "stCategories"), Tree(w)->KeysRoot()) ==
                     step.Categories,
                 where.constData());
        QVERIFY2(ChildTexts(Find<QTreeView>(w, "stCategories"), Tree(w)->TanRoot()) ==
                     step.TanLists,
                 where.constData());
        QVERIFY2(focused() == step.Focused, where.constData());
    }
}

void TestModelsWindow::oneKeyEditTellsTheViewsOnce_data() {
    QTest::addColumn<TKeyEdit>("edit");
    QTest::addColumn<int>("changed");
    QTest::addColumn<int>("added");
    QTest::newRow("every field") << TKeyEdit::EveryField << 1 << 0;
    QTest::newRow("symbol only") << TKeyEdit::SymbolOnly << 1 << 0;
    QTest::newRow("new key") << TKeyEdit::NewKey << 0 << 1;
}

void TestModelsWindow::oneKeyEditTellsTheViewsOnce() {
    QFETCH(TKeyEdit, edit);
    QFETCH(int, changed);
    QFETCH(int, added);
    Open({{"a", "la", "pa", 1}, {"b", "lb", "pb", 1}}, {"Eins", "Zwei"});
    TwMain& w = Window();
    w.Categories().ShowCategory(-1);
    QTreeView* keys = Find<QTreeView>(w, "stKeys");
    keys->setCurrentIndex(keys->model()->index(1, 0));
    int toldChanged = 0;
    int toldAdded = 0;
    ts::TDocumentObserver observer;
    observer.KeyChanged = [&toldChanged](int) { ++toldChanged; };
    observer.KeyAdded = [&toldAdded](int) { ++toldAdded; };
    const ts::TObserverToken token = w.Session().Document().Subscribe(std::move(observer));
    TDialogScript script;
    script.Then([edit](QWidget* d) {
        if (edit == TKeyEdit::SymbolOnly) {
            Later(d, [d] { d->findChild<QComboBox*>("cbIcon")->setCurrentIndex(5); });
        } else {
            // Every field differs from what the key held.
            TypeInto(d, "edDescription", QStringLiteral("c"));
            TypeInto(d, "edLogin", QStringLiteral("lc"));
            TypeInto(d, "edPassword", QStringLiteral("pc"));
            TypeInto(d, "edURL", QStringLiteral("https://example.org"));
            Later(d, [d] {
                d->findChild<TtvEdit*>("edExpirationDate")->SetDateValue(46000);
                d->findChild<QPlainTextEdit*>("edRemarks")->setPlainText(QStringLiteral("note"));
                d->findChild<QComboBox*>("cbCategory")->setCurrentIndex(2);
                d->findChild<QComboBox*>("cbIcon")->setCurrentIndex(5);
            });
        }
        ClickLater(d, "btOk");
    });
    RUN_WITH_DIALOGS(
        script, Find<QAction>(w, edit == TKeyEdit::NewKey ? "acNewKey" : "acEditKey")->trigger());
    QVERIFY(w.Session().Document().Modified());
    QCOMPARE(toldChanged, changed);
    QCOMPARE(toldAdded, added);
    const ts::TSecret& key = w.Session().Document().Secrets(edit == TKeyEdit::NewKey ? 2 : 1);
    QCOMPARE(key.Icon(), 5);
    if (edit != TKeyEdit::SymbolOnly) {
        QCOMPARE(QString::fromStdString(key.Description()), QStringLiteral("c"));
        QCOMPARE(QString::fromStdString(key.Remarks()), QStringLiteral("note"));
        QCOMPARE(key.Category(), 2);
        QCOMPARE(key.ExpirationDate(), 46000.0);
    }
}

TS_MAIN_TEST_MAIN(TestModelsWindow)
#include "test_models_window.moc"
