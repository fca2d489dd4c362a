// Every way into a command goes through its action: from each of its menus, its toolbar button,
// its keys, its double clicks and its links the command runs while the action is enabled and
// nothing happens while it is disabled.
#include "main_fixture.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRegularExpression>
#include <QTextBrowser>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

using namespace fx;

namespace {

const QString Password = QStringLiteral("geheim");

// What the window shows before the command is reached. The states build on one key file: the
// category "Bank" with the key "a" (login, password and web address set) and the TAN list
// "Giro" with two TANs.
enum TState : int {
    sNoFile,   // no document
    sOverview, // the keys overview page
    sCategory, // the key list of "Bank", no row focused
    sKey,      // the same with the key focused
    sTanList,  // the TAN list "Giro", no row focused
    sTan,      // the same with its first TAN focused
    sModified, // sKey with an unsaved change
    ReadOnly = 0x100,
};

// A command and its ways in, separated by blanks:
//   menu                a click on its entry in the main menu
//   toolbar             a click on its button
//   pmItem, pmCategories, pmTans   a click on its entry in that context menu, opened over the
//                       key list, the category tree or the TAN list
//   Ctrl+U, F5 ...      the keys pressed in the window
//   Delete@stKeys ...   a key pressed in that view
//   dclick@stKeys ...   a double click on the focused row of the view, or on the field; on the
//                       key list with the double-click option that leads to the command
//   link:NEWCATEGORY    a click on the action:// link of the overview pages
// Effect: what running the command shows, the objectNames of the dialogs that came up (each is
// cancelled) and the parts of the window that changed (see TWindowState).
struct TCommandRow {
    const char* Action;
    const char* Ways;
    int Enabled;
    int Disabled;
    const char* Effect;
};

// Commands reachable in more than one way, and the categories dialog with its one menu entry.
const TCommandRow CommandRows[] = {
    {"acSaveFile", "menu toolbar Ctrl+S", sModified, sModified | ReadOnly, "modified"},
    {"acExportFile", "menu link:EXPORTLIST", sOverview, sNoFile, "QFileDialog"},
    {"acImportFile", "menu link:IMPORTLIST", sOverview, sNoFile, "QFileDialog"},
    {"acMasterpassword", "menu link:CHANGEMASTERPASSWORD", sOverview, sOverview | ReadOnly,
     "wTvMessage"},
    {"acNewKey", "menu toolbar pmItem Insert@stKeys link:NEWKEY", sCategory, sCategory | ReadOnly,
     "wKeyProperties"},
    {"acEditKey", "menu toolbar pmItem Return@stKeys dclick@stKeys", sKey, sKey | ReadOnly,
     "wKeyProperties"},
    {"acDeleteKey", "menu toolbar pmItem Delete@stKeys", sKey, sKey | ReadOnly, "keys modified"},
    {"acCopyUser", "menu toolbar pmItem Ctrl+U dclick@edPreviewLogin", sKey, sKey | ReadOnly,
     "clipboard"},
    {"acCopyPassword", "menu toolbar pmItem Ctrl+P dclick@edPreviewPassword", sKey, sKey | ReadOnly,
     "clipboard"},
    {"acGoto", "menu toolbar pmItem Ctrl+G dclick@stKeys dclick@edPreviewURL", sKey,
     sKey | ReadOnly, "address"},
    {"acNewCategory", "menu toolbar pmCategories Insert@stCategories link:NEWCATEGORY", sCategory,
     sCategory | ReadOnly, "wTvMessage"},
    {"acEditCategory", "menu toolbar pmCategories", sCategory, sCategory | ReadOnly, "editor"},
    {"acDeleteCategory", "menu toolbar pmCategories Delete@stCategories", sCategory,
     sCategory | ReadOnly, "wTvMessage"},
    {"acEditCategories", "menu", sOverview, sOverview | ReadOnly, "wCategories"},
    {"acNewTanList", "menu toolbar pmCategories Insert@stCategories link:NEWTANLIST", sTanList,
     sTanList | ReadOnly, "wNewTANList"},
    {"acEditTanList", "menu toolbar pmCategories", sTanList, sTanList | ReadOnly, "editor"},
    {"acDeleteTanList", "menu toolbar pmCategories Delete@stCategories", sTanList,
     sTanList | ReadOnly, "wTvMessage"},
    {"acGetNextTan", "menu toolbar pmCategories Ctrl+T link:GETNEXTTAN", sTanList,
     sTanList | ReadOnly, "wTvMessage"},
    {"acNewTan", "menu toolbar pmTans Insert@stTanList", sTanList, sTanList | ReadOnly,
     "wTanProperties"},
    {"acEditTan", "menu toolbar pmTans Return@stTanList dclick@stTanList", sTan, sTan | ReadOnly,
     "wTanProperties"},
    {"acDeleteTan", "menu toolbar pmTans Delete@stTanList", sTan, sTan | ReadOnly, "tans modified"},
    {"acAppendTans", "menu toolbar pmCategories pmTans", sTanList, sTanList | ReadOnly,
     "wTanListBulkEdit"},
    {"acViewKeys", "menu F5", sTanList, sNoFile, "node"},
    {"acViewTanlists", "menu F6", sCategory, sNoFile, "node"},
};

// What a command can change in the window without a dialog.
struct TWindowState {
    int Keys = 0;
    int Tans = 0;
    bool Modified = false;
    int Node = 0;
    bool Editing = false;
    QString Clipboard;
    int Addresses = 0;

    static TWindowState Of(TwMain& w, const TUrlCatcher& addresses) {
        const ts::TSecretList& document = w.Session().Document();
        TWindowState state;
        state.Keys = document.Count();
        state.Tans = document.TanLists().Count() > 0 ? document.TanLists().Items(0).Count() : -1;
        state.Modified = document.Modified();
        state.Node = w.Categories().CurrentNodeKind();
        // An in-place edit of a tree node shows its editor.
        for (auto* editor : Find<QTreeView>(w, "stCategories")->findChildren<QLineEdit*>())
            state.Editing = state.Editing || editor->isVisible();
        state.Clipboard = QGuiApplication::clipboard()->text();
        state.Addresses = int(addresses.Opened.size());
        return state;
    }

    // The names of the parts that differ, in the order of the fields.
    QStringList ChangedFrom(const TWindowState& before) const {
        QStringList changed;
        const std::pair<bool, const char*> parts[] = {
            {Keys != before.Keys, "keys"},
            {Tans != before.Tans, "tans"},
            {Modified != before.Modified, "modified"},
            {Node != before.Node, "node"},
            {Editing != before.Editing, "editor"},
            {Clipboard != before.Clipboard, "clipboard"},
            {Addresses != before.Addresses, "address"},
        };
        for (const auto& [differs, name] : parts)
            if (differs)
                changed.append(QString::fromLatin1(name));
        return changed;
    }
};

void AddTanList(ts::TSecretList& document, const std::string& name,
                const std::vector<std::string>& tans) {
    auto list = std::make_unique<ts::TTanList>(document);
    list->SetTanLength(6);
    list->SetName(name);
    for (const std::string& number : tans) {
        auto tan = std::make_unique<ts::TTan>(*list);
        tan->SetTan(number);
        list->AddTan(std::move(tan));
    }
    document.TanLists().Add(std::move(list));
}

QMenu* MainMenuHolding(const TwMain& w, QAction* action) {
    for (QAction* entry : Find<QMenuBar>(w, "mbMainMenu")->actions())
        if (QMenu* menu = entry->menu(); menu && menu->actions().contains(action))
            return menu;
    return nullptr;
}

// Clicks the action's entry of a menu that is open.
void ClickEntry(QMenu* menu, QAction* action) {
    QVERIFY2(menu && menu->isVisible(), "the menu did not open");
    QVERIFY2(menu->actions().contains(action), qPrintable(menu->objectName()));
    const QPoint point = menu->actionGeometry(action).center();
    QTest::mouseClick(menu, Qt::LeftButton, {}, point);
    // A click on a disabled entry leaves the menu open.
    menu->hide();
}

} // namespace

class TestTsMainCommands : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void everyWayRunsTheActionOnlyWhileEnabled_data();
    void everyWayRunsTheActionOnlyWhileEnabled();
    void everyPlaceOfACommandIsInTheTable();

private:
    // A window on the key file of the states, brought to state.
    void Prepare(int state);
    // Reaches the action's command in one way.
    void Use(const QString& way, QAction* action);

    std::unique_ptr<TEnvironment> FEnv;
    std::unique_ptr<TwMain> FWindow;
};

void TestTsMainCommands::init() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    FEnv = std::make_unique<TEnvironment>();
    const QString path = FEnv->Path(QStringLiteral("keys.tvl"));
    ts::TSecretList document;
    document.SetMasterPassword(Password.toStdString());
    document.AddCategory("Bank");
    AddKey(document, {"a", "ich", "pw", 1});
    document.Secrets(0).SetURL("example.org");
    AddTanList(document, "Giro", {"111111", "222222"});
    document.SaveToFile(Local(path));
}

void TestTsMainCommands::cleanup() {
    FWindow.reset();
    FEnv.reset();
    QGuiApplication::clipboard()->clear();
    TranslatorList.SwitchLanguage(LanguageGerman);
}

void TestTsMainCommands::Prepare(int state) {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    w.resize(1000, 700);
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    const int base = state & ~ReadOnly;
    if (base == sNoFile)
        return;
    QVERIFY(w.Session().OpenFile(FEnv->Path(QStringLiteral("keys.tvl")), &Password));
    switch (base) {
    case sOverview:
        w.Categories().ViewKeysRoot();
        break;
    case sCategory:
    case sKey:
    case sModified:
        w.Categories().ShowCategory(1);
        break;
    case sTanList:
    case sTan:
        w.Categories().ShowTanList(0);
        break;
    }
    if (base == sKey || base == sModified) {
        auto* keys = Find<QTreeView>(w, "stKeys");
        keys->setCurrentIndex(keys->model()->index(0, 0));
    }
    if (base == sTan) {
        auto* tans = Find<QTreeView>(w, "stTanList");
        // A cell without the check box of the row.
        tans->setCurrentIndex(tans->model()->index(0, 2));
    }
    if (state & ReadOnly)
        w.Session().SetReadOnlyMode(true);
    if (base == sModified)
        w.Session().Document().SetModified(true);
    QVERIFY(w.Session().ReadOnlyMode() == bool(state & ReadOnly));
}

void TestTsMainCommands::Use(const QString& way, QAction* action) {
    TwMain& w = *FWindow;
    const QString control = way.section(u'@', 1);
    if (way == u"menu") {
        QMenu* menu = MainMenuHolding(w, action);
        QVERIFY2(menu, "in no menu of the menu bar");
        menu->popup(w.mapToGlobal(QPoint(10, 10)));
        ClickEntry(menu, action);
    } else if (way == u"toolbar") {
        QWidget* button = Find<QToolBar>(w, "tbStandard")->widgetForAction(action);
        QVERIFY2(button, "no toolbar button");
        QTest::mouseClick(button, Qt::LeftButton);
    } else if (way.startsWith(u"pm")) {
        const char* view = way == u"pmItem"   ? "stKeys"
                           : way == u"pmTans" ? "stTanList"
                                              : "stCategories";
        auto* tree = Find<QTreeView>(w, view);
        const QPoint at = tree->visualRect(tree->currentIndex()).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, tree->viewport()->mapToGlobal(at));
        QApplication::sendEvent(tree->viewport(), &event);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY2(menu && menu->objectName() == way, "the context menu did not open");
        ClickEntry(menu, action);
    } else if (way.startsWith(u"link:")) {
        emit Find<QTextBrowser>(w, "hvKeys")
            ->anchorClicked(QUrl(QStringLiteral("action://") + way.mid(5)));
    } else if (way.startsWith(u"dclick@")) {
        QWidget* target = w.findChild<QWidget*>(control);
        QVERIFY2(target, qPrintable(control));
        if (auto* view = qobject_cast<QTreeView*>(target)) {
            // On the focused cell, away from the check box of a TAN.
            const QPoint at = view->visualRect(view->currentIndex()).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
        } else {
            QTest::mouseDClick(target, Qt::LeftButton);
        }
    } else if (!control.isEmpty()) {
        const QKeySequence key(way.section(u'@', 0, 0));
        QTest::keyClick(Find<QWidget>(w, qPrintable(control)), key[0].key());
    } else {
        QTest::keySequence(&w, QKeySequence(way));
    }
}

void TestTsMainCommands::everyWayRunsTheActionOnlyWhileEnabled_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("enabled");
    QTest::addColumn<int>("disabled");
    QTest::addColumn<QString>("effect");
    for (const TCommandRow& row : CommandRows)
        for (const QString& way : QString::fromLatin1(row.Ways).split(u' '))
            QTest::addRow("%s by %s", row.Action, qPrintable(way))
                << QString::fromLatin1(row.Action) << way << row.Enabled << row.Disabled
                << QString::fromLatin1(row.Effect);
}

void TestTsMainCommands::everyWayRunsTheActionOnlyWhileEnabled() {
    QFETCH(QString, action);
    QFETCH(QString, way);
    QFETCH(int, enabled);
    QFETCH(int, disabled);
    QFETCH(QString, effect);
    for (const bool on : {true, false}) {
        Prepare(on ? enabled : disabled);
        if (QTest::currentTestFailed())
            return;
        TwMain& w = *FWindow;
        w.UpdateActions();
        auto* command = Find<QAction>(w, qPrintable(action));
        QCOMPARE(command->isEnabled(), on);
        // The key list leads to the web address with the option that says so.
        FEnv->User().WriteInteger("Options", "DoubleClickAction", action == u"acGoto" ? 2 : 0);
        w.ApplyOptions();

        TUrlCatcher addresses;
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &addresses, "Open");
        const TWindowState before = TWindowState::Of(w, addresses);
        QStringList seen;
        TDialogScript script;
        if (on)
            script.Then([&seen](QWidget* d) {
                seen.append(d->objectName());
                QMetaObject::invokeMethod(d, "reject", Qt::QueuedConnection);
            });
        script.Start();
        Use(way, command);
        // Before the window takes back the focus from a menu, which ends an in-place edit.
        const TWindowState after = TWindowState::Of(w, addresses);
        script.Stop();
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        seen += script.Unexpected();
        seen += after.ChangedFrom(before);
        const QString state = on ? QStringLiteral("enabled: ") : QStringLiteral("disabled: ");
        QCOMPARE(state + seen.join(u' '), state + (on ? effect : QString()));
        QVERIFY(!script.TimedOut());
    }
}

// Each menu, the toolbar and each context menu that holds a command with an enabling condition
// is one of its ways in the table above.
void TestTsMainCommands::everyPlaceOfACommandIsInTheTable() {
    FWindow = NewWindow();
    TwMain& w = *FWindow;
    QStringList places;
    auto note = [&places](const QString& way, const QList<QAction*>& actions) {
        for (QAction* a : actions)
            if (!a->isSeparator() && !a->menu())
                places.append(a->objectName() + u' ' + way);
    };
    for (QAction* entry : Find<QMenuBar>(w, "mbMainMenu")->actions())
        note(QStringLiteral("menu"), entry->menu()->actions());
    note(QStringLiteral("toolbar"), Find<QToolBar>(w, "tbStandard")->actions());
    for (const char* menu : {"pmItem", "pmCategories", "pmTans"})
        note(QString::fromLatin1(menu), Find<QMenu>(w, menu)->actions());
    QStringList listed;
    for (const TCommandRow& row : CommandRows)
        for (const QString& way : QString::fromLatin1(row.Ways).split(u' '))
            listed.append(QString::fromLatin1(row.Action) + u' ' + way);
    // With no document every command with a condition is disabled; a command without a key
    // that sits in one place has no second way in.
    QStringList missing;
    for (const QString& place : std::as_const(places)) {
        const QString name = place.section(u' ', 0, 0);
        const auto* a = Find<QAction>(w, qPrintable(name));
        const bool alone = a->shortcut().isEmpty() &&
                           places.filter(QRegularExpression(u'^' + name + u' ')).size() == 1;
        if (!a->isEnabled() && !alone && !listed.contains(place))
            missing.append(place);
    }
    QCOMPARE(missing.join(QStringLiteral(", ")), QString());
}

TS_MAIN_TEST_MAIN(TestTsMainCommands)
#include "test_ts_main_commands.moc"
