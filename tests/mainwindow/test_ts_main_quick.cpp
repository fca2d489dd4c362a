// Quick access and safety on the real window, offscreen: the idle countdown on a clock the
// test moves, the close it ends in, copies of secrets and their wipe, web addresses and the
// preview panel.
#include "main_fixture.h"

#include "test_clock.h"
#include "tl_about.h"

#include <QAction>
#include <QClipboard>
#include <QDialog>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTreeView>

using namespace fx;

namespace {

constexpr std::int64_t Second = 1000;

// A key file whose keys carry web addresses, written by the key store.
void WriteKeysWithUrls(const QString& path, const std::vector<std::string>& urls) {
    ts::TSecretList document;
    document.SetMasterPassword("geheim1");
    for (size_t i = 0; i < urls.size(); ++i) {
        AddKey(document, {"Key" + std::to_string(i), "login" + std::to_string(i), "pw"});
        document.Secrets(static_cast<int>(i)).SetURL(urls[i]);
    }
    document.SaveToFile(Local(path));
}

} // namespace

class TestTsMainQuick : public TWindowTest {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void inactivityClose_data();
    void inactivityClose();
    void newDocumentClosedWithoutSaving();
    void failedSaveReportedAfterTheClose();
    void clipboardClearedAfterSeconds_data();
    void clipboardClearedAfterSeconds();
    void documentWithoutKeysNeverCloses();
    void noCountdownOverThePasswordPrompt();
    void activityRestartsCountdown();
    void nestedDialogsCancelled();
    void copyKeepsOnlyDigest();
    void wipeLeavesOthersAlone();
    void gotoUrl_data();
    void gotoUrl();
    void gotoUrlWithoutBrowserSaysSo();
    void previewClicks();
    void shortcutsUnavailableOffscreen();

private:
    // Opens path (master password "geheim1") in a new window with the idle close after
    // minutes, and selects the first key of "all keys".
    void OpenWindow(const QString& path, int minutes, bool saveInactive = false);
    void SelectFirstKey();
    // One tick of the countdown after ms on the clock.
    void Wait(std::int64_t ms) {
        FClock.Advance(ms);
        FWindow->Inactivity().TimerTick();
    }
    QString Countdown() const { return FWindow->StatusText(2); }

    TTestClock FClock;
};

void TestTsMainQuick::init() {
    Start();
    QGuiApplication::clipboard()->clear();
}

void TestTsMainQuick::cleanup() {
    Finish();
    SetUrlOpener([](const QUrl&) { return false; });
}

void TestTsMainQuick::OpenWindow(const QString& path, int minutes, bool saveInactive) {
    TtvIniFile program = FEnv->Program();
    program.WriteInteger("Security", "CloseInactiveFiles", minutes);
    program.WriteBool("Security", "SaveInactiveFiles", saveInactive);
    FWindow = NewWindow();
    FWindow->Inactivity().SetClock(FClock);
    if (path.isEmpty())
        return;
    TDialogScript open;
    open.Then(EnterPassword("geheim1"));
    RUN_WITH_DIALOGS(open, QVERIFY(FWindow->Session().OpenFile(path)));
    SelectFirstKey();
}

void TestTsMainQuick::SelectFirstKey() {
    FWindow->Categories().ShowCategory(-1);
    auto* keys = Find<QTreeView>(*FWindow, "stKeys");
    if (keys->model()->rowCount() > 0)
        keys->setCurrentIndex(keys->model()->index(0, 0));
}

// The countdown runs from the limit down to 0, and one second later the file closes, saved
// only when the option says so, with the copied password wiped.
void TestTsMainQuick::inactivityClose_data() {
    QTest::addColumn<bool>("saveInactive");
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QStringList>("onDisk");
    const QStringList before{"Bank", "Mail"};
    const QStringList after{"Konto", "Mail"};
    QTest::newRow("changed, saving off") << false << true << before;
    QTest::newRow("changed, saving on") << true << true << after;
    QTest::newRow("unchanged, saving on") << true << false << before;
}

void TestTsMainQuick::inactivityClose() {
    QFETCH(bool, saveInactive);
    QFETCH(bool, changed);
    QFETCH(QStringList, onDisk);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}, {"Mail", "du", "mail-pw"}});
    OpenWindow(path, 1, saveInactive);
    TwMain& w = *FWindow;
    Find<QAction>(w, "acCopyPassword")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("pin-4711"));
    if (changed)
        w.Session().Document().Secrets(0).SetDescription("Konto");
    QCOMPARE(w.Session().Document().Modified(), changed);

    // Nothing happens and nothing shows until the timer ticks.
    QCOMPARE(Countdown(), QString());
    Wait(Second);
    QCOMPARE(Countdown(), QString("Timeout 59 s"));
    w.SetLanguage(LanguageEnglish);
    Wait(58 * Second + 999);
    QCOMPARE(Countdown(), QString("Timeout 1 s"));
    Wait(1);
    QCOMPARE(Countdown(), QString("Timeout 0 s"));
    QVERIFY(w.Session().IsFileOpen());

    TDialogScript none;
    RUN_WITH_DIALOGS(none, Wait(Second));
    QVERIFY(!w.Session().IsFileOpen());
    QCOMPARE(w.Session().Document().Count(), 0);
    QCOMPARE(Countdown(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("---GEHEIM---"));
    QCOMPARE(DescriptionsIn(path), onDisk);
    // With no file there is nothing to count down.
    Wait(Second);
    QCOMPARE(Countdown(), QString());
}

void TestTsMainQuick::newDocumentClosedWithoutSaving() {
    OpenWindow({}, 1, true);
    TwMain& w = *FWindow;
    TDialogScript create;
    create.Then(EnterNewPassword("geheim1"));
    RUN_WITH_DIALOGS(create, w.Session().NewFile());
    AddKey(w.Session().Document(), {"Neu", "ich", "pw"});
    w.Session().Document().SetModified(true);
    QVERIFY(w.Session().FileName().isEmpty());
    // No save-as dialog may come up: the script notes any dialog as unexpected.
    TDialogScript none;
    RUN_WITH_DIALOGS(none, Wait(61 * Second));
    QVERIFY(!w.Session().IsFileOpen());
    QCOMPARE(QDir(FEnv->DataFolder()).entryList(QDir::Files), QStringList());
}

// The save of an idle close fails: nobody is there to answer, so the file is closed and the
// clipboard wiped before the error shows; the message names the file and says the changes are
// lost. The ticks go on meanwhile and neither close that message nor start the close again.
void TestTsMainQuick::failedSaveReportedAfterTheClose() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}});
    OpenWindow(path, 1, true);
    TwMain& w = *FWindow;
    Find<QAction>(w, "acCopyPassword")->trigger();
    w.Session().Document().Secrets(0).SetDescription("Konto");
    // A folder took the file's place: the save cannot replace it.
    QVERIFY(QFile::remove(path));
    QVERIFY(QDir().mkdir(path));
    struct TSeen {
        bool Open = true;
        QString Preview;
        QString Clipboard;
        QString Countdown;
        QString Text;
        bool StillShown = false;
    } seen;
    TDialogScript script;
    script.Then([this, &w, &seen](QWidget* error) {
        seen.Open = w.Session().IsFileOpen();
        seen.Preview = Find<QLineEdit>(w, "edPreviewPassword")->text();
        seen.Clipboard = QGuiApplication::clipboard()->text();
        seen.Countdown = Countdown();
        if (TwTvMessage* message = AsMessage(error))
            seen.Text = message->txHeadline->text() + u'\n' + message->txMessage->text();
        Later(error, [this, error, &seen] {
            Wait(Second);
            Wait(Second);
            seen.StillShown = error->isVisible() && QApplication::activeModalWidget() == error;
            ClickLater(error, QStringLiteral("btOk"));
        });
    });
    RUN_WITH_DIALOGS(script, Wait(61 * Second));
    QVERIFY(!seen.Open);
    QCOMPARE(seen.Preview, QString());
    QCOMPARE(seen.Clipboard, QString("---GEHEIM---"));
    QCOMPARE(seen.Countdown, QString());
    QVERIFY2(seen.Text.contains(QDir::toNativeSeparators(path)), qPrintable(seen.Text));
    QVERIFY2(seen.Text.contains("nicht gespeichert"), qPrintable(seen.Text));
    QVERIFY(seen.StillShown);
    QVERIFY(!w.Session().IsFileOpen());
    QCOMPARE(Countdown(), QString());
}

// A copied secret goes from the clipboard after the set seconds, unless something else took its
// place; with 0 it stays until the file closes.
void TestTsMainQuick::clipboardClearedAfterSeconds_data() {
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("copiedElsewhere");
    QTest::addColumn<QString>("afterwards");
    QTest::newRow("cleared after a second") << 1 << QString() << "---GEHEIM---";
    QTest::newRow("another program's text stays") << 1 << "anderes"
                                                  << "anderes";
    QTest::newRow("0: kept while the file is open") << 0 << QString() << "pin-4711";
}

void TestTsMainQuick::clipboardClearedAfterSeconds() {
    QFETCH(int, seconds);
    QFETCH(QString, copiedElsewhere);
    QFETCH(QString, afterwards);
    FEnv->Program().WriteInteger("Security", "ClearClipboard", seconds);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}});
    OpenWindow(path, 0);
    TwMain& w = *FWindow;
    QClipboard* clipboard = QGuiApplication::clipboard();
    Find<QAction>(w, "acCopyPassword")->trigger();
    QCOMPARE(clipboard->text(), QString("pin-4711"));
    if (!copiedElsewhere.isEmpty())
        clipboard->setText(copiedElsewhere);
    if (afterwards == u"---GEHEIM---") {
        QTRY_COMPARE_WITH_TIMEOUT(clipboard->text(), afterwards, 3000);
        return;
    }
    // Past the longest time of the cases that must change nothing.
    QTest::qWait(1500);
    QCOMPARE(clipboard->text(), afterwards);
    w.Session().CloseFile();
    QCOMPARE(clipboard->text(), copiedElsewhere.isEmpty() ? "---GEHEIM---" : copiedElsewhere);
}

// Only TAN lists or nothing at all: nothing to protect by closing, no countdown.
void TestTsMainQuick::documentWithoutKeysNeverCloses() {
    const QString path = FEnv->Path("tans.tvl");
    {
        ts::TSecretList document;
        document.SetMasterPassword("geheim1");
        document.TanLists().Add(std::make_unique<ts::TTanList>(document));
        document.SaveToFile(Local(path));
    }
    OpenWindow(path, 1);
    Wait(2 * 3600 * Second);
    QVERIFY(FWindow->Session().IsFileOpen());
    QCOMPARE(Countdown(), QString());
}

// A file whose master password is still asked for is not open: no countdown shows over the
// prompt and none closes it, however long the user takes; the count starts with the open.
void TestTsMainQuick::noCountdownOverThePasswordPrompt() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin"}});
    OpenWindow(QString(), 1);
    struct TSeen {
        QStringList Panels;
        bool StillAsked = false;
    } seen;
    TDialogScript open;
    open.Then([this, &seen](QWidget* prompt) {
        Wait(Second);
        seen.Panels = {FWindow->StatusText(0), Countdown()};
        Wait(2 * 60 * Second);
        seen.StillAsked = prompt->isVisible() && QApplication::activeModalWidget() == prompt;
        EnterPassword("geheim1")(prompt);
    });
    bool opened = false;
    RUN_WITH_DIALOGS(open, opened = FWindow->Session().OpenFile(path));
    QCOMPARE(seen.Panels, (QStringList{"0 Einträge", QString()}));
    QVERIFY(seen.StillAsked);
    QVERIFY(opened);
    Wait(Second);
    QCOMPARE(Countdown(), QString("Timeout 59 s"));
}

void TestTsMainQuick::activityRestartsCountdown() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin"}, {"Mail", "du", "pw"}});
    OpenWindow(path, 1);
    TwMain& w = *FWindow;
    auto* keys = Find<QTreeView>(w, "stKeys");
    Wait(50 * Second);
    QCOMPARE(Countdown(), QString("Timeout 10 s"));
    // A key pressed in the window and a selection changed in the key list count.
    QTest::keyClick(keys, Qt::Key_Shift);
    Wait(Second);
    QCOMPARE(Countdown(), QString("Timeout 59 s"));
    Wait(50 * Second);
    keys->setCurrentIndex(keys->model()->index(1, 0));
    Wait(Second);
    QCOMPARE(Countdown(), QString("Timeout 59 s"));
    // So does the end of a key command, also a cancelled one.
    Wait(50 * Second);
    TDialogScript cancel;
    cancel.Then([](QWidget* dialog) {
        Later(dialog, [dialog] { static_cast<QDialog*>(dialog)->reject(); });
    });
    RUN_WITH_DIALOGS(cancel, Find<QAction>(w, "acEditKey")->trigger());
    Wait(Second);
    QCOMPARE(Countdown(), QString("Timeout 59 s"));
    QVERIFY(w.Session().IsFileOpen());
}

// The idle close comes while the key dialog and the password generator over it are open:
// both are cancelled, the key stays as it was, and the file closes.
void TestTsMainQuick::nestedDialogsCancelled() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}});
    OpenWindow(path, 1, true);
    TwMain& w = *FWindow;
    QStringList closed;
    TDialogScript script;
    script
        .Then([](QWidget* keyDialog) {
            Later(keyDialog, [keyDialog] {
                keyDialog->findChild<QLineEdit*>("edPassword")->setText("verändert");
                keyDialog->findChild<QAbstractButton*>("btGenerate")->click();
            });
        })
        .Then([this, &closed](QWidget* generator) {
            for (QWidget* dialog : {generator, generator->parentWidget()->window()})
                connect(qobject_cast<QDialog*>(dialog), &QDialog::finished, this,
                        [&closed, dialog](int result) {
                            closed.append(dialog->objectName() + QString::number(result));
                        });
            Later(generator, [this] { Wait(61 * Second); });
        });
    RUN_WITH_DIALOGS(script, Find<QAction>(w, "acEditKey")->trigger());
    QCOMPARE(closed.size(), 2);
    QVERIFY2(closed.at(1) == "wKeyProperties0", qPrintable(closed.join(",")));
    QVERIFY(closed.at(0).endsWith('0'));
    QVERIFY(!QApplication::activeModalWidget());
    QVERIFY(!w.Session().IsFileOpen());
    // The cancelled edit was neither kept nor saved.
    ts::TSecretList document;
    document.LoadFromFile(Local(path));
    QCOMPARE(document.Secrets(0).Password(), std::string("pin-4711"));
}

void TestTsMainQuick::copyKeepsOnlyDigest() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich-login", "pin-4711"}});
    OpenWindow(path, 0);
    TwMain& w = *FWindow;
    QVERIFY(w.Clipboard().LastCopied().isEmpty());
    Find<QAction>(w, "acCopyPassword")->trigger();
    const QByteArray passwordDigest = w.Clipboard().LastCopied();
    Find<QAction>(w, "acCopyUser")->trigger();
    const QByteArray loginDigest = w.Clipboard().LastCopied();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("ich-login"));
    QCOMPARE(QGuiApplication::clipboard()->mimeData()->data("x-kde-passwordManagerHint"),
             QByteArray("secret"));
    QVERIFY(!passwordDigest.isEmpty() && passwordDigest != loginDigest);
    for (const QByteArray& digest : {passwordDigest, loginDigest})
        for (const char* secret : {"pin-4711", "ich-login"}) {
            QVERIFY(!digest.contains(secret));
            QVERIFY(!digest.contains(QString(secret).toUtf8().toHex()));
            QVERIFY(!digest.contains(QByteArray(
                reinterpret_cast<const char*>(QString(secret).utf16()), int(qstrlen(secret)) * 2)));
        }
    // The same text gives the same digest, so the wipe still recognises it.
    Find<QAction>(w, "acCopyPassword")->trigger();
    QCOMPARE(w.Clipboard().LastCopied(), passwordDigest);
    w.Clipboard().WipeClipboard();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("---GEHEIM---"));
}

// Closing wipes only what is still our own copy.
void TestTsMainQuick::wipeLeavesOthersAlone() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}});
    OpenWindow(path, 0);
    TwMain& w = *FWindow;
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText("vorher");
    w.Session().CloseFile();
    QCOMPARE(clipboard->text(), QString("vorher"));

    TDialogScript open;
    open.Then(EnterPassword("geheim1"));
    RUN_WITH_DIALOGS(open, QVERIFY(w.Session().OpenFile(path)));
    SelectFirstKey();
    Find<QAction>(w, "acCopyPassword")->trigger();
    clipboard->setText("anderes");
    FWindow.reset();
    QCOMPARE(clipboard->text(), QString("anderes"));
}

void TestTsMainQuick::gotoUrl_data() {
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("opened");
    QTest::newRow("no scheme") << "intranet/start"
                               << "http://intranet/start";
    QTest::newRow("https upper case") << "HTTPS://bank.example/login"
                                      << "HTTPS://bank.example/login";
    QTest::newRow("http mixed case") << "Http://mail.example"
                                     << "Http://mail.example";
    QTest::newRow("no address") << ""
                                << "";
}

void TestTsMainQuick::gotoUrl() {
    QFETCH(QString, url);
    QFETCH(QString, opened);
    const QString path = FEnv->Path("a.tvl");
    WriteKeysWithUrls(path, {url.toStdString()});
    QStringList seen;
    SetUrlOpener([&seen](const QUrl& u) {
        seen.append(u.toString());
        return true;
    });
    OpenWindow(path, 0);
    TwMain& w = *FWindow;
    Find<QAction>(w, "acGoto")->trigger();
    // The location in the preview does the same on a double click.
    QTest::mouseDClick(Find<QLineEdit>(w, "edPreviewURL"), Qt::LeftButton);
    const QStringList expected = opened.isEmpty() ? QStringList() : QStringList{opened, opened};
    // QUrl keeps the scheme as typed only in its original string; compare case-blind there.
    QCOMPARE(seen.size(), expected.size());
    for (int i = 0; i < seen.size(); ++i)
        QVERIFY2(seen.at(i).compare(expected.at(i), Qt::CaseInsensitive) == 0,
                 qPrintable(seen.at(i)));
}

void TestTsMainQuick::gotoUrlWithoutBrowserSaysSo() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeysWithUrls(path, {"bank.example/login"});
    // What the desktop answers when it finds no browser.
    SetUrlOpener([](const QUrl&) { return false; });
    OpenWindow(path, 0);
    QList<TSeen> seen;
    TDialogScript script;
    script.Then(Press("btOk", &seen));
    RUN_WITH_DIALOGS(script, Find<QAction>(*FWindow, "acGoto")->trigger());
    QCOMPARE(seen.size(), 1);
    QCOMPARE(seen.at(0).Headline, QStringLiteral("Adresse nicht ge\u00f6ffnet"));
    QVERIFY2(seen.at(0).Text.contains(QStringLiteral("http://bank.example/login")),
             qPrintable(seen.at(0).Text));
    QCOMPARE(seen.at(0).Kind, mkWarning);
}

void TestTsMainQuick::previewClicks() {
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}});
    OpenWindow(path, 0);
    TwMain& w = *FWindow;
    w.show();
    w.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    auto* login = Find<QLineEdit>(w, "edPreviewLogin");
    QTest::mouseClick(Find<QLabel>(w, "txPreviewLogin"), Qt::LeftButton);
    QVERIFY(login->hasFocus());
    QCOMPARE(login->selectedText(), QString("ich"));

    QTest::mouseDClick(Find<QLabel>(w, "txPreviewPassword"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("pin-4711"));
    QTest::mouseDClick(login, Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("ich"));
    // In read-only mode the copy commands are off, and so are the double clicks.
    w.Session().SetReadOnlyMode(true);
    QTest::mouseDClick(Find<QLineEdit>(w, "edPreviewPassword"), Qt::LeftButton);
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("ich"));
}

// Offscreen there is no X11: the shortcuts say so in the status bar, and copying still works.
// The note, and a menu hint over it, show beside the panels: the key count, the mode and the
// countdown stay whole and readable.
void TestTsMainQuick::shortcutsUnavailableOffscreen() {
    TtvIniFile user = FEnv->User();
    user.WriteBool("Options", "Shortcuts", true);
    const QString path = FEnv->Path("a.tvl");
    WriteKeyFile(path, "geheim1", {{"Bank", "ich", "pin-4711"}});
    OpenWindow(path, 60);
    TwMain& w = *FWindow;
    w.resize(860, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.Session().Document().Secrets(0).SetDescription("Konto");
    Wait(Second);
    const QString note = QString("Systemweite Tastenkürzel gibt es nur unter X11.");
    QCOMPARE(w.StatusMessage(), note);
    auto* message = Find<QLabel>(w, "sbStatusMessage");
    const auto panelsWhole = [&](const QString& shownMessage) {
        QCOMPARE(message->text(), shownMessage);
        QVERIFY(message->isVisible());
        const QStringList texts{"1 Eintrag", "Geändert", "Timeout 3599 s", ""};
        for (int i = 0; i < 4; ++i) {
            auto* panel = Find<QLabel>(w, qPrintable(QStringLiteral("sbStatusPanel%1").arg(i)));
            QVERIFY2(panel->isVisible(), qPrintable(panel->objectName()));
            QCOMPARE(panel->text(), texts.at(i));
            QVERIFY(panel->contentsRect().width() >=
                    panel->fontMetrics().horizontalAdvance(texts.at(i)));
            QVERIFY2(!panel->geometry().intersects(message->geometry()),
                     qPrintable(panel->objectName()));
        }
        // Nothing is painted over the panels: the status bar shows no message of its own.
        QCOMPARE(Find<QStatusBar>(w, "sbStatus")->currentMessage(), QString());
    };
    panelsWhole(note);
    // A menu hint shows while the pointer is on its item; the note comes back after it.
    QAction* newFile = Find<QAction>(w, "acNewFile");
    auto* menuBar = Find<QMenuBar>(w, "mbMainMenu");
    QVERIFY(newFile->showStatusText(menuBar));
    panelsWhole(newFile->statusTip());
    QStatusTipEvent left{QString()};
    QApplication::sendEvent(menuBar, &left);
    panelsWhole(note);

    Find<QAction>(w, "acCopyUser")->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QString("ich"));
}

TS_MAIN_TEST_MAIN(TestTsMainQuick)
#include "test_ts_main_quick.moc"
