// The clipboard and the X11 primary selection of the real window on a real X server (Xvfb), as
// other programs see them: what a selection of a secret offers to every middle click, what is
// left after the file closes, and the types a copy of a secret offers.
#include "main_fixture.h"
#include "x11_fixture.h"

#include <QClipboard>
#include <QLabel>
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

} // namespace

class TestX11MainSelection : public TWindowTest {
    Q_OBJECT
private slots:
    void init() { Start(); }
    void cleanup() { Finish(); }

    void secretsNeverReachPrimary();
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
    QCOMPARE(leaked, QStringList());
    // Last, since it takes the selection: the same drag over a field that holds no secret.
    bool descriptionSeen = false;
    SelectFirstKey(w);
    InDialog(w, "acEditKey", [&](QWidget* dialog) {
        dragOver(dialog->findChild<QLineEdit*>("edDescription"));
        descriptionSeen = !other.OwnsPrimary();
    });
    QVERIFY(descriptionSeen);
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
