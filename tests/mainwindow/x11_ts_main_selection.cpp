// The clipboard and the X11 primary selection of the real window on a real X server (Xvfb), as
// other programs see them: what a selection of a secret offers to every middle click, what is
// left after the file closes, and the types a copy of a secret offers.
#include "main_fixture.h"
#include "x11_fixture.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QProcess>
#include <QTreeView>

#include <cstdio>

using namespace fx;

namespace {

const QString Hint = QStringLiteral("x-kde-passwordManagerHint");

// One key with a web address and one TAN list with a TAN and its BEN.
QString WriteFile(const TEnvironment& env) {
    const QString path = env.Path("a.tvl");
    ts::TSecretList document;
    document.SetMasterPassword("geheim1");
    AddKey(document, {"Bank", "ich@bank", "pin-4711"});
    document.Secrets(0).SetURL("bank.example");
    auto list = std::make_unique<ts::TTanList>(document);
    list->SetName("Konto");
    list->SetTanLength(6);
    list->SetBenLength(3);
    auto tan = std::make_unique<ts::TTan>(*list);
    tan->SetTan("123456");
    tan->SetBen("789");
    list->AddTan(std::move(tan));
    document.TanLists().Add(std::move(list));
    document.SaveToFile(Local(path));
    return path;
}

void SelectFirstKey(TwMain& w) {
    w.Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(w, "stKeys");
    keys->setCurrentIndex(keys->model()->index(0, 0));
}

void SelectFirstTan(TwMain& w) {
    w.Categories().ShowTanList(0);
    auto* tans = Find<QTreeView>(w, "stTanList");
    tans->setCurrentIndex(tans->model()->index(0, 0));
}

// Runs action, which opens a dialog; act sees the dialog, which is cancelled afterwards.
void InDialog(TwMain& w, const char* action, const std::function<void(QWidget*)>& act) {
    TDialogScript script;
    script.Then([act](QWidget* dialog) {
        Later(dialog, [act, dialog] {
            act(dialog);
            ClickLater(dialog, QStringLiteral("btCancel"));
        });
    });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, action)->trigger());
}

// Whether the X server sends the keyboard to window. Qt counts a window active as soon as it
// asked for the focus, and a dialog over another one may be active for Qt while the server still
// sends keys to the one below.
bool ServerFocusIs(QWidget* window) {
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    xcb_get_input_focus_reply_t* reply =
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr);
    const bool ours = reply && reply->focus == static_cast<xcb_window_t>(window->winId());
    std::free(reply);
    xcb_disconnect(connection);
    return ours;
}

// Makes field the one the user types into: its window in front, the caret at the start and
// nothing selected.
void FocusField(QLineEdit* field) {
    field->window()->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(field->window()));
    QVERIFY(QTest::qWaitFor([field] { return ServerFocusIs(field->window()); }, 5000));
    field->setFocus();
    field->deselect();
    field->setCursorPosition(0);
}

// Counts the keys (without the modifiers) and the button releases that reach a field, so that a
// test waits until the user's input arrived and was handled.
class TInputCounter : public QObject {
public:
    explicit TInputCounter(QWidget* widget) { widget->installEventFilter(this); }
    int Keys = 0;
    int Releases = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(event)->key();
            if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt &&
                key != Qt::Key_Meta)
                ++Keys;
        } else if (event->type() == QEvent::MouseButtonRelease) {
            ++Releases;
        }
        return false;
    }
};

// One way of the user's to select or copy: the steps return false when the input did not
// arrive.
struct TWay {
    const char* Name;
    std::function<bool(QLineEdit*)> Do;
    // A cut needs a field that can be changed.
    bool Cuts = false;
};

// Keys as xdotool names them ("ctrl+a", "End"), typed on the real keyboard.
std::function<bool(QLineEdit*)> Keys(const QStringList& keys) {
    return [keys](QLineEdit* field) {
        const TInputCounter counter(field);
        return Xdotool(QStringList{"key"} + keys) &&
               QTest::qWaitFor([&] { return counter.Keys == keys.size(); }, 5000);
    };
}

// Where the caret stands before character index, on the screen.
QPoint ScreenPointAt(QLineEdit* field, int index) {
    const int caret = field->cursorPosition();
    field->setCursorPosition(std::min<int>(index, static_cast<int>(field->text().size())));
    const QPoint at(field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x(),
                    field->height() / 2);
    field->setCursorPosition(caret);
    return field->mapToGlobal(at);
}

QStringList MoveTo(const QPoint& at) {
    return {"mousemove", "--sync", QString::number(at.x()), QString::number(at.y())};
}

// Clicks count times in a row at the character index.
std::function<bool(QLineEdit*)> Clicks(int index, int count) {
    return [index, count](QLineEdit* field) {
        const TInputCounter counter(field);
        return Xdotool(MoveTo(ScreenPointAt(field, index)) + QStringList{"click", "--repeat",
                                                                         QString::number(count),
                                                                         "--delay", "40", "1"}) &&
               QTest::qWaitFor([&] { return counter.Releases == count; }, 5000);
    };
}

// Drags with the left button over the whole text.
bool DragOver(QLineEdit* field) {
    const TInputCounter counter(field);
    return Xdotool(MoveTo(ScreenPointAt(field, 0)) + QStringList{"mousedown", "1"} +
                   MoveTo(ScreenPointAt(field, static_cast<int>(field->text().size()))) +
                   QStringList{"mouseup", "1"}) &&
           QTest::qWaitFor([&] { return counter.Releases == 1; }, 5000);
}

// Opens the field's context menu and chooses the entry Qt names text.
std::function<bool(QLineEdit*)> FromMenu(const char* text) {
    return [text](QLineEdit* field) {
        const QString entry = QLineEdit::tr(text);
        bool chosen = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            if (!menu)
                return;
            for (QAction* action : menu->actions())
                if (action->isEnabled() && action->text().section(u'\t', 0, 0) == entry) {
                    action->trigger();
                    chosen = true;
                }
            menu->close();
        });
        poll.start();
        const QPoint at = field->inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        QContextMenuEvent event(QContextMenuEvent::Keyboard, at, field->mapToGlobal(at));
        // The line edit's own menu pops up and returns at once; ours waits for the choice.
        QCoreApplication::sendEvent(field, &event);
        return QTest::qWaitFor([&] { return chosen; }, 5000);
    };
}

std::function<bool(QLineEdit*)> Then(std::function<bool(QLineEdit*)> first,
                                     std::function<bool(QLineEdit*)> second) {
    return [first, second](QLineEdit* field) { return first(field) && second(field); };
}

using TAct = std::function<void(QLineEdit*)>;

// A secret's field, reached the way the user reaches it; act runs on it and the dialog it sits
// in is cancelled afterwards.
struct TSecretField {
    const char* Name;
    std::function<void(TwMain&, const TAct&)> Reach;
    bool Editable;
};

void ActIn(QWidget* dialog, const char* name, const TAct& act) {
    auto* field = dialog->findChild<QLineEdit*>(name);
    QVERIFY(field);
    act(field);
}

QList<TSecretField> SecretFields() {
    const auto preview = [](const char* name) {
        return [name](TwMain& w, const TAct& act) {
            SelectFirstKey(w);
            act(Find<QLineEdit>(w, name));
        };
    };
    const auto dialog = [](const char* action, const char* name) {
        return [action, name](TwMain& w, const TAct& act) {
            if (QByteArray(action) == "acEditTan")
                SelectFirstTan(w);
            else
                SelectFirstKey(w);
            InDialog(w, action, [&](QWidget* d) { ActIn(d, name, act); });
        };
    };
    const auto nextTan = [](TwMain& w, const TAct& act) {
        TDialogScript script;
        script.Then([](QWidget* choice) { ClickLater(choice, QStringLiteral("btOk")); })
            .Then([&act](QWidget* d) {
                Later(d, [&act, d] {
                    ActIn(d, "edTan", act);
                    ClickLater(d, QStringLiteral("btCancel"));
                });
            });
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acGetNextTan")->trigger());
    };
    const auto generator = [](TwMain& w, const TAct& act) {
        SelectFirstKey(w);
        QPointer<QWidget> keyDialog;
        TDialogScript script;
        script
            .Then([&keyDialog](QWidget* d) {
                keyDialog = d;
                ClickLater(d, QStringLiteral("btGenerate"));
            })
            .Then([&](QWidget* d) {
                Later(d, [&, d] {
                    ActIn(d, "edPassword", act);
                    ClickLater(d, QStringLiteral("btCancel"));
                    ClickLater(keyDialog, QStringLiteral("btCancel"));
                });
            });
        RUN_WITH_DIALOGS(script, Find<QAction>(w, "acEditKey")->trigger());
    };
    return {
        {"preview login", preview("edPreviewLogin"), false},
        {"preview password", preview("edPreviewPassword"), false},
        {"key password", dialog("acEditKey", "edPassword"), true},
        {"TAN", dialog("acEditTan", "edTan"), true},
        {"BEN", dialog("acEditTan", "edBen"), true},
        {"next TAN", nextTan, false},
        {"generated password", generator, false},
    };
}

} // namespace

class TestX11MainSelection : public TWindowTest {
    Q_OBJECT
private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }

    void secretsNeverReachPrimary();
    void noWayOfSelectingReachesPrimary();
    void everyCopyFromAFieldIsWiped();
    void aCopyByHandIsWipedOnTime();
    void closeWipesPrimary_data();
    void closeWipesPrimary();
    void everyCopyOffersTheHint();

private:
    TwMain& OpenShown() {
        TwMain& w = Window();
        w.show();
        OpenWithPassword(WriteFile(*FEnv), "geheim1");
        SelectFirstKey(w);
        return w;
    }
};

// Clicking or double-clicking a secret's field selects its text; another program that holds
// the primary selection keeps it. The key's description, no secret, shows that a selection of
// ours would be seen.
void TestX11MainSelection::secretsNeverReachPrimary() {
    TwMain& w = OpenShown();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    TPrimaryOwner other;
    QVERIFY(other.OwnsPrimary());
    QStringList leaked;
    // The server refuses a later claim of ours once the other program claimed again, so the
    // other program claims only once: the first leak decides.
    const auto check = [&](const QString& what) {
        if (!other.OwnsPrimary())
            leaked << what;
    };
    // A drag over the whole text, as far as the release that ends it.
    const auto dragOver = [](QLineEdit* field) {
        QTest::mousePress(field, Qt::LeftButton, {}, QPoint(1, field->height() / 2));
        field->selectAll();
        QTest::mouseRelease(field, Qt::LeftButton, {},
                            QPoint(field->width() - 1, field->height() / 2));
    };
    const auto clickAndDoubleClick = [&](QLineEdit* field) {
        QTest::mouseClick(field, Qt::LeftButton);
        check(field->objectName() + " clicked");
        QTest::mouseDClick(field, Qt::LeftButton);
        check(field->objectName() + " double-clicked");
        dragOver(field);
        check(field->objectName() + " selected");
    };
    for (const char* name : {"edPreviewLogin", "edPreviewPassword", "edPreviewURL"})
        clickAndDoubleClick(Find<QLineEdit>(w, name));

    InDialog(w, "acEditKey", [&](QWidget* dialog) {
        clickAndDoubleClick(dialog->findChild<QLineEdit*>("edPassword"));
    });
    SelectFirstTan(w);
    InDialog(w, "acEditTan", [&](QWidget* dialog) {
        for (const char* name : {"edTan", "edBen"})
            clickAndDoubleClick(dialog->findChild<QLineEdit*>(name));
    });
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(u'\n')));
    // Last, since it takes the selection: the same drag over a field that holds no secret.
    bool descriptionSeen = false;
    SelectFirstKey(w);
    InDialog(w, "acEditKey", [&](QWidget* dialog) {
        dragOver(dialog->findChild<QLineEdit*>("edDescription"));
        descriptionSeen = !other.OwnsPrimary();
    });
    QVERIFY(descriptionSeen);
}

// Every secret's field, selected every way the keyboard and the mouse offer: another program
// that holds the primary selection keeps it.
void TestX11MainSelection::noWayOfSelectingReachesPrimary() {
    TwMain& w = OpenShown();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<TWay> ways{
        {"Ctrl+A", Keys({"ctrl+a"})},
        {"End, Shift+Home", Keys({"End", "shift+Home"})},
        {"End, Shift+Left", Keys({"End", "shift+Left"})},
        {"End, Ctrl+Shift+Left", Keys({"End", "ctrl+shift+Left"})},
        {"double click", Clicks(1, 2)},
        {"triple click", Clicks(100, 3)},
        {"drag", DragOver},
    };
    TPrimaryOwner other;
    QStringList leaked;
    QStringList missed;
    for (const TSecretField& field : SecretFields()) {
        for (const TWay& way : ways) {
            const QString name = QStringLiteral("%1, %2").arg(field.Name, way.Name);
            field.Reach(w, [&](QLineEdit* edit) {
                FocusField(edit);
                // Each time anew: whatever our input claims afterwards is a leak.
                other.TakePrimary();
                if (!way.Do(edit) || !edit->hasSelectedText())
                    missed << name;
                else if (!other.OwnsPrimary())
                    leaked << name;
            });
        }
    }
    QVERIFY2(missed.isEmpty(), qPrintable(missed.join(u'\n')));
    QVERIFY2(leaked.isEmpty(), qPrintable(leaked.join(u'\n')));
}

// Whatever way the user copies a secret from a field of ours, the copy is marked for clipboard
// managers and goes when the clipboard is wiped, as every copy of the program does.
void TestX11MainSelection::everyCopyFromAFieldIsWiped() {
    TwMain& w = OpenShown();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const QList<TWay> ways{
        {"Ctrl+C", Keys({"ctrl+a", "ctrl+c"})},
        {"Ctrl+Insert", Keys({"ctrl+a", "ctrl+Insert"})},
        {"menu Copy", Then(Keys({"ctrl+a"}), FromMenu("&Copy"))},
        {"Ctrl+X", Keys({"ctrl+a", "ctrl+x"}), true},
        {"Shift+Delete", Keys({"ctrl+a", "shift+Delete"}), true},
        {"menu Cut", Then(Keys({"ctrl+a"}), FromMenu("Cu&t")), true},
        {"Home, Ctrl+K", Keys({"Home", "ctrl+k"}), true},
    };
    QStringList failed;
    for (const TSecretField& field : SecretFields()) {
        for (const TWay& way : ways) {
            if (way.Cuts && !field.Editable)
                continue;
            const QString name = QStringLiteral("%1, %2: ").arg(field.Name, way.Name);
            field.Reach(w, [&](QLineEdit* edit) {
                FocusField(edit);
                const QString secret = edit->text();
                QGuiApplication::clipboard()->setText(QStringLiteral("vorher"));
                bool arrived = false;
                bool inPrimary = false;
                {
                    // Gone before the wipe, which would wait in vain for it to hand over its
                    // selection.
                    const TPrimaryOwner other;
                    arrived = way.Do(edit);
                    inPrimary = !other.OwnsPrimary();
                }
                if (!arrived) {
                    failed << name + "the input did not arrive";
                    return;
                }
                if (inPrimary)
                    failed << name + "in the primary selection";
                if (SelectionText("clipboard") != secret)
                    failed << name + "not copied";
                else if (!ClipboardTargets().contains(Hint))
                    failed << name + "copied without the hint";
                if (way.Cuts && !edit->text().isEmpty())
                    failed << name + "not cut";
                w.Clipboard().WipeClipboard();
                if (SelectionText("clipboard") == secret)
                    failed << name + "left on the clipboard";
            });
        }
    }
    QVERIFY2(failed.isEmpty(), qPrintable(failed.join(u'\n')));
}

// The wipe time counts for a copy made by hand as for the program's own.
void TestX11MainSelection::aCopyByHandIsWipedOnTime() {
    TwMain& w = OpenShown();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Clipboard().SetClearSeconds(1);
    auto* field = Find<QLineEdit>(w, "edPreviewPassword");
    FocusField(field);
    QVERIFY(Keys({"ctrl+a", "ctrl+c"})(field));
    QCOMPARE(SelectionText("clipboard"), QString("pin-4711"));
    QTRY_VERIFY_WITH_TIMEOUT(SelectionText("clipboard") != u"pin-4711", 5000);
}

// What a middle click pastes after the file closed.
void TestX11MainSelection::closeWipesPrimary_data() {
    QTest::addColumn<QString>("selectedBy");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QString>("afterwards");
    // Anything this program selected came from the file: nothing of it is left.
    QTest::newRow("selected in our window") << "us"
                                            << "ich@bank"
                                            << "<failed>";
    // A clipboard manager that mirrors the clipboard into the selection.
    QTest::newRow("our copy mirrored by another program") << "xclip"
                                                          << "pin-4711"
                                                          << "---GEHEIM---";
    QTest::newRow("another program's text") << "xclip"
                                            << "anderes"
                                            << "anderes";
}

void TestX11MainSelection::closeWipesPrimary() {
    QFETCH(QString, selectedBy);
    QFETCH(QString, selected);
    QFETCH(QString, afterwards);
    TwMain& w = OpenShown();
    Find<QAction>(w, "acCopyPassword")->trigger();
    QProcess xclip;
    if (selectedBy == u"us") {
        QGuiApplication::clipboard()->setText(selected, QClipboard::Selection);
    } else {
        xclip.start("xclip", {"-i", "-quiet", "-selection", "primary"});
        xclip.write(selected.toUtf8());
        xclip.closeWriteChannel();
    }
    QTRY_COMPARE_WITH_TIMEOUT(SelectionText("primary"), selected, 5000);
    w.Session().CloseFile();
    QCOMPARE(SelectionText("primary"), afterwards);
    xclip.kill();
    xclip.waitForFinished(2000);
}

// Every way a secret reaches the clipboard tells other programs, through the offered types,
// that it is one.
void TestX11MainSelection::everyCopyOffersTheHint() {
    TwMain& w = OpenShown();
    QClipboard* clipboard = QGuiApplication::clipboard();
    struct TCase {
        const char* Name;
        std::function<void()> Copy;
        QString Copied;
    };
    const auto inTanDialog = [&w](const char* button) {
        return [&w, button] {
            InDialog(w, "acEditTan", [button](QWidget* dialog) {
                dialog->findChild<QPushButton*>(button)->click();
            });
        };
    };
    const QList<TCase> cases{
        {"login", [&w] { Find<QAction>(w, "acCopyUser")->trigger(); }, "ich@bank"},
        {"password", [&w] { Find<QAction>(w, "acCopyPassword")->trigger(); }, "pin-4711"},
        {"preview",
         [&w] { QTest::mouseDClick(Find<QLabel>(w, "txPreviewPassword"), Qt::LeftButton); },
         "pin-4711"},
        {"TAN", inTanDialog("btTanClipboard"), "123456"},
        {"BEN", inTanDialog("btBenClipboard"), "789"},
    };
    for (const TCase& c : cases) {
        if (QByteArray(c.Name) == "TAN")
            SelectFirstTan(w);
        clipboard->setText("vorher");
        c.Copy();
        QCOMPARE(SelectionText("clipboard"), c.Copied);
        const QStringList targets = ClipboardTargets();
        QVERIFY2(targets.contains(Hint), qPrintable(QString(c.Name) + ": " + targets.join(' ')));
    }
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::puts("no X display");
        return 77;
    }
    TSecretsApplication app(argc, argv);
    TestX11MainSelection test;
    return QTest::qExec(&test, argc, argv);
}

#include "x11_ts_main_selection.moc"
