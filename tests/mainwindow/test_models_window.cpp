// The category tree and the key list inside the real main window: the category and key
// commands with their prompts and row bookkeeping, dropping keys onto categories, the keyboard
// and the sort commands.
#include "main_fixture.h"

#include "ts_key.h"
#include "ts_main_models.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QStackedWidget>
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
    for (int row = 0; row < w.stKeys->model()->rowCount(); ++row)
        texts.append(w.stKeys->model()->index(row, 0).data().toString());
    return texts;
}

TCategoryModel* Tree(TwMain& w) {
    return qobject_cast<TCategoryModel*>(w.stCategories->model());
}

void KeyOn(QWidget* widget, Qt::Key key) {
    QTest::keyClick(widget, key);
}

} // namespace

class TestModelsWindow : public QObject {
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
    void newKeyRowOnlyWhereItBelongs();
    void editMovingAKeyOutRemovesItsRow();
    void deleteKeyFocusesTheNeighbour();
    void sortCommandsAndHeader();
    void typedSearchFollowsTheSortColumn();
    void readOnlyKeysDoNothing();
    void doubleClickAction_data();
    void doubleClickAction();
    void documentChangesReachTheViews();

private:
    // Every test drives the tree and the key list under the model tester.
    TwMain& Window() {
        if (!FWindow) {
            FWindow = NewWindow();
            for (QTreeView* view : {FWindow->stCategories, FWindow->stKeys})
                new QAbstractItemModelTester(
                    view->model(), QAbstractItemModelTester::FailureReportingMode::Fatal, view);
        }
        return *FWindow;
    }
    // Writes a key file with these keys and categories and opens it.
    void Open(const std::vector<TKey>& keys, const std::vector<std::string>& categories) {
        const QString path = FEnv->Path(QStringLiteral("keys.tvl"));
        WriteKeyFile(path, Password.toStdString(), keys, categories);
        TDialogScript script;
        script.Then(EnterPassword(Password));
        bool opened = false;
        RUN_WITH_DIALOGS(script, opened = Window().OpenFile(path));
        QVERIFY(opened);
    }

    std::unique_ptr<TEnvironment> FEnv;
    std::unique_ptr<TwMain> FWindow;
};

void TestModelsWindow::init() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    FEnv = std::make_unique<TEnvironment>();
}

void TestModelsWindow::cleanup() {
    FWindow.reset();
    FEnv.reset();
    TranslatorList.SwitchLanguage(LanguageGerman);
}

void TestModelsWindow::treeOrderAndFixedEntries() {
    Open({}, {"bank", "Auto", "Bank", "Zoo", "\xc4pfel"});
    TwMain& w = Window();
    TCategoryModel* tree = Tree(w);
    QVERIFY(tree);
    QCOMPARE(ChildTexts(w.stCategories, tree->KeysRoot()),
             (QStringList{"Alle", "Auto", "bank", "Bank", "Zoo", "Äpfel", "Nicht abgelegt"}));
    QVERIFY(w.stCategories->isExpanded(tree->KeysRoot()));
    QVERIFY(w.stCategories->isExpanded(tree->TanRoot()));
    QCOMPARE(w.CurrentNodeKind(), int(nkNone));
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
    RUN_WITH_DIALOGS(script, w.acNewCategory->trigger());
    QCOMPARE(offered, QStringLiteral("neue Kategorie"));
    QCOMPARE(w.Document->Categories().back(), std::string("Mail"));
    QVERIFY(w.Document->Modified());
    QCOMPARE(ChildTexts(w.stCategories, Tree(w)->KeysRoot()),
             (QStringList{"Alle", "Bank", "Mail", "Zoo", "Nicht abgelegt"}));
    QCOMPARE(w.CurrentNodeKind(), int(nkNone));

    TDialogScript cancel;
    cancel.Then([](QWidget* d) { ClickLater(d, "btCancel"); });
    RUN_WITH_DIALOGS(cancel, w.acNewCategory->trigger());
    QCOMPARE(w.Document->Categories().size(), size_t(3));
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
    RUN_WITH_DIALOGS(script, w.acNewCategory->trigger());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].Headline, QStringLiteral("Keine weitere Kategorie möglich"));
    QVERIFY(seen[0].Text.contains(QStringLiteral("255")));
    QCOMPARE(seen[0].Kind, mkWarning);
    QCOMPARE(w.Document->Categories().size(), size_t(ts::kMaxCategories));
    QVERIFY(!w.Document->Modified());
}

void TestModelsWindow::deleteCategoryMovesKeysAndNumbers() {
    Open({{"a", "", "", 1}, {"b", "", "", 2}, {"c", "", "", 3}, {"d", "", "", 2}},
         {"Eins", "Zwei", "Drei"});
    TwMain& w = Window();
    w.ShowCategory(2);
    QCOMPARE(ShownDescriptions(w), (QStringList{"b", "d"}));
    QString headline;
    TDialogScript script;
    script.Then([&headline](QWidget* d) {
        headline = AsMessage(d)->txHeadline->text();
        ClickLater(d, "btOk");
    });
    RUN_WITH_DIALOGS(script, w.acDeleteCategory->trigger());
    QCOMPARE(headline, QStringLiteral("Kategorie \"Zwei\" löschen."));
    QCOMPARE(w.Document->Count(), 4);
    QCOMPARE(w.Document->Secrets(1).Category(), 0);
    QCOMPARE(w.Document->Secrets(3).Category(), 0);
    QCOMPARE(w.Document->Secrets(2).Category(), 2);
    QCOMPARE(ChildTexts(w.stCategories, Tree(w)->KeysRoot()),
             (QStringList{"Alle", "Drei", "Eins", "Nicht abgelegt"}));
    QCOMPARE(w.CurrentNodeKind(), int(nkKeysRoot));
    QCOMPARE(w.nbInfoArea->currentIndex(), 0);
    QVERIFY(w.Document->Modified());

    // With the box ticked the keys go, and the list keeps no row of them.
    w.ShowCategory(2);
    TDialogScript tick;
    tick.Then([](QWidget* d) {
        d->findChild<QCheckBox*>("cbParameter")->setChecked(true);
        ClickLater(d, "btOk");
    });
    RUN_WITH_DIALOGS(tick, w.acDeleteCategory->trigger());
    QCOMPARE(w.Document->Count(), 3);
    QCOMPARE(w.stKeys->model()->rowCount(), 0);
}

void TestModelsWindow::deleteOnFixedNodes() {
    Open({}, {"Bank"});
    TwMain& w = Window();
    w.ShowCategory(-1);
    QList<TSeen> seen;
    TDialogScript script;
    script.Then([&seen](QWidget* d) {
        seen.append({{}, AsMessage(d)->txMessage->text(), AsMessage(d)->Kind()});
        ClickLater(d, "btOk");
    });
    RUN_WITH_DIALOGS(script, KeyOn(w.stCategories, Qt::Key_Delete));
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen[0].Text, QStringLiteral("Die Kategorie \"alle\" kann nicht gelöscht werden."));
    // On the keys root the key does nothing.
    w.ViewKeysRoot();
    TDialogScript none;
    RUN_WITH_DIALOGS(none, KeyOn(w.stCategories, Qt::Key_Delete));
    QCOMPARE(w.Document->Categories().size(), size_t(1));
}

void TestModelsWindow::renameInPlace() {
    Open({}, {"Bank", "Mail"});
    TwMain& w = Window();
    // All and Unfiled do not open an editor.
    w.ShowCategory(-1);
    w.acEditCategory->trigger();
    QVERIFY(!w.stCategories->findChild<QLineEdit*>("edNodeName"));
    w.ShowCategory(2);
    w.acEditCategory->trigger();
    auto* editor = w.stCategories->findChild<QLineEdit*>("edNodeName");
    QVERIFY(editor);
    QCOMPARE(editor->text(), QStringLiteral("Mail"));
    QCOMPARE(editor->maxLength(), 40);
    editor->setText(QString());
    KeyOn(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    QVERIFY(w.Document->Categories()[1].empty());
    QVERIFY(w.Document->Modified());
    QCOMPARE(Tree(w)->FindCategory(2).data().toString(), QString());
}

void TestModelsWindow::dropKeysOntoCategories() {
    Open({{"a", "", "", 1}, {"b", "", "", 1}}, {"Bank", "Mail"});
    TwMain& w = Window();
    w.ShowCategory(1);
    w.stKeys->setCurrentIndex(w.stKeys->model()->index(1, 0));
    std::unique_ptr<QMimeData> data(w.stKeys->model()->mimeData({w.stKeys->model()->index(1, 0)}));
    TCategoryModel* tree = Tree(w);
    QVERIFY(!tree->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->AllNode()));
    QVERIFY(!tree->canDropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->KeysRoot()));
    QVERIFY(tree->dropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->UnfiledNode()));
    QCoreApplication::processEvents();
    QCOMPARE(w.Document->Secrets(1).Category(), 0);
    QCOMPARE(ShownDescriptions(w), QStringList{"a"});
    QVERIFY(w.Document->Modified());

    // Onto the category it already has: the document is marked changed all the same.
    w.Document->SetModified(false);
    w.stKeys->setCurrentIndex(w.stKeys->model()->index(0, 0));
    QVERIFY(tree->dropMimeData(data.get(), Qt::MoveAction, -1, -1, tree->FindCategory(1)));
    QCoreApplication::processEvents();
    QVERIFY(w.Document->Modified());
    QCOMPARE(ShownDescriptions(w), QStringList{"a"});
}

void TestModelsWindow::newKeyRowOnlyWhereItBelongs() {
    Open({{"a", "", "", 2}}, {"Eins", "Zwei", "Drei"});
    TwMain& w = Window();
    w.ShowCategory(2);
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
        RUN_WITH_DIALOGS(script, KeyOn(w.stKeys, Qt::Key_Insert));
    };
    newKey(QStringLiteral("0 neu"), 2);
    QCOMPARE(ShownDescriptions(w), (QStringList{"0 neu", "a"}));
    QVERIFY(!w.stKeys->currentIndex().isValid());
    newKey(QStringLiteral("1 anderswo"), 3);
    QCOMPARE(ShownDescriptions(w), (QStringList{"0 neu", "a"}));
    QCOMPARE(w.Document->Count(), 3);
    w.ShowCategory(-1);
    QCOMPARE(ShownDescriptions(w), (QStringList{"0 neu", "1 anderswo", "a"}));
}

void TestModelsWindow::editMovingAKeyOutRemovesItsRow() {
    Open({{"a", "x", "", 2}, {"b", "y", "", 2}, {"c", "z", "", 2}}, {"Eins", "Zwei", "Drei"});
    TwMain& w = Window();
    for (int shown : {2, -1}) {
        w.ShowCategory(shown);
        const int before = w.stKeys->model()->rowCount();
        w.stKeys->setCurrentIndex(w.stKeys->model()->index(1, 0));
        TDialogScript script;
        script.Then([](QWidget* d) {
            Later(d, [d] { d->findChild<QComboBox*>("cbCategory")->setCurrentIndex(3); });
            ClickLater(d, "btOk");
        });
        RUN_WITH_DIALOGS(script, KeyOn(w.stKeys, Qt::Key_Return));
        if (shown == 2) {
            QCOMPARE(ShownDescriptions(w), (QStringList{"a", "c"}));
            QCOMPARE(w.SelectedKeyIndex(), 2); // the row after it took the focus
            QCOMPARE(w.edPreviewLogin->text(), QStringLiteral("z"));
        } else {
            QCOMPARE(w.stKeys->model()->rowCount(), before);
        }
    }
}

void TestModelsWindow::deleteKeyFocusesTheNeighbour() {
    Open({{"a", "la", "pa", 0}, {"b", "lb", "pb", 0}, {"c", "lc", "pc", 0}}, {});
    TwMain& w = Window();
    w.ShowCategory(-1);
    w.stKeys->setCurrentIndex(w.stKeys->model()->index(2, 0));
    KeyOn(w.stKeys, Qt::Key_Delete);
    QCOMPARE(ShownDescriptions(w), (QStringList{"a", "b"}));
    QCOMPARE(w.SelectedKeyIndex(), 1);
    QCOMPARE(w.edPreviewPassword->text(), QStringLiteral("pb"));
    w.stKeys->setCurrentIndex(w.stKeys->model()->index(0, 0));
    KeyOn(w.stKeys, Qt::Key_Delete);
    QCOMPARE(ShownDescriptions(w), QStringList{"b"});
    QCOMPARE(w.SelectedKeyIndex(), 0); // renumbered: b is key 0 now
    QCOMPARE(w.edPreviewLogin->text(), QStringLiteral("lb"));
    KeyOn(w.stKeys, Qt::Key_Delete);
    QCOMPARE(w.stKeys->model()->rowCount(), 0);
    QCOMPARE(w.SelectedKeyIndex(), -1);
    QVERIFY(w.edPreviewLogin->text().isEmpty() && w.edInfo->toPlainText().isEmpty());
    QCOMPARE(w.Document->Count(), 0);
    QVERIFY(!w.acEditKey->isEnabled() && !w.acDeleteKey->isEnabled());
}

void TestModelsWindow::sortCommandsAndHeader() {
    Open({{"b", "2", "", 0}, {"a", "3", "", 0}, {"c", "1", "", 0}}, {});
    TwMain& w = Window();
    w.ShowCategory(-1);
    w.acSortLogin->trigger();
    QCOMPARE(w.SortColumn(), 1);
    QVERIFY(w.acSortLogin->isChecked() && !w.acSortDescription->isChecked());
    QCOMPARE(ShownDescriptions(w), (QStringList{"c", "b", "a"}));
    QCOMPARE(w.stKeys->header()->sortIndicatorSection(), 1);
    // A click on the sort column again changes nothing, not even the arrow.
    const int x = w.stKeys->header()->sectionViewportPosition(1) + 5;
    QTest::mouseClick(w.stKeys->header()->viewport(), Qt::LeftButton, {}, QPoint(x, 5));
    QCOMPARE(ShownDescriptions(w), (QStringList{"c", "b", "a"}));
    QCOMPARE(w.stKeys->header()->sortIndicatorOrder(), Qt::AscendingOrder);
    const int x0 = w.stKeys->header()->sectionViewportPosition(0) + 5;
    QTest::mouseClick(w.stKeys->header()->viewport(), Qt::LeftButton, {}, QPoint(x0, 5));
    QCOMPARE(w.SortColumn(), 0);
    QVERIFY(w.acSortDescription->isChecked() && !w.acSortLogin->isChecked());
    QCOMPARE(ShownDescriptions(w), (QStringList{"a", "b", "c"}));
}

void TestModelsWindow::typedSearchFollowsTheSortColumn() {
    Open({{"1", "zoo", "", 0}, {"2", "Bank", "", 0}, {"3", "auto", "", 0}, {"4", "bahn", "", 0}},
         {});
    TwMain& w = Window();
    w.ShowCategory(-1);
    w.acSortLogin->trigger(); // auto, bahn, Bank, zoo
    w.stKeys->setCurrentIndex(w.stKeys->model()->index(3, 0));
    QTest::keyClicks(w.stKeys, "ba");
    QCOMPARE(w.SelectedKeyIndex(), 3); // from the focused row on, round to the top
    QTest::keyClicks(w.stKeys, "N");
    QCOMPARE(w.SelectedKeyIndex(), 1);
    QCOMPARE(w.edPreviewLogin->text(), QStringLiteral("Bank"));
    // Sorted by a date, typing leaves the focus where it is.
    w.acSortCreation->trigger();
    const int focused = w.SelectedKeyIndex();
    QTest::qWait(1100);
    QTest::keyClicks(w.stKeys, "z");
    QCOMPARE(w.SelectedKeyIndex(), focused);
}

void TestModelsWindow::readOnlyKeysDoNothing() {
    Open({{"a", "", "", 1}}, {"Bank"});
    TwMain& w = Window();
    w.ShowCategory(1);
    w.stKeys->setCurrentIndex(w.stKeys->model()->index(0, 0));
    w.SetReadOnlyMode(true);
    QVERIFY(w.ReadOnlyMode);
    TDialogScript none;
    RUN_WITH_DIALOGS(none, {
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Insert, Qt::Key_Delete})
            KeyOn(w.stKeys, key);
        for (Qt::Key key : {Qt::Key_Insert, Qt::Key_Delete})
            KeyOn(w.stCategories, key);
    });
    QCOMPARE(w.Document->Count(), 1);
    QCOMPARE(w.Document->Categories().size(), size_t(1));
    std::unique_ptr<QMimeData> data(w.stKeys->model()->mimeData({w.stKeys->model()->index(0, 0)}));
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
    w.ShowCategory(-1);
    w.DoubleClickAction = action;
    if (readOnly)
        w.SetReadOnlyMode(true);
    const QModelIndex row = w.stKeys->model()->index(0, 0);
    w.stKeys->setCurrentIndex(row);
    QString opened;
    TDialogScript script;
    if (opensDialog)
        script.Then([&opened](QWidget* d) {
            opened = d->objectName();
            ClickLater(d, "btCancel");
        });
    RUN_WITH_DIALOGS(script, emit w.stKeys->doubleClicked(row));
    QCOMPARE(opened, opensDialog ? QStringLiteral("wKeyProperties") : QString());
}

// Changes made on the document alone reach the tree and the key list of category 2, and the
// focused row stays on its key while other keys come and go.
void TestModelsWindow::documentChangesReachTheViews() {
    Open({{"a", "", "", 2}, {"b", "", "", 2}, {"c", "", "", 1}}, {"Eins", "Zwei"});
    TwMain& w = Window();
    w.ShowCategory(2);
    w.stKeys->setCurrentIndex(w.stKeys->model()->index(1, 0));
    const auto focused = [&w] {
        const int key = w.SelectedKeyIndex();
        return key >= 0 ? QString::fromStdString(w.Document->Secrets(key).Description())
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
        step.Change(*w.Document);
        const QByteArray where = QByteArray("after: ") + step.Name;
        QVERIFY2(ShownDescriptions(w) == step.Keys, where.constData());
        QVERIFY2(ChildTexts(w.stCategories, Tree(w)->KeysRoot()) == step.Categories,
                 where.constData());
        QVERIFY2(ChildTexts(w.stCategories, Tree(w)->TanRoot()) == step.TanLists,
                 where.constData());
        QVERIFY2(focused() == step.Focused, where.constData());
    }
}

TS_MAIN_TEST_MAIN(TestModelsWindow)
#include "test_models_window.moc"
