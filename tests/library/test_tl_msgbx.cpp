#include "modal_script.h"
#include "tl_lang.h"
#include "tl_msgbx.h"
#include "type_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>

Q_DECLARE_METATYPE(TMessageButtons)

namespace {

TwTvMessage* AsMessage(QWidget* w) {
    auto* dialog = qobject_cast<TwTvMessage*>(w);
    if (!dialog)
        qFatal("the modal widget is no message dialog");
    return dialog;
}

QStringList ButtonNamesInOrder(const TwTvMessage& dialog) {
    QList<QPushButton*> buttons = dialog.pnButtons->findChildren<QPushButton*>();
    std::sort(buttons.begin(), buttons.end(), [](auto* a, auto* b) { return a->x() < b->x(); });
    QStringList names;
    for (auto* b : buttons)
        names.append(b->objectName());
    return names;
}

void TypeLater(QWidget* dialog, const QString& field, const QString& text) {
    auto* edit = dialog->findChild<QLineEdit*>(field);
    if (!edit)
        qWarning("no field %s", qPrintable(field));
    Later(dialog, [edit, text] {
        edit->clear();
        TypeText(edit, text);
    });
}

// One attempt at a password prompt: what is typed, and the warning it must give (empty
// headline key: accepted).
struct Attempt {
    QString Old, New, Confirm;
    QString WarningKey;
    QString WarningField;
};

} // namespace

Q_DECLARE_METATYPE(QList<Attempt>)

class TestTlMsgbx : public QObject {
    Q_OBJECT
private slots:
    void init() { SetMessageCaption("tolvarSecrets"); }
    void cleanup() { TranslatorList.SwitchLanguage(LanguageGerman); }

    void buttonsOrderRolesAndResults_data();
    void buttonsOrderRolesAndResults();
    void buttonsAreRightAlignedEightApart();
    void captionsFollowTheLanguage_data();
    void captionsFollowTheLanguage();
    void defaultHeadlines_data();
    void defaultHeadlines();
    void closeBoxAndHelp();
    void passwordChecks_data();
    void passwordChecks();
    void passwordFields();
    void closingFromOutsideCancelsPromptAndWarning();
    void valuePrompts();
    void choicePrompt();
    void numberModeTakesDigitsOnly();
    void iconFollowsKindAndMode();
    void pullIntoWorkArea_data();
    void pullIntoWorkArea();
    void placement();
    void liveDialogIsRetexted();
    void screenshots();
};

void TestTlMsgbx::buttonsOrderRolesAndResults_data() {
    QTest::addColumn<TMessageButtons>("set");
    QTest::addColumn<quint16>("bits");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("enter");
    QTest::addColumn<int>("escape");
    QTest::newRow("ok") << TMessageButtons{mbOK} << quint16(4) << QStringList{"btOk"} << int(mrOk)
                        << int(mrOk);
    QTest::newRow("yes no") << TMessageButtons{mbYes, mbNo} << quint16(3)
                            << QStringList{"btYes", "btNo"} << int(mrYes) << int(mrNo);
    QTest::newRow("yes no cancel")
        << TMessageButtons{mbCancel, mbNo, mbYes} << quint16(11)
        << QStringList{"btYes", "btNo", "btCancel"} << int(mrYes) << int(mrCancel);
    QTest::newRow("ok cancel") << TMessageButtons{mbOK, mbCancel} << quint16(12)
                               << QStringList{"btOk", "btCancel"} << int(mrOk) << int(mrCancel);
    // No default button: Enter presses the button that has the focus, the first one.
    QTest::newRow("abort retry ignore")
        << TMessageButtons{mbAbort, mbRetry, mbIgnore} << quint16(112)
        << QStringList{"btAbort", "btRetry", "btIgnore"} << int(mrAbort) << int(mrAbort);
    QTest::newRow("ok with no-to-all")
        << TMessageButtons{mbOK, mbNoToAll} << quint16(260) << QStringList{"btOk", "btNoToAll"}
        << int(mrOk) << int(mrNone);
    QTest::newRow("every button") << TMessageButtons{mbYes,     mbNo,       mbOK,     mbCancel,
                                                     mbAbort,   mbRetry,    mbIgnore, mbAll,
                                                     mbNoToAll, mbYesToAll, mbHelp}
                                  << quint16(0x7FF)
                                  << QStringList{"btYes",     "btNo",       "btOk",     "btCancel",
                                                 "btAbort",   "btRetry",    "btIgnore", "btAll",
                                                 "btNoToAll", "btYesToAll", "btHelp"}
                                  << int(mrYes) << int(mrCancel);
}

// Enter and Esc are pressed on the real dialog; a key that presses no button leaves it open,
// and the script then closes it with the close box (mrCancel) to tell that apart.
void TestTlMsgbx::buttonsOrderRolesAndResults() {
    QFETCH(TMessageButtons, set);
    QFETCH(quint16, bits);
    QFETCH(QStringList, names);
    QFETCH(int, enter);
    QFETCH(int, escape);
    QCOMPARE(set.Bits(), bits);
    QCOMPARE(TMessageButtons::FromBits(bits), set);

    for (const auto& [key, expected] :
         {std::pair{Qt::Key_Return, enter}, std::pair{Qt::Key_Escape, escape}}) {
        auto dialog = CreateMessageDlg("Head", "Text", mmMessage, mkConfirmation, set, 0);
        QCOMPARE(ButtonNamesInOrder(*dialog), names);
        bool stayedOpen = false;
        ModalScript script;
        script.Then([&, key = key](QWidget* w) {
            Later(w, [w, key, &stayedOpen] {
                QTest::keyClick(w, key);
                if (w->isVisible()) {
                    stayedOpen = true;
                    w->close();
                }
            });
        });
        script.Start();
        const int result = dialog->exec();
        QVERIFY(!script.TimedOut());
        QCOMPARE(stayedOpen, expected == mrNone);
        QCOMPARE(result, expected == mrNone ? int(mrCancel) : expected);
    }
}

void TestTlMsgbx::buttonsAreRightAlignedEightApart() {
    for (const TMessageButtons set :
         {TMessageButtons{mbYes, mbNo, mbCancel}, TMessageButtons::FromBits(0x7FF)}) {
        auto dialog = CreateMessageDlg("", "Text", mmMessage, mkConfirmation, set, 0);
        // The size is settled before the dialog is shown, so placement can rely on it.
        const QSize before = dialog->size();
        dialog->show();
        QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
        QCOMPARE(dialog->size(), before);
        QCOMPARE(dialog->minimumSize(), dialog->maximumSize());
        QVERIFY(dialog->width() >= 416);
        QVERIFY(dialog->height() >= 226);
        QCOMPARE(dialog->pnButtons->width(), dialog->width());
        QPushButton* previous = nullptr;
        for (int b = 0; b < MessageButtonCount; ++b) {
            QPushButton* button = dialog->Button(static_cast<TMessageButton>(b));
            if (!button)
                continue;
            QVERIFY(button->width() >= 75);
            QVERIFY(button->height() >= 25);
            QVERIFY(button->width() >= button->sizeHint().width());
            if (previous)
                QCOMPARE(button->x(), previous->x() + previous->width() + 8);
            previous = button;
        }
        QCOMPARE(previous->x() + previous->width(), dialog->pnButtons->width() - 8);
        QCOMPARE(dialog->windowTitle(), QString("tolvarSecrets"));
    }
}

void TestTlMsgbx::captionsFollowTheLanguage_data() {
    QTest::addColumn<int>("language");
    QTest::addColumn<QStringList>("captions");
    QTest::newRow("German") << int(LanguageGerman)
                            << QStringList{"&Ja",
                                           "&Nein",
                                           "Ok",
                                           "Abbrechen",
                                           "Abbruch",
                                           "&Wiederholen",
                                           "&Ignorieren",
                                           "&Alle",
                                           QString::fromUtf8("Nein für alle"),
                                           QString::fromUtf8("Ja für alle"),
                                           "&Hilfe"};
    QTest::newRow("English") << int(LanguageEnglish)
                             << QStringList{"&Yes",       "&No",         "Ok",      "Cancel",
                                            "Abort",      "&Retry",      "&Ignore", "&All",
                                            "No for all", "Yes for all", "Help"};
}

void TestTlMsgbx::captionsFollowTheLanguage() {
    QFETCH(int, language);
    QFETCH(QStringList, captions);
    TranslatorList.SwitchLanguage(language);
    auto dialog =
        CreateMessageDlg("", "", mmChangePassword, mkMessage, TMessageButtons::FromBits(0x7FF), 0);
    QStringList actual;
    for (int b = 0; b < MessageButtonCount; ++b)
        actual.append(dialog->Button(static_cast<TMessageButton>(b))->text());
    QCOMPARE(actual, captions);
    const bool english = language == LanguageEnglish;
    QCOMPARE(dialog->txOldPassword->text(),
             english ? QString("Current &password:") : QString("&Bisheriges Passwort:"));
    QCOMPARE(dialog->txPassword->text(),
             english ? QString("&New password:") : QString("&neues Passwort:"));
    QCOMPARE(dialog->txPassword2->text(),
             english ? QString("&Confirm password:") : QString::fromUtf8("&Bestätigung:"));
    QCOMPARE(dialog->txParameter->text(), english ? QString("&Value:") : QString("&Wert:"));
    dialog->SetMode(mmPassword);
    QCOMPARE(dialog->txPassword->text(), english ? QString("&Password:") : QString("&Passwort:"));
}

void TestTlMsgbx::defaultHeadlines_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("german");
    QTest::addColumn<QString>("english");
    QTest::newRow("warning") << int(mkWarning) << "Warnung"
                             << "Warning";
    QTest::newRow("error") << int(mkError) << "Fehler"
                           << "Error";
    QTest::newRow("information") << int(mkInformation) << "Information"
                                 << "Information";
    QTest::newRow("confirmation") << int(mkConfirmation) << QString::fromUtf8("Bestätigung")
                                  << "Confirmation";
    QTest::newRow("message") << int(mkMessage) << "Nachricht"
                             << "Message";
}

void TestTlMsgbx::defaultHeadlines() {
    QFETCH(int, kind);
    QFETCH(QString, german);
    QFETCH(QString, english);
    for (const auto& [language, expected] :
         {std::pair{LanguageGerman, german}, std::pair{LanguageEnglish, english}}) {
        TranslatorList.SwitchLanguage(language);
        QString shown;
        ModalScript script;
        script.Then([&](QWidget* w) {
            shown = AsMessage(w)->txHeadline->text();
            ClickLater(w, "btOk");
        });
        script.Start();
        QCOMPARE(ShowMsgHeadline("", "Text", static_cast<TMessageKind>(kind), {mbOK}), int(mrOk));
        QCOMPARE(shown, expected);
        auto given =
            CreateMessageDlg("Given", "", mmMessage, static_cast<TMessageKind>(kind), {mbOK}, 0);
        QCOMPARE(given->txHeadline->text(), QString("Given"));
    }
}

void TestTlMsgbx::closeBoxAndHelp() {
    int helpContext = -1;
    ModalScript script;
    script.Then([&](QWidget* w) {
        QObject::connect(AsMessage(w), &TwTvMessage::HelpRequested,
                         [&](int context) { helpContext = context; });
        Later(w, [w] {
            AsMessage(w)->Button(mbHelp)->click();
            if (w->isVisible())
                w->close();
        });
    });
    script.Start();
    QCOMPARE(ShowMsgHeadline("Head", "Text", mkConfirmation, {mbYes, mbNo, mbHelp}, 17),
             int(mrCancel));
    QCOMPARE(helpContext, 17);
}

void TestTlMsgbx::passwordChecks_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("minLength");
    QTest::addColumn<QList<Attempt>>("attempts");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("result");

    QTest::newRow("check: case counts, trailing blanks do not")
        << int(mmPassword) << "geheim" << 0
        << QList<Attempt>{{"", "GEHEIM", "", "MsgWrongPassword1", "edPassword"},
                          {"", " geheim", "", "MsgWrongPassword1", "edPassword"},
                          {"", "geheim  ", "", "", ""}}
        << true << "";
    QTest::newRow("check: empty expected takes empty")
        << int(mmPassword) << "" << 0 << QList<Attempt>{{"", "", "", "", ""}} << true << "";
    QTest::newRow("new: too short, then accepted")
        << int(mmNewPassword) << "" << 4
        << QList<Attempt>{{"", "abc", "abc", "MsgToShort1", "edPassword"},
                          {"", "abcd", "abcd", "", ""}}
        << true << "abcd";
    QTest::newRow("new: confirmation before length")
        << int(mmNewPassword) << "" << 4
        << QList<Attempt>{{"", "abc", "abd", "MsgWrongConfirmation1", "edPassword2"},
                          {"", "abcd", "abce", "MsgWrongConfirmation1", "edPassword2"}}
        << false << "unchanged";
    QTest::newRow("new: no minimum takes empty")
        << int(mmNewPassword) << "" << 0 << QList<Attempt>{{"", "", "", "", ""}} << true << "";
    QTest::newRow("new: blanks are kept")
        << int(mmNewPassword) << "" << 4 << QList<Attempt>{{"", "ab  ", "ab  ", "", ""}} << true
        << "ab  ";
    QTest::newRow("change: wrong current first, then mismatch, then short")
        << int(mmChangePassword) << "alt1" << 4
        << QList<Attempt>{{"ALT1", "neu1", "neu2", "MsgWrongPassword3", "edOldPassword"},
                          {"alt1 ", "neu1", "neu2", "MsgWrongConfirmation1", "edPassword2"},
                          {"alt1", "neu", "neu", "MsgToShort1", "edPassword"},
                          {"alt1", "neu1", "neu1", "", ""}}
        << true << "neu1";
}

// Each refused attempt must show its warning on top of the prompt, then give the focus back
// to the named field with its text selected; the prompt stays open until OK passes or the
// user cancels.
void TestTlMsgbx::passwordChecks() {
    QFETCH(int, mode);
    QFETCH(QString, expected);
    QFETCH(int, minLength);
    QFETCH(QList<Attempt>, attempts);
    QFETCH(bool, accepted);
    QFETCH(QString, result);

    QStringList warnings;
    QStringList bodies;
    QStringList refocused;
    QString expectFocus;
    // Where the focus is when the prompt comes back after a warning, and whether all of that
    // field's text is selected. Noted from the event loop: the script may see the prompt again
    // while the warning's own loop is still ending, before the prompt has moved the focus.
    const auto noteFocus = [&](QWidget* prompt) {
        if (expectFocus.isEmpty())
            return;
        auto* field = qobject_cast<QLineEdit*>(prompt->focusWidget());
        refocused.append(field && field->selectedText() == field->text() ? field->objectName()
                                                                         : QString("?"));
        expectFocus.clear();
    };
    QStringList expectedFocus;
    ModalScript script;
    for (const Attempt& a : attempts) {
        script.Then([a, &noteFocus](QWidget* w) {
            Later(w, [&noteFocus, w] { noteFocus(w); });
            TypeLater(w, "edOldPassword", a.Old);
            TypeLater(w, "edPassword", a.New);
            TypeLater(w, "edPassword2", a.Confirm);
            ClickLater(w, "btOk");
        });
        if (a.WarningKey.isEmpty())
            continue;
        expectedFocus.append(a.WarningField);
        script.Then([&, field = a.WarningField](QWidget* w) {
            warnings.append(AsMessage(w)->txHeadline->text());
            bodies.append(AsMessage(w)->txMessage->text());
            QCOMPARE(AsMessage(w)->Kind(), mkWarning);
            QCOMPARE(AsMessage(w)->Buttons(), TMessageButtons{mbOK});
            expectFocus = field;
            ClickLater(w, "btOk");
        });
    }
    if (!accepted)
        script.Then([&](QWidget* w) {
            Later(w, [&noteFocus, w] { noteFocus(w); });
            ClickLater(w, "btCancel");
        });
    script.Start();

    TtvTranslator strings(nullptr, QStringLiteral("TwTvMessage"));
    strings.Loaded();
    QString newPassword = "unchanged";
    bool ok = false;
    switch (mode) {
    case mmPassword:
        ok = CheckPasswordDlg("Head", "Text", expected);
        newPassword = "";
        break;
    case mmNewPassword:
        ok = NewPasswordDlg("Head", "Text", newPassword, minLength);
        break;
    default:
        ok = ChangePasswordDlg("Head", "Text", expected, newPassword, minLength);
        break;
    }
    QVERIFY(!script.TimedOut());
    QVERIFY(script.Done());
    QCOMPARE(ok, accepted);
    QCOMPARE(newPassword, result);

    QStringList expectedWarnings;
    for (const Attempt& a : attempts)
        if (!a.WarningKey.isEmpty())
            expectedWarnings.append(strings.GetString(a.WarningKey));
    QCOMPARE(warnings, expectedWarnings);
    for (int i = 0; i < bodies.size(); ++i) {
        const QString key = attempts.at(i).WarningKey;
        const QString body =
            key == "MsgToShort1" ? FormatString(strings.GetString("MsgToShort2"), {minLength})
            : key == "MsgWrongConfirmation1" ? strings.GetString("MsgWrongConfirmation2")
                                             : strings.GetString("MsgWrongPassword2");
        QCOMPARE(bodies.at(i), body);
    }
    QCOMPARE(refocused, expectedFocus);
}

// An inactivity close rejects every open modal window, innermost first; the prompt must then
// answer Cancel even while its password warning is open.
void TestTlMsgbx::closingFromOutsideCancelsPromptAndWarning() {
    bool warningSeen = false;
    ModalScript script;
    script
        .Then([](QWidget* w) {
            TypeLater(w, "edPassword", "falsch");
            ClickLater(w, "btOk");
        })
        .Then([&](QWidget* w) {
            warningSeen = AsMessage(w)->Kind() == mkWarning;
            Later(w, [] {
                while (QWidget* modal = QApplication::activeModalWidget())
                    QMetaObject::invokeMethod(modal, "reject");
            });
        });
    script.Start();
    QVERIFY(!CheckPasswordDlg("Head", "Text", "richtig"));
    QVERIFY(warningSeen);
    QVERIFY(!script.TimedOut());
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
}

void TestTlMsgbx::passwordFields() {
    auto dialog = CreateMessageDlg("", "", mmChangePassword, mkMessage, {mbOK, mbCancel}, 0);
    for (QLineEdit* field : {dialog->edOldPassword, dialog->edPassword, dialog->edPassword2}) {
        QCOMPARE(field->echoMode(), QLineEdit::Password);
        QCOMPARE(field->maxLength(), 40);
        QTest::keyClicks(field, QString(45, 'x'));
        QCOMPARE(field->text(), QString(40, 'x'));
        // The key file holds single-byte text: a character it cannot hold is refused.
        field->clear();
        TypeText(field, QString::fromUtf8("a€Ωb"));
        QCOMPARE(field->text(), QString::fromUtf8("a€b"));
    }
    // The focus goes to the first field of the page.
    QCOMPARE(dialog->focusWidget(), dialog->edOldPassword);
}

void TestTlMsgbx::valuePrompts() {
    struct Case {
        const char* Name;
        bool Confirm;
        QString Typed;
        QString ValueAfter;
        bool CheckAfter;
    };
    const Case cases[] = {
        {"ok keeps blanks and takes empty", true, "  neu  ", "  neu  ", false},
        {"ok with empty text", true, "", "", false},
        {"cancel leaves the value", false, "anders", "start", true},
    };
    for (const Case& c : cases) {
        QString value = "start";
        QString shownLabel, shownValue;
        ModalScript script;
        script.Then([&](QWidget* w) {
            shownLabel = AsMessage(w)->txParameter->text();
            shownValue = AsMessage(w)->edParameter->text();
            TypeLater(w, "edParameter", c.Typed);
            ClickLater(w, c.Confirm ? "btOk" : "btCancel");
        });
        script.Start();
        QCOMPARE(InputValueDlg("Head", "Text", "&Name:", value), c.Confirm);
        QVERIFY2(!script.TimedOut(), c.Name);
        QCOMPARE(shownLabel, QString("&Name:"));
        QCOMPARE(shownValue, QString("start"));
        QCOMPARE(value, c.ValueAfter);

        bool state = true;
        QString caption;
        ModalScript checkScript;
        checkScript.Then([&](QWidget* w) {
            auto* box = AsMessage(w)->cbParameter;
            caption = box->text();
            QVERIFY(box->isChecked());
            QVERIFY(box->isVisible());
            QVERIFY(!AsMessage(w)->edParameter->isVisible());
            Later(w, [box] { QTest::keyClick(box, Qt::Key_Space); });
            ClickLater(w, c.Confirm ? "btOk" : "btCancel");
        });
        checkScript.Start();
        QCOMPARE(InputCheckDlg("Head", "Text", "&Delete", state), c.Confirm);
        QCOMPARE(caption, QString("&Delete"));
        QCOMPARE(state, c.CheckAfter);
    }
}

void TestTlMsgbx::choicePrompt() {
    const QStringList items = {"Giro", "Depot", "Karte"};
    struct Case {
        const char* Name;
        int Start;
        int Preselected;
        int Pick; // -1: keep
        const char* Button;
        bool Result;
        int IndexAfter;
    };
    const Case cases[] = {
        {"first preselected and confirmed", 0, 0, -1, "btOk", true, 0},
        {"another picked", 0, 0, 2, "btOk", true, 2},
        {"out of range starts empty", 7, -1, -1, "btOk", true, -1},
        {"cancel leaves the index", 1, 1, 2, "btCancel", false, 1},
    };
    for (const Case& c : cases) {
        int index = c.Start;
        int preselected = -2;
        ModalScript script;
        script.Then([&](QWidget* w) {
            auto* list = AsMessage(w)->cbParameterList;
            preselected = list->currentIndex();
            QCOMPARE(list->count(), 3);
            QVERIFY(!list->isEditable());
            if (c.Pick >= 0)
                Later(w, [list, &c] { list->setCurrentIndex(c.Pick); });
            ClickLater(w, c.Button);
        });
        script.Start();
        QCOMPARE(InputChoiceDlg("Head", "Text", "&Liste:", items, index), c.Result);
        QVERIFY2(!script.TimedOut(), c.Name);
        QCOMPARE(preselected, c.Preselected);
        QCOMPARE(index, c.IndexAfter);
    }
}

void TestTlMsgbx::numberModeTakesDigitsOnly() {
    auto dialog = CreateMessageDlg("", "", mmNumber, mkMessage, {mbOK, mbCancel}, 0);
    TypeText(dialog->edParameter, "a1 b2-3");
    QCOMPARE(dialog->edParameter->text(), QString("123"));
    QTest::keyClick(dialog->edParameter, Qt::Key_Backspace);
    QCOMPARE(dialog->edParameter->text(), QString("12"));
    dialog->SetMode(mmValue);
    QTest::keyClicks(dialog->edParameter, "x");
    QCOMPARE(dialog->edParameter->text(), QString("12x"));
}

void TestTlMsgbx::iconFollowsKindAndMode() {
    const std::tuple<TMessageKind, TMessageMode, bool> cases[] = {
        {mkWarning, mmMessage, true},     {mkError, mmMessage, true},
        {mkInformation, mmMessage, true}, {mkConfirmation, mmValue, true},
        {mkMessage, mmMessage, false},    {mkMessage, mmPassword, true},
        {mkMessage, mmChoice, true},
    };
    QImage padlock, question;
    for (const auto& [kind, mode, hasIcon] : cases) {
        auto dialog = CreateMessageDlg("", "", mode, kind, {mbOK}, 0);
        const QPixmap pixmap = dialog->pbIcon->pixmap();
        QCOMPARE(!pixmap.isNull(), hasIcon);
        if (kind == mkMessage && mode == mmPassword)
            padlock = pixmap.toImage();
        if (kind == mkConfirmation)
            question = pixmap.toImage();
        if (kind == mkMessage && mode == mmChoice)
            QCOMPARE(pixmap.toImage(), question);
    }
    QVERIFY(padlock != question);
}

void TestTlMsgbx::pullIntoWorkArea_data() {
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("margin");
    QTest::addColumn<QPoint>("topLeft");
    // Work area (0,30) 1280 x 994.
    QTest::newRow("inside stays") << QRect(100, 100, 400, 250) << 0 << QPoint(100, 100);
    QTest::newRow("right edge") << QRect(1000, 100, 400, 250) << 0 << QPoint(880, 100);
    QTest::newRow("bottom edge") << QRect(100, 900, 400, 250) << 0 << QPoint(100, 774);
    QTest::newRow("corner with margin") << QRect(1200, 1000, 400, 250) << 50 << QPoint(830, 724);
    QTest::newRow("exactly at the margin") << QRect(830, 724, 400, 250) << 50 << QPoint(830, 724);
    QTest::newRow("above and left of the area") << QRect(-20, 0, 400, 250) << 0 << QPoint(0, 30);
    QTest::newRow("larger than the area") << QRect(0, 30, 2000, 250) << 0 << QPoint(0, 30);
}

void TestTlMsgbx::pullIntoWorkArea() {
    QFETCH(QRect, rect);
    QFETCH(int, margin);
    QFETCH(QPoint, topLeft);
    const QRect area(0, 30, 1280, 994);
    const QRect placed = PullIntoWorkArea(rect, area, margin);
    QCOMPARE(placed.topLeft(), topLeft);
    QCOMPARE(placed.size(), rect.size());
}

void TestTlMsgbx::placement() {
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();

    // Near the right edge: the right edge meets the work area's edge.
    auto atRight = CreateMessageDlg("", "", mmMessage, mkWarning, {mbOK}, 0, area.right() - 20,
                                    area.top() + 10);
    QCOMPARE(atRight->geometry().right(), area.right());
    QCOMPARE(atRight->y(), area.top() + 10);
    auto atBottom =
        CreateMessageDlg("", "", mmMessage, mkWarning, {mbOK}, 0, area.left() + 5, area.bottom());
    QCOMPARE(atBottom->geometry().bottom(), area.bottom());
    QCOMPARE(atBottom->x(), area.left() + 5);

    // Without a main window: centred on the screen.
    auto centred = CreateMessageDlg("", "", mmMessage, mkWarning, {mbOK}, 0);
    QVERIFY((centred->geometry().center() - area.center()).manhattanLength() <= 2);

    // With one: centred over it.
    QMainWindow main;
    main.setGeometry(area.left() + 10, area.top() + 10, 500, 400);
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    auto overMain = CreateMessageDlg("", "", mmMessage, mkWarning, {mbOK}, 0);
    QVERIFY(
        (overMain->frameGeometry().center() - main.frameGeometry().center()).manhattanLength() <=
        2);

    // A dialog with an owner: 50 pixels right of and below its corner, and 50 pixels from the
    // right and bottom edges.
    QWidget dialog;
    dialog.resize(300, 200);
    PlaceAtOwner(&dialog, &main);
    QCOMPARE(dialog.pos(), main.frameGeometry().topLeft() + QPoint(50, 50));
    main.move(area.right() - 100, area.bottom() - 100);
    PlaceAtOwner(&dialog, &main);
    QCOMPARE(dialog.pos(), QPoint(area.right() + 1 - 50 - 300, area.bottom() + 1 - 50 - 200));
}

void TestTlMsgbx::liveDialogIsRetexted() {
    auto dialog = CreateMessageDlg("", "", mmNewPassword, mkMessage, {mbOK, mbCancel}, 0);
    QCOMPARE(dialog->Translator->UnresolvedRows(), QStringList());
    QCOMPARE(dialog->txPassword2->text(), QString::fromUtf8("&Bestätigung:"));
    TranslatorList.SwitchLanguage(LanguageEnglish);
    QCOMPARE(dialog->txPassword2->text(), QString("&Confirm password:"));
    QCOMPARE(dialog->Translator->GetString("BtnCancel"), QString("Cancel"));
}

// Not a check: with TL_SHOTS_DIR set, under a real X server, every kind of dialog is shown in
// both languages and photographed with ImageMagick's import, to look at the layout.
void TestTlMsgbx::screenshots() {
    const QString dir = qEnvironmentVariable("TL_SHOTS_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("set TL_SHOTS_DIR and run under X to take screenshots");
    TtvTranslator main(nullptr, QStringLiteral("TwMain"));
    const auto shoot = [&](const QString& name) {
        return [&, name](QWidget* w) {
            Later(w, [&, w, name] {
                QTest::qWait(400);
                const QRect g = w->frameGeometry().adjusted(-4, -4, 4, 4);
                QProcess::execute(
                    "import",
                    {"-window", "root", "-crop",
                     QString("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y()),
                     dir + "/" + name + ".png"});
                w->close();
            });
        };
    };
    for (int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        const QString l = language == LanguageGerman ? "de" : "en";
        const auto S = [&](const char* key) { return main.GetString(key); };
        ModalScript script;
        script.Then(shoot("msg_warning_" + l))
            .Then(shoot("msg_confirm_" + l))
            .Then(shoot("msg_error_" + l))
            .Then(shoot("msg_allbuttons_" + l))
            .Then(shoot("pw_check_" + l))
            .Then(shoot("pw_new_" + l))
            .Then([&](QWidget* w) {
                TypeLater(w, "edOldPassword", "alt");
                TypeLater(w, "edPassword", "neu1");
                TypeLater(w, "edPassword2", "neu2");
                ClickLater(w, "btOk");
            })
            .Then([&](QWidget* w) {
                QTest::qWait(300);
                // The warning over the prompt: photograph both together.
                QWidget* prompt = w->windowHandle()->transientParent()
                                      ? QWidget::find(w->windowHandle()->transientParent()->winId())
                                      : nullptr;
                const QRect g = (prompt ? prompt->frameGeometry().united(w->frameGeometry())
                                        : w->frameGeometry())
                                    .adjusted(-4, -4, 4, 4);
                QProcess::execute(
                    "import",
                    {"-window", "root", "-crop",
                     QString("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y()),
                     dir + "/pw_change_warning_" + l + ".png"});
                ClickLater(w, "btOk");
            })
            .Then(shoot("pw_change_" + l))
            .Then(shoot("value_" + l))
            .Then(shoot("check_" + l))
            .Then(shoot("choice_" + l));
        script.Start(60000);
        ShowMsg(FormatString(S("MsgFileNotFound2"), {"/home/anna/Dokumente/passwoerter.tvl"}),
                mkWarning, {mbOK});
        ShowMsgHeadline(S("MsgSaveChanges1"), S("MsgSaveChanges2"), mkConfirmation,
                        {mbYes, mbNo, mbCancel});
        ShowMsgHeadline(S("MsgException"),
                        "EFOpenError\n\nCannot open file \"/media/share/keys.tvl\". "
                        "Permission denied.",
                        mkError, {mbOK});
        ShowMsgHeadline(S("MsgROLock1"), S("MsgROLock2"), mkInformation,
                        TMessageButtons::FromBits(0x7FF));
        CheckPasswordDlg(S("MsgInputPassword1"), S("MsgInputPassword2"), "x");
        QString pw;
        NewPasswordDlg(S("MsgCreatePassword1"), S("MsgCreatePassword2"), pw, 4);
        ChangePasswordDlg(S("MsgChangePassword1"), S("MsgChangePassword2"), "alt", pw, 4);
        QString value = S("CatEmpty");
        InputValueDlg(S("MsgNewCategory1"), S("MsgNewCategory2"), S("MsgNewCategory3"), value);
        bool state = false;
        InputCheckDlg(FormatString(S("MsgDeleteCat1"), {"Banken"}), S("MsgDeleteCat2"),
                      S("MsgDeleteCat3"), state);
        int index = 0;
        InputChoiceDlg(S("MsgNextTan1"), S("MsgNextTan2"), S("MsgNextTan3"),
                       {"Girokonto Sparkasse", "Depot"}, index);
        QVERIFY(!script.TimedOut());
    }
}

QTEST_MAIN(TestTlMsgbx)
#include "test_tl_msgbx.moc"
