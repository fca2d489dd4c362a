// The three TAN dialogs driven as the TAN view runs them: new TAN list, TAN properties (new,
// edit, next TAN) and the TAN block entry.
#include "dialog_controls.h"
#include "modal_script.h"
#include "tl_ctrls.h"
#include "tl_ini.h"
#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_class.h"
#include "ts_nlist.h"
#include "ts_tan.h"
#include "ts_tlst.h"
#include "type_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QToolTip>

namespace {

QString Text(QWidget* w, const char* name) {
    return Child<QLineEdit>(w, name)->text();
}

// Types into whichever control of the dialog has the focus, key by key, so that a test sees
// where each digit goes.
void TypeIntoFocus(QWidget* dialog, const QString& text) {
    for (const QChar c : text)
        TypeText(dialog->focusWidget(), QString(c));
}

QStringList ListEntries(QWidget* w) {
    auto* list = Child<QListWidget>(w, "lbTans");
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

double Today() {
    const QDate today = QDate::currentDate();
    return DateValueOf(today.year(), today.month(), today.day());
}

TtvRegionalSettings PointSettings() {
    return TtvRegionalSettings::FromLocale(QLocale(QLocale::English, QLocale::UnitedStates));
}

// A document with a TAN list of 6-digit TANs and 3-digit BENs: an unused TAN as the block
// entry leaves it, and a used one with all its fields.
struct TFixture {
    ts::TSecretList Document;
    ts::TTanList* List = nullptr;
    QTemporaryDir Folder;
    TIniFile Settings{Folder.filePath(QStringLiteral("user.ini"))};
    QStringList Copied;
    TCopySecret Copy = [this](const QString& secret) { Copied << secret; };

    explicit TFixture(int tanLength = 6, int benLength = 3) {
        Document.SetMasterPassword("master");
        auto list = std::make_unique<ts::TTanList>(Document);
        list->SetTanLength(tanLength);
        list->SetBenLength(benLength);
        list->SetName("Girokonto");
        List = &Document.TanLists().Items(Document.TanLists().Add(std::move(list)));
        List->AppendTan("111111", "111", false);
        ts::TTan& used = List->Tans(List->AppendTan("222222", "222", true));
        used.SetDate(45000);
        used.SetAmount(19.99);
        used.SetCurrency("USD");
        used.SetDescription("Miete M\xe4rz");
        Document.SetModified(false);
    }

    ts::TTan& Unused() { return List->Tans(0); }
    ts::TTan& Used() { return List->Tans(1); }
};

} // namespace

class TestTanDialogs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { SetRegionalSettings(TtvRegionalSettings()); }
    void cleanup() {
        TranslatorList.SwitchLanguage(LanguageGerman);
        SetRegionalSettings(TtvRegionalSettings());
    }

    void newListBenLengthFollowsTheKind();
    void newListAnswers_data();
    void newListAnswers();
    void newListRefusesLengthsOutsideTheRange_data();
    void newListRefusesLengthsOutsideTheRange();

    void newTanOpensEmptyWithUsedCleared();
    void usedStateEnablesTheUsageFields();
    void tanAndBenTakeDigitsOnly();
    void currencyTakesCapitals();
    void defaultCurrency_data();
    void defaultCurrency();
    void amountUnderCommaAndPoint_data();
    void amountUnderCommaAndPoint();
    void okWithoutChangeWritesNothing_data();
    void okWithoutChangeWritesNothing();
    void changesAreWrittenOnOk_data();
    void changesAreWrittenOnOk();
    void textsStoreTheEncodingEdges_data();
    void textsStoreTheEncodingEdges();
    void cancelLeavesListAndTanAlone();
    void nextTanOpensUsedToday();
    void clipboardButtonsHandTheNumberOver();
    void amountBeyondWhatATanHoldsIsRefused();
    void fullListTakesNoNewTan();

    void blockWithBens();
    void blockWithoutBens();
    void benWaitsForAWholeTan();
    void blockRefusesLettersAndUndoAddsNothing();
    void cancelledBlockAddsNothing();
    void blockStopsAtWhatAListHolds();

    void placedBesideTheOwner();
    void textsInBothLanguages();
    void screenshots();
};

// ---- New TAN list ---------------------------------------------------------------------------

void TestTanDialogs::newListBenLengthFollowsTheKind() {
    TwNewTANList dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btCancel");
            QVERIFY(Child<QRadioButton>(w, "rbNurTAN")->isChecked());
            QCOMPARE(Child<QSpinBox>(w, "edTANLen")->value(), 6);
            QCOMPARE(Child<QSpinBox>(w, "edBENLen")->value(), 3);
            QCOMPARE(Text(w, "edListName"), QStringLiteral("neue Liste"));
            QVERIFY(!Child<QSpinBox>(w, "edBENLen")->isEnabled());
            QVERIFY(!Child<QLabel>(w, "txBENLen")->isEnabled());
            Child<QRadioButton>(w, "rbTANundBEN")->click();
            QVERIFY(Child<QSpinBox>(w, "edBENLen")->isEnabled());
            QVERIFY(Child<QLabel>(w, "txBENLen")->isEnabled());
            Child<QRadioButton>(w, "rbNurTAN")->click();
            QVERIFY(!Child<QSpinBox>(w, "edBENLen")->isEnabled());
        });
    });
    script.Start();
    QVERIFY(!dialog.Execute());
    QVERIFY(!script.TimedOut());
}

void TestTanDialogs::newListAnswers_data() {
    QTest::addColumn<bool>("withBens");
    QTest::addColumn<QString>("tanLength"); // typed over the spin edit's text
    QTest::addColumn<QString>("benLength");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expectedTan");
    QTest::addColumn<int>("expectedBen");
    QTest::addColumn<QByteArray>("expectedName");
    QTest::newRow("TANs only: the BEN length is not taken")
        << false << "8"
        << "4"
        << "Sparkasse" << 8 << 0 << QByteArray("Sparkasse");
    QTest::newRow("TANs and BENs") << true << "5"
                                   << "2"
                                   << "Gesch\u00e4ft \u20ac" << 5 << 2
                                   << QByteArray("Gesch\xe4"
                                                 "ft \x80");
    QTest::newRow("the longest lengths") << true << "10"
                                         << "10"
                                         << "x" << 10 << 10 << QByteArray("x");
}

void TestTanDialogs::newListAnswers() {
    QFETCH(bool, withBens);
    QFETCH(QString, tanLength);
    QFETCH(QString, benLength);
    QFETCH(QString, name);
    QFETCH(int, expectedTan);
    QFETCH(int, expectedBen);
    QFETCH(QByteArray, expectedName);
    TwNewTANList dialog;
    ModalScript script;
    script.Then([&](QWidget* w) {
        Later(w, [&, w] {
            const TPressAtEnd press(w, "btOk");
            Child<QRadioButton>(w, withBens ? "rbTANundBEN" : "rbNurTAN")->click();
            for (const auto& [field, text] :
                 {std::pair{"edTANLen", tanLength}, std::pair{"edBENLen", benLength}}) {
                auto* edit = Child<QSpinBox>(w, field);
                edit->setFocus();
                edit->selectAll();
                TypeText(edit, text);
            }
            auto* edName = Child<QLineEdit>(w, "edListName");
            edName->selectAll();
            TypeText(edName, name);
        });
    });
    script.Start();
    QVERIFY(dialog.Execute());
    QCOMPARE(dialog.WithBens(), withBens);
    QCOMPARE(dialog.TanLength(), expectedTan);
    QCOMPARE(dialog.BenLength(), expectedBen);

    ts::TSecretList document;
    document.SetMasterPassword("master");
    document.SetModified(false);
    const std::unique_ptr<ts::TTanList> list = dialog.CreateTanList(document);
    QCOMPARE(list->TanLength(), expectedTan);
    QCOMPARE(list->BenLength(), expectedBen);
    QCOMPARE(QByteArray::fromStdString(list->Name()), expectedName);
    QCOMPARE(list->Count(), 0);
    QVERIFY(!document.Modified());
}

void TestTanDialogs::newListRefusesLengthsOutsideTheRange_data() {
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QString>("typed"); // over the field's text; empty: the field emptied
    QTest::newRow("TAN length 0") << QByteArray("edTANLen") << "0";
    QTest::newRow("TAN length 11") << QByteArray("edTANLen") << "11";
    QTest::newRow("TAN length emptied") << QByteArray("edTANLen") << "";
    QTest::newRow("BEN length 12") << QByteArray("edBENLen") << "12";
}

void TestTanDialogs::newListRefusesLengthsOutsideTheRange() {
    QFETCH(QByteArray, field);
    QFETCH(QString, typed);
    TwNewTANList dialog;
    QString headline;
    QString shownAfter;
    bool focusedAfter = false;
    ModalScript script;
    script
        .Then([&](QWidget* w) {
            Later(w, [&, w] {
                Child<QRadioButton>(w, "rbTANundBEN")->click();
                auto* edit = Child<QSpinBox>(w, field.constData());
                edit->setFocus();
                edit->selectAll();
                if (typed.isEmpty())
                    QTest::keyClick(edit, Qt::Key_Backspace);
                TypeText(edit, typed);
                // A click on OK takes the focus from the field first, as a user's does.
                QTest::mouseClick(Child<QPushButton>(w, "btOk"), Qt::LeftButton);
            });
        })
        .Then(NoteHeadline(headline, "btOk"))
        .Then([&](QWidget* w) {
            Later(w, [&, w] {
                auto* edit = Child<QSpinBox>(w, field.constData());
                shownAfter = edit->text();
                focusedAfter = w->focusWidget() == edit || edit->isAncestorOf(w->focusWidget());
                ClickLater(w, QStringLiteral("btCancel"));
            });
        });
    script.Start();
    QVERIFY(!dialog.Execute());
    QVERIFY(!script.TimedOut());
    QCOMPARE(headline, QStringLiteral("Ung\u00fcltige L\u00e4nge"));
    // What the user typed stays in view to be corrected.
    QCOMPARE(shownAfter, typed.isEmpty() ? QStringLiteral("0") : typed);
    QVERIFY(focusedAfter);
}

// ---- TAN properties -------------------------------------------------------------------------

void TestTanDialogs::newTanOpensEmptyWithUsedCleared() {
    TFixture f;
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btOk");
            QCOMPARE(Child<QLabel>(w, "txHeadline")->text(),
                     QStringLiteral("Geben Sie die Daten der neuen TAN ein."));
            QVERIFY(Text(w, "edTan").isEmpty());
            QVERIFY(Text(w, "edBen").isEmpty());
            QVERIFY(!Child<QCheckBox>(w, "cbUsed")->isChecked());
            QVERIFY(Text(w, "edDate").isEmpty());
            QVERIFY(Text(w, "edAmount").isEmpty());
            QVERIFY(Text(w, "edDescription").isEmpty());
            QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("edTan"));
            QCOMPARE(Child<QLineEdit>(w, "edTan")->maxLength(), 6);
            QCOMPARE(Child<QLineEdit>(w, "edBen")->maxLength(), 3);
            TypeText(Child<QLineEdit>(w, "edTan"), QStringLiteral("333333"));
            TypeText(Child<QLineEdit>(w, "edBen"), QStringLiteral("333"));
        });
    });
    script.Start();
    QVERIFY(dialog.NewTan(*f.List));
    QVERIFY(!script.TimedOut());
    QCOMPARE(f.List->Count(), 3);
    QVERIFY(f.Document.Modified());
    const ts::TTan& tan = f.List->Tans(2);
    QCOMPARE(tan.Tan(), std::string("333333"));
    QCOMPARE(tan.Ben(), std::string("333"));
    QVERIFY(!tan.Used());
    QCOMPARE(tan.Date(), 0.0);
    QCOMPARE(tan.Amount(), 0.0);
    QCOMPARE(tan.Currency(), std::string("\x80"));
    QVERIFY(tan.Description().empty());
}

// While used is clear the usage fields are greyed out and TAN and BEN can be typed; ticking it
// turns that round. Only a TAN that was not used before gets today's date from the tick.
void TestTanDialogs::usedStateEnablesTheUsageFields() {
    TFixture f;
    const auto usageEnabled = [](QWidget* w, bool enabled) {
        for (const char* name : {"txDate", "edDate", "txAmount", "edAmount", "cbCurrency",
                                 "txDescription", "edDescription"})
            QVERIFY2(Child<QWidget>(w, name)->isEnabled() == enabled, name);
        for (const char* name : {"edTan", "edBen"})
            QVERIFY2(Child<QLineEdit>(w, name)->isReadOnly() == enabled, name);
    };
    struct TCase {
        const char* Name;
        int Tan;
        bool UsedAtStart;
        double DateAfterRetick;
    };
    for (const TCase& c : {TCase{"unused", 0, false, Today()}, TCase{"used", 1, true, 45000}}) {
        TwTanProperties dialog(f.Settings, f.Copy);
        ModalScript script;
        script.Then([&](QWidget* w) {
            Later(w, [&, w] {
                const TPressAtEnd press(w, "btCancel");
                QCOMPARE(Child<QLabel>(w, "txHeadline")->text(),
                         QStringLiteral("Bearbeiten Sie die Daten der TAN."));
                QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("cbUsed"));
                auto* used = Child<QCheckBox>(w, "cbUsed");
                QCOMPARE(used->isChecked(), c.UsedAtStart);
                usageEnabled(w, c.UsedAtStart);
                used->click();
                usageEnabled(w, !c.UsedAtStart);
                // Ticked again: a stored used date stays; an unused TAN is used from today.
                if (c.UsedAtStart)
                    used->click();
                usageEnabled(w, true);
                QCOMPARE(Child<TtvEdit>(w, "edDate")->DateValue(), c.DateAfterRetick);
            });
        });
        script.Start();
        QVERIFY2(!dialog.EditTan(f.List->Tans(c.Tan), false), c.Name);
        QVERIFY(!script.TimedOut());
    }
    QVERIFY(!f.Document.Modified());

    // A list without BENs: no BEN to type or copy.
    TFixture noBens(8, 0);
    TwTanProperties dialog(noBens.Settings, noBens.Copy);
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btCancel");
            for (const char* name : {"txBen", "edBen", "btBenClipboard"})
                QVERIFY2(!Child<QWidget>(w, name)->isEnabled(), name);
            QVERIFY(Child<QWidget>(w, "btTanClipboard")->isEnabled());
            QCOMPARE(Child<QLineEdit>(w, "edTan")->maxLength(), 8);
        });
    });
    script.Start();
    QVERIFY(!dialog.NewTan(*noBens.List));
}

void TestTanDialogs::tanAndBenTakeDigitsOnly() {
    TFixture f;
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btCancel");
            for (const auto& [name, typed, kept] : {std::tuple{"edTan", "12a3-4 5x678", "123456"},
                                                    std::tuple{"edBen", "9.z87", "987"}}) {
                auto* edit = Child<QLineEdit>(w, name);
                TypeText(edit, QString::fromLatin1(typed));
                QCOMPARE(edit->text(), QString::fromLatin1(kept));
                QTest::keyClick(edit, Qt::Key_Backspace);
                QCOMPARE(edit->text(), QString::fromLatin1(kept).chopped(1));
            }
        });
    });
    script.Start();
    QVERIFY(!dialog.NewTan(*f.List));
    QCOMPARE(f.List->Count(), 2);
}

// Typed as a user types: the keys go to the focused combo box, not to its line edit.
void TestTanDialogs::currencyTakesCapitals() {
    TFixture f;
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    QString typed;
    script.Then([&typed](QWidget* w) {
        Later(w, [&typed, w] {
            const TPressAtEnd press(w, "btOk");
            Child<QCheckBox>(w, "cbUsed")->click();
            auto* box = Child<QComboBox>(w, "cbCurrency");
            box->setFocus();
            QCOMPARE(w->focusWidget(), box);
            box->lineEdit()->selectAll();
            TypeIntoFocus(w, QStringLiteral("chfx"));
            typed = box->currentText();
            box->lineEdit()->selectAll();
            TypeIntoFocus(w, QStringLiteral("\u00e4b\u20ac"));
        });
    });
    script.Start();
    QVERIFY(dialog.NewTan(*f.List));
    QCOMPARE(typed, QStringLiteral("CHF"));
    QCOMPARE(f.List->Tans(2).Currency(), std::string("\xe4"
                                                     "B\x80"));
}

void TestTanDialogs::defaultCurrency_data() {
    QTest::addColumn<bool>("pointLocale");
    QTest::addColumn<QString>("setting"); // null: no value in the settings file
    QTest::addColumn<QString>("expected");
    QTest::newRow("comma locale, no setting") << false << QString() << QStringLiteral("\u20ac");
    QTest::newRow("point locale, no setting") << true << QString() << QStringLiteral("$");
    QTest::newRow("point locale, setting")
        << true << QStringLiteral("CHF") << QStringLiteral("CHF");
    QTest::newRow("comma locale, empty setting") << false << QStringLiteral("") << QString();
}

// A new TAN and a stored TAN without a currency start with the default currency.
void TestTanDialogs::defaultCurrency() {
    QFETCH(bool, pointLocale);
    QFETCH(QString, setting);
    QFETCH(QString, expected);
    if (pointLocale)
        SetRegionalSettings(PointSettings());
    TFixture f;
    if (!setting.isNull())
        f.Settings.WriteString(QStringLiteral("Options"), QStringLiteral("CurrencySymbol"),
                               setting);
    QCOMPARE(DefaultCurrency(f.Settings), expected);
    for (bool newTan : {true, false}) {
        TwTanProperties dialog(f.Settings, f.Copy);
        ModalScript script;
        QString shown;
        script.Then([&shown](QWidget* w) {
            shown = Child<QComboBox>(w, "cbCurrency")->currentText();
            ClickLater(w, "btCancel");
        });
        script.Start();
        QVERIFY(!(newTan ? dialog.NewTan(*f.List) : dialog.EditTan(f.Unused(), false)));
        QCOMPARE(shown, expected);
    }
}

void TestTanDialogs::amountUnderCommaAndPoint_data() {
    QTest::addColumn<bool>("pointLocale");
    QTest::addColumn<QString>("shown"); // the stored 19.99
    QTest::addColumn<QString>("typed");
    QTest::addColumn<double>("stored");
    QTest::newRow("comma") << false << QStringLiteral("19,99") << QStringLiteral("1234,5")
                           << 1234.5;
    QTest::newRow("point") << true << QStringLiteral("19.99") << QStringLiteral("1234.5") << 1234.5;
    // Either key types the separator of the regional settings.
    QTest::newRow("point key under comma")
        << false << QStringLiteral("19,99") << QStringLiteral("7.25") << 7.25;
}

void TestTanDialogs::amountUnderCommaAndPoint() {
    QFETCH(bool, pointLocale);
    QFETCH(QString, shown);
    QFETCH(QString, typed);
    QFETCH(double, stored);
    if (pointLocale)
        SetRegionalSettings(PointSettings());
    TFixture f;
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    QString before;
    script.Then([&](QWidget* w) {
        Later(w, [&, w] {
            const TPressAtEnd press(w, "btOk");
            auto* amount = Child<QLineEdit>(w, "edAmount");
            before = amount->text();
            amount->selectAll();
            TypeText(amount, typed);
        });
    });
    script.Start();
    QVERIFY(dialog.EditTan(f.Used(), false));
    QCOMPARE(before, shown);
    QCOMPARE(f.Used().Amount(), stored);
    QVERIFY(f.Document.Modified());
}

// Stored forms that the dialog shows differently (an empty currency shown as the default, an
// amount with fewer decimals) must survive an OK without changes.
void TestTanDialogs::okWithoutChangeWritesNothing_data() {
    QTest::addColumn<int>("tan");
    QTest::addColumn<double>("amount");
    QTest::newRow("unused TAN as the block entry leaves it") << 0 << 0.0;
    QTest::newRow("used TAN with every field") << 1 << 19.99;
    QTest::newRow("used TAN, whole amount") << 1 << 12.0;
}

void TestTanDialogs::okWithoutChangeWritesNothing() {
    QFETCH(int, tan);
    QFETCH(double, amount);
    TFixture f;
    f.List->Tans(tan).SetAmount(amount);
    int changes = 0;
    f.Document.OnChange = [&changes](ts::TSecretList&) { ++changes; };
    ts::TDocumentObserver observer;
    int tanEdits = 0;
    observer.TanChanged = [&tanEdits](int) { ++tanEdits; };
    const ts::TObserverToken token = f.Document.Subscribe(observer);
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    script.Then([](QWidget* w) { ClickLater(w, "btOk"); });
    script.Start();
    QVERIFY(dialog.EditTan(f.List->Tans(tan), false));
    QCOMPARE(changes, 0);
    QCOMPARE(tanEdits, 0);
    QVERIFY(!f.Document.Modified());
    QVERIFY(f.Unused().Currency().empty());
    QCOMPARE(f.Used().Currency(), std::string("USD"));
}

// Each field differing from the stored TAN alone is a change: it is written and marks the
// document changed.
void TestTanDialogs::changesAreWrittenOnOk_data() {
    QTest::addColumn<QString>("field"); // the control whose text is replaced
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("tan");
    QTest::addColumn<double>("amount");
    QTest::addColumn<QByteArray>("currency");
    QTest::addColumn<QByteArray>("description");
    QTest::newRow("TAN") << "edTan"
                         << "999999" << QByteArray("999999") << 19.99 << QByteArray("USD")
                         << QByteArray("Miete M\xe4rz");
    QTest::newRow("amount alone") << "edAmount"
                                  << "20" << QByteArray("222222") << 20.0 << QByteArray("USD")
                                  << QByteArray("Miete M\xe4rz");
    QTest::newRow("currency alone") << "cbCurrency"
                                    << "EUR" << QByteArray("222222") << 19.99 << QByteArray("EUR")
                                    << QByteArray("Miete M\xe4rz");
    QTest::newRow("purpose alone")
        << "edDescription"
        << "Strom" << QByteArray("222222") << 19.99 << QByteArray("USD") << QByteArray("Strom");
}

void TestTanDialogs::changesAreWrittenOnOk() {
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QByteArray, tan);
    QFETCH(double, amount);
    QFETCH(QByteArray, currency);
    QFETCH(QByteArray, description);
    TFixture f;
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    script.Then([&](QWidget* w) {
        Later(w, [&, w] {
            const TPressAtEnd press(w, "btOk");
            // The TAN of a used TAN is typed only while used is cleared.
            const bool number = field == u"edTan";
            if (number)
                Child<QCheckBox>(w, "cbUsed")->click();
            auto* control = Child<QWidget>(w, qPrintable(field));
            control->setFocus();
            auto* edit = qobject_cast<QLineEdit*>(control);
            (edit ? edit : qobject_cast<QComboBox*>(control)->lineEdit())->selectAll();
            TypeIntoFocus(w, typed);
            if (number)
                Child<QCheckBox>(w, "cbUsed")->click();
        });
    });
    script.Start();
    QVERIFY(dialog.EditTan(f.Used(), false));
    QVERIFY(!script.TimedOut());
    QVERIFY(f.Document.Modified());
    const ts::TTan& stored = f.Used();
    QCOMPARE(QByteArray::fromStdString(stored.Tan()), tan);
    QCOMPARE(stored.Ben(), std::string("222"));
    QVERIFY(stored.Used());
    QCOMPARE(stored.Date(), 45000.0);
    QCOMPARE(stored.Amount(), amount);
    QCOMPARE(QByteArray::fromStdString(stored.Currency()), currency);
    QCOMPARE(QByteArray::fromStdString(stored.Description()), description);
}

// The free texts of the TAN dialogs (a new list's name, a TAN's description), typed into (or,
// for the control characters of the five undefined bytes, pasted), then OK: the list and the
// TAN hold the character's Windows-1252 byte, or the field refused it.
void TestTanDialogs::textsStoreTheEncodingEdges_data() {
    AddEncodingEdgeRows();
}

void TestTanDialogs::textsStoreTheEncodingEdges() {
    QFETCH(QString, character);
    QFETCH(QByteArray, stored);
    const std::string expected = "x" + stored.toStdString();

    TwNewTANList newList;
    ModalScript listScript;
    listScript.Then([&](QWidget* w) {
        Later(w, [&, w] {
            const TPressAtEnd press(w, "btOk");
            EnterAfterX(Child<QLineEdit>(w, "edListName"), character);
        });
    });
    listScript.Start();
    QVERIFY(newList.Execute());
    QVERIFY(!listScript.TimedOut());
    ts::TSecretList document;
    document.SetMasterPassword("master");
    QCOMPARE(newList.CreateTanList(document)->Name(), expected);

    TFixture f;
    TwTanProperties tanDialog(f.Settings, f.Copy);
    ModalScript tanScript;
    tanScript.Then([&](QWidget* w) {
        Later(w, [&, w] {
            const TPressAtEnd press(w, "btOk");
            EnterAfterX(Child<QLineEdit>(w, "edDescription"), character);
        });
    });
    tanScript.Start();
    QVERIFY(tanDialog.EditTan(f.Used(), false));
    QVERIFY(!tanScript.TimedOut());
    QCOMPARE(f.Used().Description(), expected);
}

void TestTanDialogs::cancelLeavesListAndTanAlone() {
    TFixture f;
    for (bool newTan : {true, false}) {
        TwTanProperties dialog(f.Settings, f.Copy);
        ModalScript script;
        script.Then([](QWidget* w) {
            Later(w, [w] {
                const TPressAtEnd press(w, "btCancel");
                auto* tan = Child<QLineEdit>(w, "edTan");
                tan->selectAll();
                TypeText(tan, QStringLiteral("555555"));
                Child<QCheckBox>(w, "cbUsed")->click();
            });
        });
        script.Start();
        QVERIFY(!(newTan ? dialog.NewTan(*f.List) : dialog.EditTan(f.Unused(), false)));
    }
    QCOMPARE(f.List->Count(), 2);
    QCOMPARE(f.Unused().Tan(), std::string("111111"));
    QVERIFY(!f.Unused().Used());
    QVERIFY(!f.Document.Modified());
}

// The next TAN opens used today with the cursor in the amount, and OK stores it used even when
// nothing was typed.
void TestTanDialogs::nextTanOpensUsedToday() {
    TFixture f;
    const int next = f.List->NextFreeTan();
    QCOMPARE(next, 0);
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btOk");
            QCOMPARE(Child<QLabel>(w, "txHeadline")->text(),
                     QStringLiteral("Bearbeiten Sie die Daten der TAN."));
            QVERIFY(Child<QCheckBox>(w, "cbUsed")->isChecked());
            QCOMPARE(Child<TtvEdit>(w, "edDate")->DateValue(), Today());
            QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("edAmount"));
            QCOMPARE(Text(w, "edTan"), QStringLiteral("111111"));
            QCOMPARE(Text(w, "edBen"), QStringLiteral("111"));
            QVERIFY(Child<QLineEdit>(w, "edTan")->isReadOnly());
            QVERIFY(Child<QWidget>(w, "edAmount")->isEnabled());
        });
    });
    script.Start();
    QVERIFY(dialog.EditTan(f.List->Tans(next), true));
    QVERIFY(f.Document.Modified());
    const ts::TTan& tan = f.List->Tans(next);
    QVERIFY(tan.Used());
    QCOMPARE(tan.Date(), Today());
    QCOMPARE(tan.Amount(), 0.0);
    QCOMPARE(tan.Currency(), std::string("\x80"));
    QCOMPARE(tan.Tan(), std::string("111111"));
    QCOMPARE(f.List->NextFreeTan(), -1);
}

void TestTanDialogs::clipboardButtonsHandTheNumberOver() {
    TFixture f;
    {
        TwTanProperties dialog(f.Settings, f.Copy);
        ModalScript script;
        QString tanAfterCopy;
        script.Then([&tanAfterCopy](QWidget* w) {
            Later(w, [&tanAfterCopy, w] {
                const TPressAtEnd press(w, "btCancel");
                Child<QPushButton>(w, "btTanClipboard")->click();
                Child<QPushButton>(w, "btBenClipboard")->click();
                tanAfterCopy = Text(w, "edTan");
            });
        });
        script.Start();
        QVERIFY(!dialog.EditTan(f.Used(), false));
        QCOMPARE(f.Copied, QStringList({"222222", "222"}));
        QCOMPARE(tanAfterCopy, QStringLiteral("222222"));
    }
    // Without a way to copy secrets, nothing goes to the clipboard by another way.
    TwTanProperties dialog(f.Settings, TCopySecret());
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btCancel");
            QVERIFY(!Child<QPushButton>(w, "btTanClipboard")->isEnabled());
            QVERIFY(!Child<QPushButton>(w, "btBenClipboard")->isEnabled());
        });
    });
    script.Start();
    QVERIFY(!dialog.EditTan(f.Used(), false));
    QVERIFY(!script.TimedOut());
}

// An amount the TAN cannot hold is not stored as some other amount: OK says so and the dialog
// stays open; the warning names no TAN.
void TestTanDialogs::amountBeyondWhatATanHoldsIsRefused() {
    TFixture f;
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    QString warning;
    QString focus;
    script
        .Then([](QWidget* w) {
            Later(w, [w] {
                const TPressAtEnd press(w, "btOk");
                auto* amount = Child<QLineEdit>(w, "edAmount");
                amount->selectAll();
                TypeText(amount, QStringLiteral("21474836,48"));
            });
        })
        .Then([&warning](QWidget* w) {
            auto* message = qobject_cast<TwTvMessage*>(w);
            QVERIFY(message);
            warning = message->txHeadline->text() + message->txMessage->text();
            ClickLater(w, "btOk");
        })
        .Then([&focus](QWidget* w) {
            // The properties again, once the warning is answered.
            Later(w, [&focus, w] {
                const TPressAtEnd press(w, "btCancel");
                focus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            });
        });
    script.Start();
    QVERIFY(!dialog.EditTan(f.Used(), false));
    QCOMPARE(warning, QStringLiteral("Betrag zu gro\u00df"
                                     "Der Betrag einer TAN liegt zwischen -21474836,48 und "
                                     "21474836,47."));
    QCOMPARE(focus, QStringLiteral("edAmount"));
    QCOMPARE(f.Used().Amount(), 19.99);
    QVERIFY(!f.Document.Modified());
}

void TestTanDialogs::fullListTakesNoNewTan() {
    TFixture f;
    for (int i = f.List->Count(); i < ts::kMaxTans; ++i)
        f.List->AddTan(std::make_unique<ts::TTan>(*f.List));
    f.Document.SetModified(false);
    TwTanProperties dialog(f.Settings, f.Copy);
    ModalScript script;
    QString headline;
    script.Then(NoteHeadline(headline, "btOk"));
    script.Start();
    QVERIFY(!dialog.NewTan(*f.List));
    QCOMPARE(headline, QStringLiteral("Keine weitere TAN m\u00f6glich"));
    QCOMPARE(f.List->Count(), ts::kMaxTans);
    QVERIFY(!f.Document.Modified());
}

// ---- TAN block ------------------------------------------------------------------------------

// Six digits move on to the BEN, three more add the entry and go back to an empty TAN field.
void TestTanDialogs::blockWithBens() {
    TFixture f;
    TwTanListBulkEdit dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btOk");
            QCOMPARE(ListEntries(w), QStringList({"111111  111", "222222  222"}));
            QCOMPARE(Child<QListWidget>(w, "lbTans")->currentRow(), 1);
            QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("edTan"));
            TypeIntoFocus(w, QStringLiteral("345678"));
            QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("edBen"));
            QCOMPARE(ListEntries(w).size(), 2);
            TypeIntoFocus(w, QStringLiteral("901"));
            QCOMPARE(ListEntries(w).last(), QStringLiteral("345678  901"));
            QCOMPARE(Child<QListWidget>(w, "lbTans")->currentRow(), 2);
            QCOMPARE(w->focusWidget()->objectName(), QStringLiteral("edTan"));
            QVERIFY(Text(w, "edTan").isEmpty() && Text(w, "edBen").isEmpty());
            TypeIntoFocus(w, QStringLiteral("000001002"));
            QCOMPARE(ListEntries(w).size(), 4);
        });
    });
    script.Start();
    QVERIFY(dialog.AppendTans(*f.List));
    QVERIFY(!script.TimedOut());
    QVERIFY(f.Document.Modified());
    QCOMPARE(f.List->Count(), 4);
    QCOMPARE(f.List->Tans(2).Tan(), std::string("345678"));
    QCOMPARE(f.List->Tans(2).Ben(), std::string("901"));
    QCOMPARE(f.List->Tans(3).Tan(), std::string("000001"));
    QCOMPARE(f.List->Tans(3).Ben(), std::string("002"));
    QVERIFY(!f.List->Tans(3).Used());
}

// Every sixth digit completes a TAN; a TAN still being typed at OK is not taken.
void TestTanDialogs::blockWithoutBens() {
    TFixture f(6, 0);
    TwTanListBulkEdit dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btOk");
            QVERIFY(!Child<QWidget>(w, "edBen")->isEnabled());
            QVERIFY(!Child<QWidget>(w, "txBen")->isEnabled());
            TypeIntoFocus(w, QStringLiteral("33333344444455"));
            QCOMPARE(ListEntries(w), QStringList({"111111", "222222", "333333", "444444"}));
            QCOMPARE(Text(w, "edTan"), QStringLiteral("55"));
        });
    });
    script.Start();
    QVERIFY(dialog.AppendTans(*f.List));
    QCOMPARE(f.List->Count(), 4);
    QCOMPARE(f.List->Tans(2).Tan(), std::string("333333"));
    QCOMPARE(f.List->Tans(3).Tan(), std::string("444444"));
    QVERIFY(f.List->Tans(3).Ben().empty());
}

// A BEN completed behind a short TAN would no longer split at the fixed places: its last digit
// waits until the TAN is whole.
void TestTanDialogs::benWaitsForAWholeTan() {
    TFixture f;
    TwTanListBulkEdit dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btOk");
            TypeIntoFocus(w, QStringLiteral("123"));
            auto* ben = Child<QLineEdit>(w, "edBen");
            ben->setFocus();
            TypeIntoFocus(w, QStringLiteral("789"));
            QCOMPARE(ben->text(), QStringLiteral("78"));
            QCOMPARE(QToolTip::text(),
                     QStringLiteral("Die TAN ist noch nicht vollst\u00e4ndig: erg\u00e4nzen Sie "
                                    "erst die TAN, dann die BEN."));
            QCOMPARE(ListEntries(w).size(), 2);
            Child<QLineEdit>(w, "edTan")->setFocus();
            TypeIntoFocus(w, QStringLiteral("456"));
            QCOMPARE(w->focusWidget(), ben);
            TypeIntoFocus(w, QStringLiteral("9"));
            QCOMPARE(ListEntries(w).last(), QStringLiteral("123456  789"));
        });
    });
    script.Start();
    QVERIFY(dialog.AppendTans(*f.List));
    QCOMPARE(f.List->Count(), 3);
    QCOMPARE(f.List->Tans(2).Tan(), std::string("123456"));
    QCOMPARE(f.List->Tans(2).Ben(), std::string("789"));
}

void TestTanDialogs::blockRefusesLettersAndUndoAddsNothing() {
    TFixture f(4, 0);
    TwTanListBulkEdit dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btOk");
            auto* tan = Child<QLineEdit>(w, "edTan");
            TypeText(tan, QStringLiteral("1a2 b"));
            QCOMPARE(tan->text(), QStringLiteral("12"));
            QTest::keyClick(tan, Qt::Key_Backspace);
            QCOMPARE(tan->text(), QStringLiteral("1"));
            TypeText(tan, QStringLiteral("234"));
            QCOMPARE(ListEntries(w).size(), 3);
            // Undo must not bring the taken TAN back into the field and add it again.
            QTest::keyClick(tan, Qt::Key_Z, Qt::ControlModifier);
            QTest::keyClick(tan, Qt::Key_Z, Qt::ControlModifier);
            QCOMPARE(ListEntries(w).size(), 3);
            QVERIFY(tan->text().isEmpty());
        });
    });
    script.Start();
    QVERIFY(dialog.AppendTans(*f.List));
    QCOMPARE(f.List->Count(), 3);
    QCOMPARE(f.List->Tans(2).Tan(), std::string("1234"));
}

void TestTanDialogs::cancelledBlockAddsNothing() {
    TFixture f;
    TwTanListBulkEdit dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btCancel");
            TypeIntoFocus(w, QStringLiteral("333333333444444444"));
            QCOMPARE(ListEntries(w).size(), 4);
        });
    });
    script.Start();
    QVERIFY(!dialog.AppendTans(*f.List));
    QCOMPARE(f.List->Count(), 2);
    QVERIFY(!f.Document.Modified());

    // The same dialog used again starts from the list alone.
    ModalScript again;
    QStringList entries;
    again.Then([&entries](QWidget* w) {
        entries = ListEntries(w);
        ClickLater(w, "btOk");
    });
    again.Start();
    QVERIFY(dialog.AppendTans(*f.List));
    QCOMPARE(entries, QStringList({"111111  111", "222222  222"}));
    QCOMPARE(f.List->Count(), 2);
    QVERIFY(!f.Document.Modified());
}

// A list holds at most 65535 TANs: the digits beyond are refused while typing, so OK never
// meets a list that cannot take the block.
void TestTanDialogs::blockStopsAtWhatAListHolds() {
    TFixture f(2, 0);
    for (int i = f.List->Count(); i < ts::kMaxTans - 1; ++i)
        f.List->AddTan(std::make_unique<ts::TTan>(*f.List));
    f.Document.SetModified(false);
    TwTanListBulkEdit dialog;
    ModalScript script;
    script.Then([](QWidget* w) {
        Later(w, [w] {
            const TPressAtEnd press(w, "btOk");
            TypeIntoFocus(w, QStringLiteral("1122"));
            QCOMPARE(ListEntries(w).size(), ts::kMaxTans);
            QVERIFY(Text(w, "edTan").isEmpty());
            QCOMPARE(QToolTip::text(),
                     QStringLiteral("Eine TAN-Liste fasst h\u00f6chstens 65535 TANs."));
        });
    });
    script.Start();
    QVERIFY(dialog.AppendTans(*f.List));
    QCOMPARE(f.List->Count(), ts::kMaxTans);
    QCOMPARE(f.List->Tans(ts::kMaxTans - 1).Tan(), std::string("11"));
    QVERIFY(f.Document.Modified());
}

// ---- All three ------------------------------------------------------------------------------

// 50 pixels right of and below the owner, and 50 pixels inside the work area's right and bottom
// edges when the owner sits near them.
void TestTanDialogs::placedBesideTheOwner() {
    TFixture f;
    QWidget owner;
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    for (const QPoint corner : {area.topLeft() + QPoint(100, 80), area.bottomRight()}) {
        owner.setGeometry(QRect(corner, QSize(300, 200)));
        const TwNewTANList newList(&owner);
        const TwTanProperties properties(f.Settings, f.Copy, &owner);
        const TwTanListBulkEdit block(&owner);
        for (const QWidget* dialog :
             std::initializer_list<const QWidget*>{&newList, &properties, &block}) {
            const QRect placed = dialog->frameGeometry();
            QCOMPARE(placed.left(), std::min(owner.frameGeometry().left() + 50,
                                             area.right() - 50 - placed.width() + 1));
            QCOMPARE(placed.top(), std::min(owner.frameGeometry().top() + 50,
                                            area.bottom() - 50 - placed.height() + 1));
        }
    }
}

void TestTanDialogs::textsInBothLanguages() {
    TFixture f;
    TwNewTANList newList;
    TwTanProperties properties(f.Settings, f.Copy);
    TwTanListBulkEdit block;
    for (QDialog* dialog : std::initializer_list<QDialog*>{&newList, &properties, &block}) {
        auto* translator = dialog->findChild<TtvTranslator*>(QStringLiteral("Translator"));
        QVERIFY(translator);
        QVERIFY2(translator->UnresolvedRows().isEmpty(),
                 qPrintable(translator->UnresolvedRows().join(", ")));
    }
    struct TText {
        QWidget* Window;
        const char* Control; // nullptr: the window title
        QString German, English;
    };
    const TText texts[] = {
        {&newList, nullptr, "Neue TAN-Liste anlegen", "Create new TAN list"},
        {&newList, "txHeadline",
         "Neue Liste mit Transaktions- und ggf. Best\u00e4tigungsnummer anlegen.",
         "Create a new list of transaction and confirmation numbers."},
        {&newList, "rbTANundBEN",
         "Liste mit Transaktions- und &Best\u00e4tigungsnummern (TAN und BEN)",
         "List of transaction and &confirmation numbers (TAN and BEN)"},
        {&newList, "txTANLen", "L\u00e4nge der T&ANs:", "Length of a T&AN:"},
        {&newList, "txListName", "Bezeichnung der &Liste:", "Name of the &list:"},
        {&properties, nullptr, "TAN-Eigenschaften", "TAN properties"},
        {&properties, "btTanClipboard", "Zwischen&ablage", "&Clipboard"},
        {&properties, "btBenClipboard", "Z&wischenablage", "C&lipboard"},
        {&properties, "cbUsed", "&Verbraucht", "&Used"},
        {&properties, "txDescription", "Verwendungs&zweck:", "&Purpose:"},
        {&properties, "txAmount", "B&etrag:", "&Amount:"},
        {&properties, "btCancel", "Abbrechen", "Cancel"},
        {&block, nullptr, "TANs erfassen", "Append TANs"},
        {&block, "txHeadline", "Geben Sie die TANs der TAN-Liste ein.",
         "Edit the TANs of the TAN list."},
        {&block, "txBen", "&BEN:", "&BEN:"},
    };
    const auto textOf = [](const TText& t) {
        if (!t.Control)
            return t.Window->windowTitle();
        QObject* control = t.Window->findChild<QObject*>(QString::fromLatin1(t.Control));
        return control ? control->property("text").toString() : QString();
    };
    for (const TText& t : texts)
        QCOMPARE(textOf(t), t.German);
    QCOMPARE(Text(&newList, "edListName"), QStringLiteral("neue Liste"));
    TranslatorList.SwitchLanguage(LanguageEnglish);
    for (const TText& t : texts)
        QCOMPARE(textOf(t), t.English);

    TwNewTANList english;
    QCOMPARE(Text(&english, "edListName"), QStringLiteral("new list"));
    ModalScript script;
    QString headline;
    script.Then([&headline](QWidget* w) {
        headline = Child<QLabel>(w, "txHeadline")->text();
        ClickLater(w, "btCancel");
    });
    script.Start();
    QVERIFY(!properties.NewTan(*f.List));
    QCOMPARE(headline, QStringLiteral("Edit the properties of the new TAN."));
}

// Under X with TS_SHOTS_DIR set: each dialog in both languages, photographed from the screen.
void TestTanDialogs::screenshots() {
    const QString dir = qEnvironmentVariable("TS_SHOTS_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != "xcb")
        QSKIP("set TS_SHOTS_DIR and run under X to take screenshots");
    const auto shoot = [&dir](QWidget* w, const QString& name) {
        ShootFromScreen(w, dir + "/tans-" + name + ".png");
    };
    for (int language : {LanguageGerman, LanguageEnglish}) {
        TranslatorList.SwitchLanguage(language);
        const QString l = language == LanguageGerman ? "de" : "en";
        TFixture f;
        QWidget owner;
        owner.setGeometry(40, 40, 600, 400);
        owner.show();
        const auto run = [&](const QString& name, const std::function<void(QWidget*)>& prepare,
                             const std::function<void()>& open) {
            ModalScript script;
            script.Then([&, name](QWidget* w) {
                Later(w, [&, name, w] {
                    const TPressAtEnd press(w, "btCancel");
                    if (prepare)
                        prepare(w);
                    shoot(w, name + "-" + l);
                });
            });
            script.Start(20000);
            open();
            QVERIFY(!script.TimedOut());
        };
        TwNewTANList newList(&owner);
        run(
            "newlist", [](QWidget* w) { Child<QRadioButton>(w, "rbTANundBEN")->click(); },
            [&] { newList.Execute(); });
        TwTanProperties properties(f.Settings, f.Copy, &owner);
        run("edit", nullptr, [&] { properties.EditTan(f.Used(), false); });
        run("new", nullptr, [&] { properties.NewTan(*f.List); });
        TwTanListBulkEdit block(&owner);
        run(
            "block", [](QWidget* w) { TypeIntoFocus(w, QStringLiteral("3456789014567")); },
            [&] { block.AppendTans(*f.List); });
    }
}

QTEST_MAIN(TestTanDialogs)
#include "test_tan.moc"
