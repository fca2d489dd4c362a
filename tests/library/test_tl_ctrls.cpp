#include "tl_ctrls.h"
#include "type_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDialog>
#include <QFormLayout>
#include <QLabel>
#include <QMetaEnum>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(TtvEditStyle)

namespace {

enum TRegion { German, EnglishUS };

void UseRegion(TRegion region) {
    SetRegionalSettings(TtvRegionalSettings::FromLocale(
        region == German ? QLocale(QLocale::German, QLocale::Germany)
                         : QLocale(QLocale::English, QLocale::UnitedStates)));
}

} // namespace

class TestTlCtrls : public QObject {
    Q_OBJECT
private slots:
    void guidedTyping_data();
    void guidedTyping();
    void guidedTypingInTheMiddle();
    void styleFilters_data();
    void styleFilters();
    void floatField_data();
    void floatField();
    void decimalsBeyondTheField_data();
    void decimalsBeyondTheField();
    void pasteRules_data();
    void pasteRules();
    void dateValue_data();
    void dateValue();
    void writtenNumbers_data();
    void writtenNumbers();
    void unitNarrowsTheEditingArea();
    void enterAndEscReachTheDialog();
    void secretFieldEditsLikeALineEdit_data();
    void secretFieldEditsLikeALineEdit();
    void screenshots();
};

void TestTlCtrls::guidedTyping_data() {
    QTest::addColumn<int>("region");
    QTest::addColumn<TtvEditStyle>("style");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("beeps");
    const auto row = [](const char* name, TRegion region, TtvEditStyle style, const char* keys,
                        const char* text, int beeps) {
        QTest::newRow(name) << int(region) << style << QString::fromUtf8(keys)
                            << QString::fromUtf8(text) << beeps;
    };
    row("full date", German, tedDate, "24122004", "24.12.2004", 0);
    row("ninth digit", German, tedDate, "241220045", "24.12.2004", 1);
    row("separator follows the day", German, tedDate, "15", "15.", 0);
    row("one-digit month padded", German, tedDate, "153.", "15.03.", 0);
    row("stop right after the day", German, tedDate, "15.", "15.01.", 0);
    row("comma types the separator", German, tedDate, "1,3,", "01.03.", 0);
    row("stop in empty field", German, tedDate, ".", "01.", 0);
    row("zero then stop", German, tedDate, "0.", "0", 1);
    row("stop in the year", German, tedDate, "010120.", "01.01.20", 1);
    row("other characters dropped silently", German, tedDate, "a-/ 1", "1", 0);
    row("no minus", German, tedDate, "-", "", 0);
    row("US order and slash", EnglishUS, tedDate, "1225", "12/25/", 0);
    row("US stop types slash", EnglishUS, tedDate, "1.5.", "01/05/", 0);
    row("annual date", German, tedAnnualDate, "2412", "24.12", 0);
    row("annual date full", German, tedAnnualDate, "24123", "24.12", 1);
    row("annual date US", EnglishUS, tedAnnualDate, "1224", "12/24", 0);
    row("time", German, tedTime, "1230", "12:30", 0);
    row("time too long", German, tedTime, "12301", "12:30", 1);
    row("hour padded", German, tedTime, "9:", "09:", 0);
    row("empty hour", German, tedTime, ":", "00:", 0);
    row("zero hour padded", German, tedTime, "0:", "00:", 0);
    row("comma types colon", German, tedTime, "7,5", "07:5", 0);
    row("no separator after the last part", German, tedTime, "7:5:", "07:5", 1);
}

void TestTlCtrls::guidedTyping() {
    QFETCH(int, region);
    QFETCH(TtvEditStyle, style);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(int, beeps);
    UseRegion(TRegion(region));
    TtvEdit edit;
    edit.SetEditStyle(style);
    QSignalSpy beeped(&edit, &TtvCustomEdit::Beeped);
    TypeText(&edit, keys);
    QCOMPARE(edit.text(), text);
    QCOMPARE(beeped.count(), beeps);
    QCOMPARE(edit.cursorPosition(), text.size());
}

void TestTlCtrls::guidedTypingInTheMiddle() {
    UseRegion(German);
    TtvEdit edit;
    edit.SetEditStyle(tedDate);
    TypeText(&edit, QStringLiteral("24122004"));
    // Overtyping the day: the separator that is already there is stepped over, not doubled.
    edit.setSelection(0, 2);
    TypeText(&edit, QStringLiteral("1"));
    QCOMPARE(edit.text(), QStringLiteral("1.12.2004"));
    TypeText(&edit, QStringLiteral("5"));
    QCOMPARE(edit.text(), QStringLiteral("15.12.2004"));
    QCOMPARE(edit.cursorPosition(), 3);
    // The typing is one user edit: undo brings the earlier text back.
    QVERIFY(edit.isModified());
    edit.undo();
    QCOMPARE(edit.text(), QStringLiteral("1.12.2004"));
}

void TestTlCtrls::styleFilters_data() {
    QTest::addColumn<TtvEditStyle>("style");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::newRow("text") << tedText << QStringLiteral("a-1,.ä") << QStringLiteral("a-1,.ä");
    QTest::newRow("integer") << tedInteger << QStringLiteral("1-2a.,3+") << QStringLiteral("123");
    QTest::newRow("digits") << tedDigits << QStringLiteral("0-9e5") << QStringLiteral("095");
    QTest::newRow("float") << tedFloat << QStringLiteral("-1.5.x") << QStringLiteral("1,5");
    QTest::newRow("currency") << tedCurrency << QStringLiteral("-2,5,0€") << QStringLiteral("2,50");
    QTest::newRow("measurement") << tedMeasurement << QStringLiteral("1.5.5-")
                                 << QStringLiteral("1,5,5");
    QTest::newRow("email") << tedEMail << QStringLiteral("a.B@x_1-,+ä")
                           << QStringLiteral("a.B@x_1");
    QTest::newRow("url") << tedURL << QStringLiteral("http://x.de/-") << QStringLiteral("httpx.de");
    QTest::newRow("hex") << tedHex << QStringLiteral("0fG9aZ-") << QStringLiteral("0f9a");
    QTest::newRow("ipv4") << tedIPv4 << QStringLiteral("192,168.1-1")
                          << QStringLiteral("192.168.11");
    QTest::newRow("ipv6") << tedIPv6 << QStringLiteral("fe80::1,") << QStringLiteral("801.");
}

void TestTlCtrls::styleFilters() {
    QFETCH(TtvEditStyle, style);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    UseRegion(German);
    TtvEdit edit;
    edit.SetEditStyle(style);
    QSignalSpy beeped(&edit, &TtvCustomEdit::Beeped);
    TypeText(&edit, keys);
    QCOMPARE(edit.text(), text);
    // These filters drop without a sound.
    QCOMPARE(beeped.count(), 0);
}

void TestTlCtrls::floatField_data() {
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("written3");
    QTest::newRow("comma region, stop typed")
        << int(German) << QStringLiteral("12.5") << QStringLiteral("12,5") << 12.5
        << QStringLiteral("3,00");
    QTest::newRow("comma region, second separator")
        << int(German) << QStringLiteral("12,5,7") << QStringLiteral("12,57") << 12.57
        << QStringLiteral("3,00");
    QTest::newRow("dot region, comma typed")
        << int(EnglishUS) << QStringLiteral("12,5") << QStringLiteral("12.5") << 12.5
        << QStringLiteral("3.00");
    QTest::newRow("dot region, leading separator")
        << int(EnglishUS) << QStringLiteral(".5") << QStringLiteral(".5") << 0.5
        << QStringLiteral("3.00");
}

void TestTlCtrls::floatField() {
    QFETCH(int, region);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(double, value);
    QFETCH(QString, written3);
    UseRegion(TRegion(region));
    TtvEdit edit;
    edit.SetEditStyle(tedFloat);
    edit.SetDecimals(2);
    TypeText(&edit, keys);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.FloatValue(), value);
    edit.SetFloatValue(3);
    QCOMPARE(edit.text(), written3);
    QCOMPARE(edit.FloatValue(), 3.0);
}

void TestTlCtrls::decimalsBeyondTheField_data() {
    QTest::addColumn<int>("region");
    QTest::addColumn<TtvEditStyle>("style");
    QTest::addColumn<QString>("before");
    // Where the keys go: the caret, or with selectLength > 0 the selection that they replace.
    QTest::addColumn<int>("at");
    QTest::addColumn<int>("selectLength");
    QTest::addColumn<QString>("keys");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("refused");
    const auto row = [](const char* name, TRegion region, TtvEditStyle style, const char* before,
                        int at, int selectLength, const char* keys, const char* text,
                        bool refused) {
        QTest::newRow(name) << int(region) << style << QString::fromUtf8(before) << at
                            << selectLength << QString::fromUtf8(keys) << QString::fromUtf8(text)
                            << refused;
    };
    // The thousands separator of the region types the decimal separator: the digits that
    // would follow it beyond the field's two decimals are refused, with a word why.
    row("comma region, thousands typed", German, tedFloat, "", 0, 0, "1.234,56", "1,23", true);
    row("dot region, thousands typed", EnglishUS, tedFloat, "", 0, 0, "1,234.56", "1.23", true);
    row("currency", German, tedCurrency, "", 0, 0, "9,999", "9,99", true);
    row("two decimals fit", German, tedFloat, "", 0, 0, "1234,56", "1234,56", false);
    row("separator put in before three digits", German, tedFloat, "1234", 1, 0, ",", "1234", true);
    row("separator put in before two digits", German, tedFloat, "1234", 2, 0, ",", "12,34", false);
    row("a decimal replaces a selected one", German, tedFloat, "1,23", 3, 1, "9", "1,29", false);
}

void TestTlCtrls::decimalsBeyondTheField() {
    QFETCH(int, region);
    QFETCH(TtvEditStyle, style);
    QFETCH(QString, before);
    QFETCH(int, at);
    QFETCH(int, selectLength);
    QFETCH(QString, keys);
    QFETCH(QString, text);
    QFETCH(bool, refused);
    UseRegion(TRegion(region));
    QToolTip::hideText();
    TtvEdit edit;
    edit.SetEditStyle(style);
    edit.SetDecimals(2);
    edit.show();
    edit.setText(before);
    if (selectLength > 0)
        edit.setSelection(at, selectLength);
    else
        edit.setCursorPosition(before.isEmpty() ? 0 : at);
    QSignalSpy beeped(&edit, &TtvCustomEdit::Beeped);
    TypeText(&edit, keys);
    QCOMPARE(edit.text(), text);
    QCOMPARE(!beeped.isEmpty(), refused);
    QCOMPARE(QToolTip::isVisible(), refused);
    if (refused)
        QVERIFY2(QToolTip::text().contains(u'2'), qPrintable(QToolTip::text()));
}

void TestTlCtrls::pasteRules_data() {
    QTest::addColumn<TtvEditStyle>("style");
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("selectFrom");
    QTest::addColumn<int>("selectLength");
    QTest::addColumn<QString>("clip");
    QTest::addColumn<QString>("after");
    QTest::newRow("text takes the first line")
        << tedText << QStringLiteral("ab") << 2 << 0 << QStringLiteral("cd\r\nef")
        << QStringLiteral("abcd");
    QTest::newRow("float refuses") << tedFloat << QStringLiteral("12") << 2 << 0
                                   << QStringLiteral("3") << QStringLiteral("12");
    QTest::newRow("integer refuses")
        << tedInteger << QString() << 0 << 0 << QStringLiteral("5") << QString();
    QTest::newRow("time refuses") << tedTime << QString() << 0 << 0 << QStringLiteral("12:30")
                                  << QString();
    QTest::newRow("date fits the mask")
        << tedDate << QString() << 0 << 0 << QStringLiteral("24.12.2004")
        << QStringLiteral("24.12.2004");
    QTest::newRow("date completes the text")
        << tedDate << QStringLiteral("24.") << 3 << 0 << QStringLiteral("12.2004")
        << QStringLiteral("24.12.2004");
    QTest::newRow("date replaces the selection")
        << tedDate << QStringLiteral("24.12.2004") << 0 << 2 << QStringLiteral("01")
        << QStringLiteral("01.12.2004");
    QTest::newRow("date too long")
        << tedDate << QString() << 0 << 0 << QStringLiteral("24.12.20045") << QString();
    QTest::newRow("date wrong separator")
        << tedDate << QString() << 0 << 0 << QStringLiteral("24/12/2004") << QString();
    QTest::newRow("date letter") << tedDate << QString() << 0 << 0 << QStringLiteral("2a")
                                 << QString();
    QTest::newRow("annual date") << tedAnnualDate << QString() << 0 << 0 << QStringLiteral("24.12")
                                 << QStringLiteral("24.12");
    QTest::newRow("annual date with year")
        << tedAnnualDate << QString() << 0 << 0 << QStringLiteral("24.12.2004") << QString();
}

void TestTlCtrls::pasteRules() {
    QFETCH(TtvEditStyle, style);
    QFETCH(QString, before);
    QFETCH(int, selectFrom);
    QFETCH(int, selectLength);
    QFETCH(QString, clip);
    QFETCH(QString, after);
    UseRegion(German);
    TtvEdit edit;
    edit.SetEditStyle(style);
    edit.setText(before);
    if (selectLength > 0)
        edit.setSelection(selectFrom, selectLength);
    else
        edit.setCursorPosition(selectFrom);
    QApplication::clipboard()->setText(clip);
    QSignalSpy beeped(&edit, &TtvCustomEdit::Beeped);
    QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(edit.text(), after);
    QCOMPARE(beeped.count(), after == before && !clip.isEmpty() ? 1 : 0);
}

void TestTlCtrls::dateValue_data() {
    QTest::addColumn<int>("region");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QDate>("date");
    QTest::newRow("German") << int(German) << QStringLiteral("24.12.2004") << QDate(2004, 12, 24);
    QTest::newRow("US") << int(EnglishUS) << QStringLiteral("12/24/2004") << QDate(2004, 12, 24);
    QTest::newRow("empty") << int(German) << QString() << QDate();
    QTest::newRow("no such day") << int(German) << QStringLiteral("31.02.2004") << QDate();
    QTest::newRow("half typed") << int(German) << QStringLiteral("24.12.") << QDate();
    QTest::newRow("letters") << int(German) << QStringLiteral("ab.cd.efgh") << QDate();
    QTest::newRow("short parts") << int(German) << QStringLiteral("1.2.2004") << QDate(2004, 2, 1);
    QTest::newRow("two-digit year")
        << int(German) << QStringLiteral("01.02.04") << QDate(2004, 2, 1);
    QTest::newRow("no year") << int(German) << QStringLiteral("24.12")
                             << QDate(QDate::currentDate().year(), 12, 24);
}

void TestTlCtrls::dateValue() {
    QFETCH(int, region);
    QFETCH(QString, text);
    QFETCH(QDate, date);
    UseRegion(TRegion(region));
    TtvEdit edit;
    edit.SetEditStyle(tedDate);
    edit.setText(text);
    const double expected = date.isValid() ? DateValueOf(date.year(), date.month(), date.day()) : 0;
    QCOMPARE(edit.DateValue(), expected);
    edit.SetDateValue(0);
    QCOMPARE(edit.text(), QString());
    if (date.isValid() && text.size() == 10) {
        // Written back in the regional format, the time of day left out.
        edit.SetDateValue(expected + 0.5);
        QCOMPARE(edit.text(), text);
    }
}

void TestTlCtrls::writtenNumbers_data() {
    QTest::addColumn<int>("region");
    QTest::addColumn<TtvEditStyle>("style");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("unit");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("readBack");
    QTest::newRow("currency after with blank")
        << int(German) << tedCurrency << 2 << QString() << 5.0 << QStringLiteral("5,00 €") << 5.0;
    QTest::newRow("currency before") << int(EnglishUS) << tedCurrency << 2 << QString() << 1234.5
                                     << QStringLiteral("$1234.50") << 1234.5;
    QTest::newRow("measurement") << int(German) << tedMeasurement << 1 << QStringLiteral("kg")
                                 << 2.25 << QStringLiteral("2,3 kg") << 2.3;
    QTest::newRow("float without decimals rounds")
        << int(German) << tedFloat << 0 << QString() << 2.5 << QStringLiteral("3") << 3.0;
    QTest::newRow("integer ignores decimals")
        << int(German) << tedInteger << 2 << QString() << 41.6 << QStringLiteral("42") << 42.0;
    QTest::newRow("no thousands separator")
        << int(German) << tedFloat << 2 << QString() << 1234567.891 << QStringLiteral("1234567,89")
        << 1234567.89;
    QTest::newRow("no negative zero")
        << int(German) << tedFloat << 2 << QString() << -0.001 << QStringLiteral("0,00") << 0.0;
    QTest::newRow("text style writes nothing")
        << int(German) << tedText << 2 << QString() << 5.0 << QString() << 0.0;
    QTest::newRow("date style writes nothing")
        << int(German) << tedDate << 2 << QString() << 5.0 << QString() << 0.0;
}

void TestTlCtrls::writtenNumbers() {
    QFETCH(int, region);
    QFETCH(TtvEditStyle, style);
    QFETCH(int, decimals);
    QFETCH(QString, unit);
    QFETCH(double, value);
    QFETCH(QString, text);
    QFETCH(double, readBack);
    UseRegion(TRegion(region));
    TtvEdit edit;
    edit.SetEditStyle(style);
    edit.SetDecimals(decimals);
    edit.SetUnitName(unit);
    edit.setText(QStringLiteral("old"));
    edit.SetFloatValue(value);
    QCOMPARE(edit.text(), text);
    QCOMPARE(edit.FloatValue(), readBack);
}

void TestTlCtrls::unitNarrowsTheEditingArea() {
    UseRegion(German);
    TtvEdit edit;
    edit.SetEditStyle(tedCurrency);
    QCOMPARE(edit.UnitText(), QStringLiteral("€"));
    QCOMPARE(edit.textMargins().right(),
             edit.fontMetrics().horizontalAdvance(QStringLiteral("€ ")));
    edit.SetUnitName(QStringLiteral("CHF"));
    QCOMPARE(edit.textMargins().right(),
             edit.fontMetrics().horizontalAdvance(QStringLiteral("CHF ")));
    edit.SetEditStyle(tedFloat);
    QCOMPARE(edit.UnitText(), QString());
    QCOMPARE(edit.textMargins().right(), 0);
    // A typed amount has no symbol and still reads.
    edit.SetEditStyle(tedCurrency);
    edit.setText(QStringLiteral("7,5"));
    QCOMPARE(edit.FloatValue(), 7.5);
}

void TestTlCtrls::enterAndEscReachTheDialog() {
    UseRegion(German);
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        QDialog dialog;
        auto* edit = new TtvEdit(&dialog);
        edit->SetEditStyle(tedDate);
        auto* ok = new QPushButton(QStringLiteral("Ok"), &dialog);
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
        auto* layout = new QVBoxLayout(&dialog);
        layout->addWidget(edit);
        layout->addWidget(ok);
        dialog.open();
        edit->setFocus();
        TypeText(edit, QStringLiteral("0101"));
        QTest::keyClick(edit, key);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(dialog.result(), key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected);
        QCOMPARE(edit->text(), QStringLiteral("01.01."));
    }
}

// The secret field takes the keys that select, copy and undo itself, to keep its text out of
// the primary selection; editing, moving and selecting must still do what they do in the line
// edit next to it. Steps: standard keys by name, "type:" and the text typed.
void TestTlCtrls::secretFieldEditsLikeALineEdit_data() {
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<QStringList>("steps");
    const auto row = [](const char* name, bool readOnly, const char* steps) {
        QTest::newRow(name) << readOnly << QString::fromLatin1(steps).split(u' ');
    };
    row("select all", false, "SelectAll");
    row("select to the start", false, "MoveToEndOfLine SelectStartOfLine");
    row("select to the end", false, "MoveToNextWord SelectEndOfLine");
    row("select characters", false,
        "MoveToEndOfLine SelectPreviousChar SelectPreviousChar SelectNextChar");
    row("select words", false, "SelectNextWord SelectNextWord SelectNextWord SelectPreviousWord");
    row("a move ends the selection", false, "SelectAll MoveToPreviousChar SelectNextWord");
    row("word moves and typing", false,
        "MoveToNextWord MoveToNextWord type:X MoveToPreviousWord type:Y MoveToEndOfLine type:Z");
    row("deleting words", false,
        "MoveToEndOfLine DeleteStartOfWord MoveToStartOfLine DeleteEndOfWord");
    row("deleting a selection", false,
        "SelectNextWord Backspace MoveToEndOfLine SelectPreviousChar Delete Backspace");
    row("typing over a selection", false, "MoveToNextWord SelectEndOfLine type:neu");
    row("undo and redo", false, "SelectAll Delete type:x Undo Undo Redo SelectPreviousWord");
    row("read-only: selecting", true, "MoveToEndOfLine SelectPreviousWord SelectPreviousChar");
    row("read-only: nothing changes", true, "SelectAll Backspace Delete DeleteStartOfWord Undo");
}

void TestTlCtrls::secretFieldEditsLikeALineEdit() {
    QFETCH(bool, readOnly);
    QFETCH(QStringList, steps);
    TtvEdit plain;
    TtvSecretEdit secret;
    const QMetaEnum keys = QMetaEnum::fromType<QKeySequence::StandardKey>();
    for (QLineEdit* edit : std::initializer_list<QLineEdit*>{&plain, &secret}) {
        edit->setText(QStringLiteral("pin-4711 ab cd"));
        edit->setCursorPosition(0);
        edit->setReadOnly(readOnly);
        for (const QString& step : std::as_const(steps)) {
            if (step.startsWith(u"type:")) {
                TypeText(edit, step.mid(5));
                continue;
            }
            // A standard key as the platform binds it, else a key by its name ("Backspace").
            bool known = false;
            const int key = keys.keyToValue(step.toLatin1().constData(), &known);
            const QList<QKeySequence> bindings =
                known ? QKeySequence::keyBindings(static_cast<QKeySequence::StandardKey>(key))
                      : QList<QKeySequence>();
            const QKeySequence sequence = bindings.isEmpty() ? QKeySequence(step) : bindings[0];
            QVERIFY2(!sequence.isEmpty(), qPrintable(step));
            QTest::keySequence(edit, sequence);
        }
    }
    QCOMPARE(secret.text(), plain.text());
    QCOMPARE(secret.selectedText(), plain.selectedText());
    QCOMPARE(secret.cursorPosition(), plain.cursorPosition());
}

// Not a check: with TL_SHOTS_DIR set, under a real X server, every style is shown with typical
// content in German and in English regional settings and photographed, to look at the layout.
void TestTlCtrls::screenshots() {
    const QString dir = qEnvironmentVariable("TL_SHOTS_DIR");
    if (dir.isEmpty() || QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("set TL_SHOTS_DIR and run under X to take screenshots");
    struct TRow {
        const char* name;
        TtvEditStyle style;
        const char* keys;
        double value; // written with SetFloatValue when keys is empty
        const char* unit;
        bool enabled;
    };
    const TRow rows[] = {
        {"tedText", tedText, "Konto Sparkasse", 0, "", true},
        {"tedDate", tedDate, "053.", 0, "", true},
        {"tedDate (full)", tedDate, "24122004", 0, "", true},
        {"tedAnnualDate", tedAnnualDate, "0503", 0, "", true},
        {"tedTime", tedTime, "9:45", 0, "", true},
        {"tedInteger", tedInteger, "", 41.6, "", true},
        {"tedFloat", tedFloat, "1234.5", 0, "", true},
        {"tedCurrency", tedCurrency, "", 1234.5, "", true},
        {"tedCurrency (disabled)", tedCurrency, "", 99, "", false},
        {"tedMeasurement", tedMeasurement, "", 72.25, "kg", true},
        {"tedEMail", tedEMail, "anna.muster@example.org", 0, "", true},
        {"tedHex", tedHex, "0fA9", 0, "", true},
        {"tedIPv4", tedIPv4, "192,168,1,20", 0, "", true},
    };
    for (const TRegion region : {German, EnglishUS}) {
        UseRegion(region);
        QWidget window;
        window.setWindowTitle(region == German ? QStringLiteral("TtvEdit – Deutsch")
                                               : QStringLiteral("TtvEdit – English (US)"));
        auto* form = new QFormLayout(&window);
        for (const TRow& row : rows) {
            auto* edit = new TtvEdit(&window);
            edit->SetEditStyle(row.style);
            edit->SetDecimals(2);
            edit->SetUnitName(QString::fromUtf8(row.unit));
            edit->setFixedWidth(180);
            if (row.style == tedCurrency || row.style == tedMeasurement || row.style == tedFloat)
                edit->SetAlignment(taRightJustify);
            form->addRow(QString::fromUtf8(row.name), edit);
            if (*row.keys)
                TypeText(edit, QString::fromUtf8(row.keys));
            else
                edit->SetFloatValue(row.value);
            edit->setEnabled(row.enabled);
            edit->setCursorPosition(0);
        }
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(400);
        const QRect g = window.frameGeometry().adjusted(-4, -4, 4, 4);
        QProcess::execute(
            QStringLiteral("import"),
            {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"),
             QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y()),
             dir + (region == German ? QStringLiteral("/ctrls_de.png")
                                     : QStringLiteral("/ctrls_en.png"))});
    }
}

QTEST_MAIN(TestTlCtrls)
#include "test_tl_ctrls.moc"
