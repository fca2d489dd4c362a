// The search window for the desktop's shortcut, on the real main window: finding a key among
// many by the beginning of its description, moving with the arrows, copying with Enter and
// Shift+Enter, closing with Escape, and what it shows and keeps when the file closes.
#include "main_fixture.h"
#include "ts_main_search.h"

#include <QClipboard>
#include <QHeaderView>

using namespace fx;

namespace {

constexpr int ManyKeys = 3000;

// Keys "Konto 0000" to "Konto 2999" with their number in login and password, then two more, all
// in a file that lists them out of order.
std::vector<TKey> ManyKeysFile() {
    std::vector<TKey> keys;
    for (int i = ManyKeys - 1; i >= 0; --i) {
        const std::string number = QStringLiteral("%1").arg(i, 4, 10, QChar(u'0')).toStdString();
        keys.push_back({"Konto " + number, "user" + number, "pw-" + number});
    }
    keys.push_back({"Zeitung", "leser", "blatt-7"});
    keys.push_back({"zahnarzt", "patient", "bohrer-1"});
    return keys;
}

} // namespace

class TestTsMainSearch : public TWindowTest {
    Q_OBJECT
public:
    TestTsMainSearch() : TWindowTest(QStringLiteral("geheim1")) {}

private slots:
    void init() {
        Start();
        QGuiApplication::clipboard()->clear();
    }
    void cleanup() { Finish(); }

    void typingFindsAndEnterCopies_data();
    void typingFindsAndEnterCopies();
    void arrowsMoveEscapeCloses();
    void showsNoPasswords();
    void closingTheFileTakesTheKeysAway();
    void withoutAFileNothingShows();
    void anOpenDialogComesFirst();
    void aReadOnlyFileSaysWhy();

private:
    TwQuickSearch* OpenSearch();
    QLineEdit* SearchField(TwQuickSearch& search) { return Find<QLineEdit>(search, "edSearch"); }
};

TwQuickSearch* TestTsMainSearch::OpenSearch() {
    const QString path = FEnv->Path("viele.tvl");
    WriteKeyFile(path, "geheim1", ManyKeysFile());
    OpenWithPassword(path);
    if (Window().ShowQuickSearch() != TwMain::TRefusal::None)
        return nullptr;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (auto* search = qobject_cast<TwQuickSearch*>(w))
            return search;
    return nullptr;
}

void TestTsMainSearch::typingFindsAndEnterCopies_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("shift");
    QTest::addColumn<QString>("description");
    QTest::addColumn<QString>("copied");
    QTest::newRow("password of a key deep in the list") << "konto 2718" << false << "Konto 2718"
                                                        << "pw-2718";
    QTest::newRow("Shift+Enter copies the login") << "Konto 0042" << true << "Konto 0042"
                                                  << "user0042";
    QTest::newRow("a beginning: the first in description order")
        << "KONTO 1" << false << "Konto 1000"
        << "pw-1000";
    QTest::newRow("letters fold: z finds the lower-case one first") << "za" << false << "zahnarzt"
                                                                    << "bohrer-1";
    // No match: nothing stays chosen, neither the row the search had reached nor the first one
    // the window opened with, and Enter copies nothing.
    QTest::newRow("no match after a match") << "zeitx" << false << ""
                                            << "";
    QTest::newRow("no match from the start") << "ebra" << false << ""
                                             << "";
}

void TestTsMainSearch::typingFindsAndEnterCopies() {
    QFETCH(QString, typed);
    QFETCH(bool, shift);
    QFETCH(QString, description);
    QFETCH(QString, copied);
    TwQuickSearch* search = OpenSearch();
    QVERIFY(search);
    QVERIFY(search->isVisible());
    QVERIFY(search->windowFlags() & Qt::WindowStaysOnTopHint);
    QLineEdit* field = SearchField(*search);
    QVERIFY(field);
    const int before = Window().KeyList().SelectedKeyIndex();
    QTest::keyClicks(field, typed);
    const int key = search->SelectedKeyIndex();
    const ts::TSecretList& document = Window().Session().Document();
    QCOMPARE(key >= 0 ? QString::fromStdString(document.Secrets(key).Description()) : QString(),
             description);
    QTest::keyClick(field, Qt::Key_Return, shift ? Qt::ShiftModifier : Qt::NoModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), copied);
    // The chosen key is the main window's current key too, for a paste verb that follows.
    QCOMPARE(Window().KeyList().SelectedKeyIndex(), key >= 0 ? key : before);
    // Once something is copied the window goes, and the focus with it, back to the program
    // the paste is meant for; with nothing copied it stays for another try.
    QCOMPARE(search->isVisible(), copied.isEmpty());
}

void TestTsMainSearch::arrowsMoveEscapeCloses() {
    TwQuickSearch* search = OpenSearch();
    QVERIFY(search);
    QLineEdit* field = SearchField(*search);
    QTest::keyClicks(field, QStringLiteral("Konto 0007"));
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Down);
    QTest::keyClick(field, Qt::Key_Up);
    QTest::keyClick(field, Qt::Key_Enter);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("pw-0008"));
    QVERIFY(!search->isVisible());
    // A new search starts empty at the first key.
    QCOMPARE(Window().ShowQuickSearch(), TwMain::TRefusal::None);
    QVERIFY(search->isVisible());
    QVERIFY(field->text().isEmpty());
    QCOMPARE(QString::fromStdString(
                 Window().Session().Document().Secrets(search->SelectedKeyIndex()).Description()),
             QStringLiteral("Konto 0000"));
    QTest::keyClick(field, Qt::Key_Escape);
    QVERIFY(!search->isVisible());
}

void TestTsMainSearch::showsNoPasswords() {
    TwQuickSearch* search = OpenSearch();
    QVERIFY(search);
    auto* list = Find<QTreeView>(*search, "stSearchKeys");
    QVERIFY(list);
    for (int column = 0; column < list->model()->columnCount(); ++column) {
        if (list->isColumnHidden(column))
            continue;
        QVERIFY2(list->model()->index(0, column).data().toString() != QStringLiteral("pw-0000"),
                 qPrintable(QStringLiteral("column %1 shows the password").arg(column)));
    }
}

void TestTsMainSearch::closingTheFileTakesTheKeysAway() {
    TwQuickSearch* search = OpenSearch();
    QVERIFY(search);
    Window().Session().CloseFile();
    QVERIFY(!search->isVisible());
    QCOMPARE(Find<QTreeView>(*search, "stSearchKeys")->model()->rowCount(), 0);
    QCOMPARE(search->SelectedKeyIndex(), -1);
}

void TestTsMainSearch::withoutAFileNothingShows() {
    QCOMPARE(Window().ShowQuickSearch(), TwMain::TRefusal::NoFile);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TwQuickSearch*>(w) || !w->isVisible());
    QVERIFY(!Window().RefusalText(TwMain::TRefusal::NoFile).startsWith(u'['));
}

// A modal dialog takes every key press of the program, so a search window beside it could not
// be typed into: the caller is told to answer the dialog first.
void TestTsMainSearch::anOpenDialogComesFirst() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin"}});
    OpenWithPassword(path);
    TwMain::TRefusal refusal = TwMain::TRefusal::None;
    TDialogScript script;
    script.Then([&](QWidget* dialog) {
        Later(dialog, [&, dialog] {
            refusal = Window().ShowQuickSearch();
            static_cast<QDialog*>(dialog)->reject();
        });
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(Window(), "acSettings")->trigger());
    QCOMPARE(refusal, TwMain::TRefusal::Busy);
    for (QWidget* w : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<TwQuickSearch*>(w) || !w->isVisible());
    // Once it is answered, the search window comes.
    QCOMPARE(Window().ShowQuickSearch(), TwMain::TRefusal::None);
}

// Copying is off in a file open read-only, as in the window: the note says that, not that the
// key went away.
void TestTsMainSearch::aReadOnlyFileSaysWhy() {
    TwQuickSearch* search = OpenSearch();
    QVERIFY(search);
    Window().Session().SetReadOnlyMode(true);
    QLineEdit* field = SearchField(*search);
    QTest::keyClicks(field, QStringLiteral("Zeit"));
    QTest::keyClick(field, Qt::Key_Return);
    QVERIFY(QGuiApplication::clipboard()->text().isEmpty());
    QCOMPARE(Find<QLabel>(*search, "txNote")->text(),
             Window().RefusalText(TwMain::TRefusal::ReadOnly));
    QVERIFY(search->isVisible());
}

TS_MAIN_TEST_MAIN(TestTsMainSearch)
#include "test_ts_main_search.moc"
