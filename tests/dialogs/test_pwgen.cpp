#include "modal_script.h"
#include "tl_lang.h"
#include "ts_pwgen.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QSet>
#include <QSpinBox>
#include <QTest>

#include <deque>

namespace {

const QString Specials = QStringLiteral("*.:()/\\%&+");

bool IsCapital(QChar c) {
    return c >= u'A' && c <= u'Z';
}
bool IsSmall(QChar c) {
    return c >= u'a' && c <= u'z';
}

// Bits handed out from a list, to see which draws RandomBelow keeps.
struct TScriptedBits {
    std::deque<std::uint32_t> Values;
    std::uint32_t operator()() {
        const std::uint32_t v = Values.front();
        Values.pop_front();
        return v;
    }
};

} // namespace

class TestPwgen : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { TranslatorList.SwitchLanguage(LanguageGerman); }

    void randomBelowThrowsAwayTheBiasedTop_data();
    void randomBelowThrowsAwayTheBiasedTop();
    void lengthOutsideTheRangeGivesNothing();
    void rulesHoldOverManyDraws_data();
    void rulesHoldOverManyDraws();
    void shortestWithDigitAndSpecial();
    void everyCharacterOfTheTableCanAppear();
    void dialogStartsWithSixCapitals();
    void dialogHandsBackTheShownProposal();
    void dialogTextsInBothLanguages();
};

void TestPwgen::randomBelowThrowsAwayTheBiasedTop_data() {
    QTest::addColumn<quint32>("n");
    QTest::addColumn<QList<quint32>>("draws");
    QTest::addColumn<quint32>("expected");
    QTest::addColumn<int>("used");
    // 2^32 = 429496729 * 10 + 6: the six values from 4294967290 on would favour 0 to 5.
    QTest::newRow("top value refused") << 10u << QList<quint32>{0xFFFFFFFFu, 17u} << 7u << 2;
    QTest::newRow("first refused value") << 10u << QList<quint32>{4294967290u, 3u} << 3u << 2;
    QTest::newRow("last kept value") << 10u << QList<quint32>{4294967289u, 3u} << 9u << 1;
    QTest::newRow("power of two keeps all") << 16u << QList<quint32>{0xFFFFFFFFu} << 15u << 1;
    QTest::newRow("one choice draws nothing") << 1u << QList<quint32>{} << 0u << 0;
}

void TestPwgen::randomBelowThrowsAwayTheBiasedTop() {
    QFETCH(quint32, n);
    QFETCH(QList<quint32>, draws);
    QFETCH(quint32, expected);
    QFETCH(int, used);
    auto bits = std::make_shared<TScriptedBits>();
    bits->Values.assign(draws.begin(), draws.end());
    QCOMPARE(RandomBelow(n, [bits] { return (*bits)(); }), expected);
    QCOMPARE(int(draws.size() - bits->Values.size()), used);
}

void TestPwgen::lengthOutsideTheRangeGivesNothing() {
    for (int length : {-1, 0, 2, 16, 40})
        QVERIFY2(GeneratePassword(length, true, true, true).isEmpty(),
                 qPrintable(QString::number(length)));
}

void TestPwgen::rulesHoldOverManyDraws_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("digits");
    QTest::addColumn<bool>("special");
    QTest::addColumn<bool>("small");
    for (int length : {3, 4, 6, 15})
        for (int mask = 0; mask < 8; ++mask)
            QTest::addRow("len %d%s%s%s", length, mask & 1 ? " digits" : "",
                          mask & 2 ? " special" : "", mask & 4 ? " small" : "")
                << length << bool(mask & 1) << bool(mask & 2) << bool(mask & 4);
}

void TestPwgen::rulesHoldOverManyDraws() {
    QFETCH(int, length);
    QFETCH(bool, digits);
    QFETCH(bool, special);
    QFETCH(bool, small);
    for (int draw = 0; draw < 1500; ++draw) {
        const QString pw = GeneratePassword(length, digits, special, small);
        const auto fail = [&pw](const char* rule) {
            return qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(rule), pw));
        };
        QVERIFY2(pw.size() == length, fail("length"));
        QVERIFY2(IsCapital(pw.at(0)), fail("first character a capital"));
        int digitCount = 0, specialCount = 0, smallCount = 0;
        for (qsizetype i = 0; i < pw.size(); ++i) {
            const QChar c = pw.at(i);
            digitCount += c.isDigit();
            specialCount += Specials.contains(c);
            smallCount += IsSmall(c);
            QVERIFY2(c.isDigit() || Specials.contains(c) || IsCapital(c) || IsSmall(c),
                     fail("character from the table"));
            if (small && i > 0)
                QVERIFY2(pw.at(i - 1) != c, fail("no equal neighbours"));
        }
        QVERIFY2(digits ? digitCount >= 1 : digitCount == 0, fail("digits"));
        QVERIFY2(specialCount == (special ? 1 : 0), fail("one special character"));
        if (!small)
            QVERIFY2(smallCount == 0, fail("no small letters"));
    }
}

// Three positions: the capital, then the forced digit and the special character in either
// order; both orders come up.
void TestPwgen::shortestWithDigitAndSpecial() {
    QSet<bool> digitFirst;
    for (int draw = 0; draw < 200; ++draw) {
        const QString pw = GeneratePassword(3, true, true, false);
        QVERIFY2(IsCapital(pw.at(0)), qPrintable(pw));
        const bool d1 = pw.at(1).isDigit() && Specials.contains(pw.at(2));
        const bool d2 = pw.at(2).isDigit() && Specials.contains(pw.at(1));
        QVERIFY2(d1 || d2, qPrintable(pw));
        digitFirst.insert(d1);
    }
    QCOMPARE(digitFirst.size(), 2);
}

void TestPwgen::everyCharacterOfTheTableCanAppear() {
    const QString table = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") +
                          QStringLiteral("0123456789") + Specials;
    QSet<QChar> seen;
    for (int draw = 0; draw < 3000 && seen.size() < table.size(); ++draw)
        for (QChar c : GeneratePassword(15, true, true, true))
            seen.insert(c);
    for (QChar c : table)
        QVERIFY2(seen.contains(c), qPrintable(QString(c)));
    QCOMPARE(seen.size(), table.size());
}

void TestPwgen::dialogStartsWithSixCapitals() {
    TwGeneratePassword dialog;
    QCOMPARE(dialog.edLength->value(), 6);
    QCOMPARE(dialog.edLength->minimum(), 3);
    QCOMPARE(dialog.edLength->maximum(), 15);
    QVERIFY(!dialog.cbDigits->isChecked());
    QVERIFY(!dialog.cbSpecial->isChecked());
    QVERIFY(!dialog.cbSmall->isChecked());
    QVERIFY(dialog.edPassword->isReadOnly());
    QCOMPARE(dialog.edPassword->maxLength(), 40);
    ModalScript script;
    QString shown;
    script.Then([&shown](QWidget* w) {
        shown = w->findChild<QLineEdit*>("edPassword")->text();
        ClickLater(w, "btCancel");
    });
    script.Start();
    QVERIFY(!dialog.Execute());
    QVERIFY(!script.TimedOut());
    QCOMPARE(shown.size(), 6);
    for (QChar c : shown)
        QVERIFY2(IsCapital(c), qPrintable(shown));
}

void TestPwgen::dialogHandsBackTheShownProposal() {
    TwGeneratePassword dialog;
    ModalScript script;
    QString shown;
    script.Then([&shown](QWidget* w) {
        w->findChild<QSpinBox*>("edLength")->setValue(12);
        w->findChild<QCheckBox*>("cbDigits")->setChecked(true);
        w->findChild<QCheckBox*>("cbSmall")->setChecked(true);
        w->findChild<QAbstractButton*>("btGenerate")->click();
        shown = w->findChild<QLineEdit*>("edPassword")->text();
        ClickLater(w, "btOk");
    });
    script.Start();
    QVERIFY(dialog.Execute());
    QCOMPARE(shown.size(), 12);
    QCOMPARE(dialog.GeneratedPassword(), shown);
}

void TestPwgen::dialogTextsInBothLanguages() {
    TwGeneratePassword dialog;
    QVERIFY2(dialog.Translator->UnresolvedRows().isEmpty(),
             qPrintable(dialog.Translator->UnresolvedRows().join(", ")));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Passwort generieren"));
    QCOMPARE(dialog.cbSpecial->text(), QStringLiteral("&Sonderzeichen"));
    TranslatorList.SwitchLanguage(LanguageEnglish);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Generate Password"));
    QCOMPARE(dialog.txHeadline->text(),
             QStringLiteral("Set the options for the password and click \"Generate\"."));
    QCOMPARE(dialog.cbSmall->text(), QStringLiteral("&Small letters"));
}

QTEST_MAIN(TestPwgen)
#include "test_pwgen.moc"
