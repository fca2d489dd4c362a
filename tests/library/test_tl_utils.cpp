#include "tl_ctrls.h"
#include "tl_lang.h"
#include "tl_utils.h"
#include "ts_cp1252.h"
#include "ts_util.h"
#include "type_text.h"

#include <QApplication>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>
#include <unistd.h>

class TestTlUtils : public QObject {
    Q_OBJECT
private slots:
    void everyByteRoundTrips();
    void decoderAgreesWithIcu();
    void encodeRefusesWhatCp1252CannotHold_data();
    void encodeRefusesWhatCp1252CannotHold();
    void codecAgreesWithKeyStoreAndQt_data();
    void codecAgreesWithKeyStoreAndQt();
    void checkedEncodeRaisesWithTheCharacter();
    void refusalTextFollowsLanguage();
    void lineEditGuardRefusesTypedAndPasted();
    void plainTextGuardTakesBackInsertion();
    void guardsAtTheEncodingEdges_data();
    void guardsAtTheEncodingEdges();

    void regionalSettingsFromLocale_data();
    void regionalSettingsFromLocale();

    void replaceText_data();
    void replaceText();
    void dateToText_data();
    void dateToText();
    void dateValuesAgreeWithKeyStore_data();
    void dateValuesAgreeWithKeyStore();
    void dayNumbersAgreeWithKeyStore_data();
    void dayNumbersAgreeWithKeyStore();
    void textHelpers();
    void textToIntDef_data();
    void textToIntDef();
    void joinPath_data();
    void joinPath();
    void fileAttributes();
};

void TestTlUtils::everyByteRoundTrips() {
    std::string all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<char>(b));
    const QString text = DecodeCp1252(all);
    QCOMPARE(text.size(), 256);
    std::string back;
    QVERIFY(EncodeCp1252(text, back));
    QVERIFY(back == all);
    QCOMPARE(FirstNonCp1252(text), qsizetype(-1));
    // The characters a German user types most.
    QCOMPARE(DecodeCp1252("\x80\xE4\xF6\xFC\xDF\xC4"), QStringLiteral("€äöüßÄ"));
    // The five undefined bytes keep their C1 control character.
    QCOMPARE(DecodeCp1252("\x81\x8D\x8F\x90\x9D"),
             QString::fromUtf16(u"\u0081\u008D\u008F\u0090\u009D"));
}

void TestTlUtils::decoderAgreesWithIcu() {
    QStringDecoder icu("windows-1252");
    if (!icu.isValid())
        QSKIP("this Qt has no windows-1252 decoder");
    const std::string undefined = "\x81\x8D\x8F\x90\x9D";
    for (int b = 0; b < 256; ++b) {
        const char byte = static_cast<char>(b);
        if (undefined.find(byte) != std::string::npos)
            continue;
        const QString reference = icu.decode(QByteArrayView(&byte, 1));
        QCOMPARE(DecodeCp1252(std::string(1, byte)), reference);
    }
}

void TestTlUtils::encodeRefusesWhatCp1252CannotHold_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<qsizetype>("firstBad");
    QTest::newRow("latin") << QStringLiteral("Grüße €5 „x“ – Œ") << qsizetype(-1);
    QTest::newRow("greek") << QStringLiteral("abcΩ") << qsizetype(3);
    QTest::newRow("C1 that is a letter in cp1252")
        << QString::fromUtf16(u"a\u0080") << qsizetype(1);
    QTest::newRow("emoji") << QString::fromUtf16(u"x\U0001F600y") << qsizetype(1);
    QTest::newRow("cyrillic first") << QStringLiteral("Жabc") << qsizetype(0);
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << qsizetype(0);
}

void TestTlUtils::encodeRefusesWhatCp1252CannotHold() {
    QFETCH(QString, text);
    QFETCH(qsizetype, firstBad);
    std::string bytes = "old";
    qsizetype bad = 99;
    QCOMPARE(EncodeCp1252(text, bytes, &bad), firstBad < 0);
    QCOMPARE(bad, firstBad);
    QCOMPARE(FirstNonCp1252(text), firstBad);
    if (firstBad < 0)
        QCOMPARE(DecodeCp1252(bytes), text);
    else
        QVERIFY(bytes.empty());
}

// The QString functions, the key store's codec and Qt's own Windows-1252 codec give the same
// answers: the same bytes for what fits, the same first refused character for what does not.
void TestTlUtils::codecAgreesWithKeyStoreAndQt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes"); // empty: refused
    QTest::addColumn<qsizetype>("firstBad");
    QTest::newRow("U+00FF") << QStringLiteral("\u00FF") << QByteArray("\xFF") << qsizetype(-1);
    QTest::newRow("U+0100") << QStringLiteral("\u00FF\u0100") << QByteArray() << qsizetype(1);
    QTest::newRow("euro") << QStringLiteral("5 €") << QByteArray("5 \x80") << qsizetype(-1);
    QTest::newRow("check mark") << QStringLiteral("ok ✓") << QByteArray() << qsizetype(3);
    QTest::newRow("emoji") << QString::fromUtf16(u"x\U0001F600") << QByteArray() << qsizetype(1);
    // Every character of 0x80-0x9F that Windows-1252 defines, each on its own and both ways.
    QStringDecoder icu("windows-1252");
    const QByteArray undefined("\x81\x8D\x8F\x90\x9D");
    for (int b = 0x80; b < 0xA0; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        if (undefined.contains(byte.at(0)))
            continue;
        const QString character =
            icu.isValid() ? icu.decode(byte) : DecodeCp1252(byte.toStdString());
        QTest::addRow("0x%X", b) << character << byte << qsizetype(-1);
    }
}

void TestTlUtils::codecAgreesWithKeyStoreAndQt() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(qsizetype, firstBad);
    const std::u16string_view utf16(reinterpret_cast<const char16_t*>(text.utf16()),
                                    static_cast<std::size_t>(text.size()));

    std::string fromLibrary;
    qsizetype libraryBad = 99;
    QCOMPARE(EncodeCp1252(text, fromLibrary, &libraryBad), firstBad < 0);
    ts::Bytes fromKeyStore;
    const auto refusal = ts::EncodeCp1252(utf16, fromKeyStore);
    QCOMPARE(libraryBad, firstBad);
    QCOMPARE(refusal.has_value(), firstBad >= 0);
    QCOMPARE(QByteArray::fromStdString(fromLibrary), bytes);
    QCOMPARE(QByteArray::fromStdString(fromKeyStore), bytes);
    if (refusal) {
        QCOMPARE(qsizetype(refusal->Position), firstBad);
        QCOMPARE(uint(refusal->Character), CharacterAt(text, firstBad).toUcs4().first());
        return;
    }
    QCOMPARE(DecodeCp1252(fromLibrary), text);
    QCOMPARE(ts::DecodeCp1252(fromKeyStore), utf16);
    QStringEncoder icu("windows-1252");
    if (icu.isValid()) {
        const QByteArray reference = icu.encode(text);
        QVERIFY(!icu.hasError());
        QCOMPARE(reference, bytes);
    }
}

void TestTlUtils::checkedEncodeRaisesWithTheCharacter() {
    QCOMPARE(EncodeCp1252Checked(QStringLiteral("Bär")), std::string("B\xE4r"));
    try {
        EncodeCp1252Checked(QString::fromUtf16(u"ok \U0001F600"));
        QFAIL("no error raised");
    } catch (const ECp1252Error& e) {
        QCOMPARE(e.Character(), QString::fromUtf16(u"\U0001F600"));
        QCOMPARE(e.Position(), qsizetype(3));
        QVERIFY(QString::fromStdString(e.what()).contains(e.Character()));
    }
}

void TestTlUtils::refusalTextFollowsLanguage() {
    TranslatorList.SwitchLanguage(LanguageGerman);
    QVERIFY(Cp1252RefusalText(QStringLiteral("Ω")).startsWith(QStringLiteral("Das Zeichen „Ω“")));
    TranslatorList.SwitchLanguage(LanguageEnglish);
    QVERIFY(Cp1252RefusalText(QStringLiteral("Ω")).startsWith(QStringLiteral("The character “Ω”")));
    // A control character is named by its code.
    QVERIFY(Cp1252RefusalText(QString(QChar(0x0080))).contains(QStringLiteral("U+0080")));
    TranslatorList.SwitchLanguage(LanguageGerman);
}

void TestTlUtils::lineEditGuardRefusesTypedAndPasted() {
    QLineEdit edit;
    TtvCp1252Validator* validator = InstallCp1252Guard(&edit);
    QSignalSpy refused(validator, &TtvCp1252Validator::Refused);
    edit.show();
    TypeText(&edit, QStringLiteral("ä€"));
    TypeText(&edit, QStringLiteral("Ω"));
    QCOMPARE(edit.text(), QStringLiteral("ä€"));
    QCOMPARE(refused.count(), 1);
    QCOMPARE(refused.at(0).at(0).toString(), QStringLiteral("Ω"));

    QApplication::clipboard()->setText(QStringLiteral("xЖy"));
    edit.paste();
    QCOMPARE(edit.text(), QStringLiteral("ä€"));
    QCOMPARE(refused.count(), 2);
    QApplication::clipboard()->setText(QStringLiteral("xy"));
    edit.paste();
    QCOMPARE(edit.text(), QStringLiteral("ä€xy"));
}

void TestTlUtils::plainTextGuardTakesBackInsertion() {
    QPlainTextEdit edit;
    edit.setPlainText(QStringLiteral("line one\nline two"));
    InstallCp1252Guard(&edit);
    QTextCursor cursor = edit.textCursor();
    cursor.setPosition(4);
    edit.setTextCursor(cursor);
    edit.insertPlainText(QStringLiteral("Ω"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("line one\nline two"));
    QCOMPARE(edit.textCursor().position(), 4);
    // The refused text is gone from the undo history too.
    edit.undo();
    QCOMPARE(edit.toPlainText(), QStringLiteral("line one\nline two"));
    edit.insertPlainText(QStringLiteral("ß"));
    QCOMPARE(edit.toPlainText(), QStringLiteral("lineß one\nline two"));
}

// Every way a character reaches a guarded edit, at the edges of Windows-1252: typed into the
// line edit the dialogs use, pasted into it, inserted into a multi-line edit. The five undefined
// bytes' control characters cannot be typed, only pasted or inserted.
void TestTlUtils::guardsAtTheEncodingEdges_data() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("U+00FF") << QStringLiteral("\u00FF") << true;
    QTest::newRow("U+0100") << QStringLiteral("\u0100") << false;
    QTest::newRow("U+0080, a letter only in Windows-1252") << QString(QChar(0x0080)) << false;
    QTest::newRow("U+0101") << QStringLiteral("\u0101") << false;
    for (int b = 0x80; b < 0xA0; ++b)
        QTest::addRow("0x%X", b) << DecodeCp1252(std::string(1, static_cast<char>(b))) << true;
}

void TestTlUtils::guardsAtTheEncodingEdges() {
    QFETCH(QString, character);
    QFETCH(bool, accepted);
    const QString before = QStringLiteral("ab");
    const QString expected = accepted ? before + character : before;

    TtvEdit line;
    InstallCp1252Guard(&line);
    line.show();
    if (character.at(0).isPrint()) {
        line.setText(before);
        TypeText(&line, character);
        QCOMPARE(line.text(), expected);
    }
    line.setText(before);
    line.end(false);
    QApplication::clipboard()->setText(character);
    line.Paste();
    QCOMPARE(line.text(), expected);

    QPlainTextEdit multi;
    multi.setPlainText(before);
    InstallCp1252Guard(&multi);
    multi.moveCursor(QTextCursor::End);
    multi.insertPlainText(character);
    QCOMPARE(multi.toPlainText(), expected);
}

void TestTlUtils::regionalSettingsFromLocale_data() {
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("dateMask");
    QTest::addColumn<QString>("timeMask");
    QTest::addColumn<QString>("decimal");
    QTest::addColumn<QString>("currency");
    QTest::addColumn<int>("currencyFormat");
    QTest::newRow("German") << QLocale(QLocale::German, QLocale::Germany)
                            << QStringLiteral("dd.MM.yyyy") << QStringLiteral("hh:nn")
                            << QStringLiteral(",") << QStringLiteral("€") << 3;
    QTest::newRow("English US") << QLocale(QLocale::English, QLocale::UnitedStates)
                                << QStringLiteral("MM/dd/yyyy") << QStringLiteral("hh:nn")
                                << QStringLiteral(".") << QStringLiteral("$") << 0;
    QTest::newRow("English UK") << QLocale(QLocale::English, QLocale::UnitedKingdom)
                                << QStringLiteral("dd/MM/yyyy") << QStringLiteral("hh:nn")
                                << QStringLiteral(".") << QStringLiteral("£") << 0;
}

void TestTlUtils::regionalSettingsFromLocale() {
    QFETCH(QLocale, locale);
    QFETCH(QString, dateMask);
    QFETCH(QString, timeMask);
    QFETCH(QString, decimal);
    QFETCH(QString, currency);
    QFETCH(int, currencyFormat);
    const TtvRegionalSettings s = TtvRegionalSettings::FromLocale(locale);
    QCOMPARE(s.ShortDateFormat, dateMask);
    QCOMPARE(s.DateSeparator, dateMask.at(2));
    QCOMPARE(s.ShortTimeFormat, timeMask);
    QCOMPARE(QString(s.DecimalSeparator), decimal);
    QCOMPARE(s.CurrencySymbol, currency);
    QCOMPARE(s.CurrencyFormat, currencyFormat);
}

void TestTlUtils::replaceText_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("result");
    QTest::newRow("line break") << QStringLiteral("first\r\nsecond") << QStringLiteral("\r\n")
                                << QStringLiteral("<br>") << QStringLiteral("first<br>second");
    QTest::newRow("ignores case") << QStringLiteral("%TITLE% and %title%")
                                  << QStringLiteral("%Title%") << QStringLiteral("x")
                                  << QStringLiteral("x and x");
    // The search begins again at the start, so a match formed by the replacement and the
    // text before it is replaced too.
    QTest::newRow("rescans") << QStringLiteral("aabb") << QStringLiteral("ab") << QString()
                             << QString();
    QTest::newRow("no match") << QStringLiteral("abc") << QStringLiteral("x") << QStringLiteral("y")
                              << QStringLiteral("abc");
    QTest::newRow("empty pattern")
        << QStringLiteral("abc") << QString() << QStringLiteral("y") << QStringLiteral("abc");
}

void TestTlUtils::replaceText() {
    QFETCH(QString, text);
    QFETCH(QString, pattern);
    QFETCH(QString, replacement);
    QFETCH(QString, result);
    QCOMPARE(ReplaceText(text, pattern, replacement), result);
}

void TestTlUtils::dateToText_data() {
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<double>("date");
    QTest::addColumn<QString>("text");
    QTest::newRow("dot") << QChar(u'.') << DateValueOf(2004, 3, 5) << QStringLiteral("05.03.2004");
    // Day first whatever the regional order; only the separator follows the region.
    QTest::newRow("slash") << QChar(u'/') << DateValueOf(2004, 3, 5) + 0.75
                           << QStringLiteral("05/03/2004");
    QTest::newRow("no date") << QChar(u'.') << 0.0 << QString();
    QTest::newRow("first day") << QChar(u'.') << 1.0 << QStringLiteral("31.12.1899");
}

void TestTlUtils::dateToText() {
    QFETCH(QChar, separator);
    QFETCH(double, date);
    QFETCH(QString, text);
    TtvRegionalSettings s = RegionalSettings();
    s.DateSeparator = separator;
    SetRegionalSettings(s);
    QCOMPARE(DateToText(date), text);
}

// The library's date values and the key store's calendar give the same days, and both agree
// with QDate; the time of day never moves a date before 1899 back by one day.
void TestTlUtils::dateValuesAgreeWithKeyStore_data() {
    QTest::addColumn<double>("date");
    QTest::addColumn<QDate>("day"); // invalid: no date
    QTest::newRow("no date") << 0.0 << QDate();
    QTest::newRow("noon of the day before") << -0.5 << QDate(1899, 12, 30);
    QTest::newRow("negative with time of day") << -1.25 << QDate(1899, 12, 29);
    QTest::newRow("negative whole day") << -2.0 << QDate(1899, 12, 28);
    QTest::newRow("1800 with time of day") << -36522.75 << QDate(1800, 1, 1);
    QTest::newRow("positive with time of day") << 45458.75 << QDate(2024, 6, 15);
    QTest::newRow("first day of year 1") << -693593.0 << QDate(1, 1, 1);
    QTest::newRow("first day of year 1 at noon") << -693593.5 << QDate(1, 1, 1);
    QTest::newRow("before year 1") << -693594.0 << QDate();
    QTest::newRow("last day of 9999") << 2958465.0 << QDate(9999, 12, 31);
    QTest::newRow("last day of 9999 at night") << 2958465.99 << QDate(9999, 12, 31);
    QTest::newRow("after 9999") << 2958466.0 << QDate();
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << QDate();
}

void TestTlUtils::dateValuesAgreeWithKeyStore() {
    QFETCH(double, date);
    QFETCH(QDate, day);
    int y = 0, m = 0, d = 0;
    QCOMPARE(DecodeDateValue(date, y, m, d), day.isValid());
    int ky = 0, km = 0, kd = 0;
    const bool inCalendar = ts::TryDecodeDate(date, ky, km, kd);
    QCOMPARE(inCalendar, day.isValid() || date == 0);
    if (!day.isValid())
        return;
    QCOMPARE(QDate(y, m, d), day);
    QCOMPARE(QDate(ky, km, kd), day);
    QCOMPARE(QDate(1899, 12, 30).addDays(static_cast<qint64>(std::trunc(date))), day);
}

void TestTlUtils::dayNumbersAgreeWithKeyStore_data() {
    QTest::addColumn<int>("year");
    QTest::addColumn<int>("month");
    QTest::addColumn<int>("day");
    QTest::addColumn<bool>("valid");
    QTest::newRow("epoch") << 1899 << 12 << 30 << true;
    QTest::newRow("year 1") << 1 << 1 << 1 << true;
    QTest::newRow("year 9999") << 9999 << 12 << 31 << true;
    QTest::newRow("leap day") << 2024 << 2 << 29 << true;
    QTest::newRow("no leap day") << 1900 << 2 << 29 << false;
    QTest::newRow("year 0") << 0 << 1 << 1 << false;
    QTest::newRow("year 10000") << 10000 << 1 << 1 << false;
    QTest::newRow("31 April") << 2024 << 4 << 31 << false;
}

void TestTlUtils::dayNumbersAgreeWithKeyStore() {
    QFETCH(int, year);
    QFETCH(int, month);
    QFETCH(int, day);
    QFETCH(bool, valid);
    double fromKeyStore = 0;
    QCOMPARE(ts::TryEncodeDate(year, month, day, fromKeyStore), valid);
    const double expected = valid ? double(QDate(1899, 12, 30).daysTo(QDate(year, month, day))) : 0;
    QCOMPARE(DateValueOf(year, month, day), expected);
    if (valid)
        QCOMPARE(fromKeyStore, expected);
}

void TestTlUtils::textHelpers() {
    QCOMPARE(TrimSpaces(QStringLiteral("   ")), QString());
    QCOMPARE(TrimSpaces(QStringLiteral("  a b\t ")), QStringLiteral("a b\t"));
    QCOMPARE(LeftText(QStringLiteral("abc"), 0), QString());
    QCOMPARE(LeftText(QStringLiteral("abc"), 2), QStringLiteral("ab"));
    QCOMPARE(LeftText(QStringLiteral("abc"), 9), QStringLiteral("abc"));
    QCOMPARE(RightText(QStringLiteral("abc"), 2), QStringLiteral("bc"));
    QCOMPARE(RightText(QStringLiteral("abc"), 9), QStringLiteral("abc"));
    QCOMPARE(StrRestOf(QStringLiteral("abcdef"), 3), QStringLiteral("cdef"));
    QCOMPARE(StrRestOf(QStringLiteral("abc"), 1), QStringLiteral("abc"));
    QCOMPARE(StrRestOf(QStringLiteral("abc"), 4), QString());
}

void TestTlUtils::textToIntDef_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("value");
    QTest::newRow("blanks around") << QStringLiteral(" 12 ") << 12;
    QTest::newRow("trailing letter") << QStringLiteral("12a") << -7;
    QTest::newRow("negative") << QStringLiteral("-40") << -40;
    QTest::newRow("hex") << QStringLiteral("$1F") << 31;
    QTest::newRow("empty") << QString() << -7;
    QTest::newRow("tab is not a blank") << QStringLiteral("\t5") << -7;
    QTest::newRow("too large") << QStringLiteral("2147483648") << -7;
    QTest::newRow("smallest") << QStringLiteral("-2147483648") << int(-2147483647 - 1);
}

void TestTlUtils::textToIntDef() {
    QFETCH(QString, text);
    QFETCH(int, value);
    QCOMPARE(TextToIntDef(text, -7), value);
}

void TestTlUtils::joinPath_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::newRow("plain") << QStringLiteral("/data") << QStringLiteral("x.ini")
                           << QStringLiteral("/data/x.ini");
    QTest::newRow("folder ends with /")
        << QStringLiteral("/data/") << QStringLiteral("x.ini") << QStringLiteral("/data/x.ini");
    QTest::newRow("name begins with /")
        << QStringLiteral("/data") << QStringLiteral("/x.ini") << QStringLiteral("/data/x.ini");
    QTest::newRow("no folder") << QString() << QStringLiteral("x.ini") << QStringLiteral("x.ini");
}

void TestTlUtils::joinPath() {
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, path);
    QCOMPARE(JoinPath(folder, name), path);
}

void TestTlUtils::fileAttributes() {
    QTemporaryDir dir;
    const QString plain = dir.filePath(QStringLiteral("plain.tvl"));
    const QString hidden = dir.filePath(QStringLiteral(".hidden"));
    const QString locked = dir.filePath(QStringLiteral("locked.tvl"));
    for (const QString& p : {plain, hidden, locked}) {
        QFile f(p);
        QVERIFY(f.open(QIODevice::WriteOnly));
    }
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ReadGroup);
    QCOMPARE(FileAttributes(plain), int(faArchive));
    QCOMPARE(FileAttributes(hidden), faArchive | faHidden);
    QCOMPARE(FileAttributes(dir.path()) & faDirectory, int(faDirectory));
    QCOMPARE(FileAttributes(dir.filePath(QStringLiteral("missing"))), 0);
    // The superuser may write any file, so for it nothing is read-only.
    if (geteuid() != 0)
        QCOMPARE(FileAttributes(locked), faArchive | faReadOnly);
}

QTEST_MAIN(TestTlUtils)
#include "test_tl_utils.moc"
