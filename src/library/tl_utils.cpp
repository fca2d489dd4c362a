#include "tl_utils.h"

#include "tl_lang.h"
#include "ts_util.h"

#include <QApplication>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextCursor>
#include <QToolTip>

#include <array>
#include <cmath>
#include <unistd.h>

// ---- Windows-1252 ---------------------------------------------------------------------------

namespace {

// 0x80..0x9F. The five bytes Windows-1252 leaves undefined keep their C1 control character so
// that every byte survives a round trip through QString.
constexpr std::array<char16_t, 32> kHighControls = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// The byte for C, or -1.
int Cp1252Byte(char16_t c) {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (std::size_t i = 0; i < kHighControls.size(); ++i)
        if (kHighControls[i] == c)
            return static_cast<int>(0x80 + i);
    return -1;
}

} // namespace

QString LibraryText(const QString& key) {
    static const TtvStringTable table = LoadStringTable(QStringLiteral("TtvLibrary"));
    const int i = table.IndexOfKey(key);
    if (i < 0)
        return QLatin1Char('[') + key + QLatin1Char(']');
    return table.Strings.at(i).Texts.at(static_cast<std::size_t>(TranslatorList.CurrentLanguage()));
}

void SecureWipe(QString& text) noexcept {
    if (!text.isEmpty() && !text.isDetached()) {
        // A shared buffer belongs to other copies too; drop ours without touching theirs.
        text.clear();
        return;
    }
    ts::SecureWipe(text.data(), static_cast<std::size_t>(text.size()) * sizeof(QChar));
    text.clear();
}

QString DecodeCp1252(std::string_view bytes) {
    QString text(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
    QChar* out = text.data();
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        *out++ = QChar(b >= 0x80 && b < 0xA0 ? kHighControls[b - 0x80] : char16_t(b));
    }
    return text;
}

bool IsCp1252Char(QChar c) {
    return Cp1252Byte(c.unicode()) >= 0;
}

qsizetype FirstNonCp1252(const QString& text) {
    for (qsizetype i = 0; i < text.size(); ++i)
        if (Cp1252Byte(text.at(i).unicode()) < 0)
            return i;
    return -1;
}

bool EncodeCp1252(const QString& text, std::string& bytes, qsizetype* firstBad) {
    std::string out(static_cast<std::size_t>(text.size()), '\0');
    for (qsizetype i = 0; i < text.size(); ++i) {
        const int b = Cp1252Byte(text.at(i).unicode());
        if (b < 0) {
            bytes.clear();
            if (firstBad)
                *firstBad = i;
            return false;
        }
        out[static_cast<std::size_t>(i)] = static_cast<char>(b);
    }
    bytes = std::move(out);
    if (firstBad)
        *firstBad = -1;
    return true;
}

QString CharacterAt(const QString& text, qsizetype index) {
    if (index < 0 || index >= text.size())
        return {};
    if (text.at(index).isHighSurrogate() && index + 1 < text.size() &&
        text.at(index + 1).isLowSurrogate())
        return text.mid(index, 2);
    return text.mid(index, 1);
}

ECp1252Error::ECp1252Error(const QString& character, qsizetype position)
    : std::runtime_error(Cp1252RefusalText(character).toStdString()), FCharacter(character),
      FPosition(position) {}

std::string EncodeCp1252Checked(const QString& text) {
    std::string bytes;
    qsizetype bad = -1;
    if (!EncodeCp1252(text, bytes, &bad))
        throw ECp1252Error(CharacterAt(text, bad), bad);
    return bytes;
}

QString Cp1252RefusalText(const QString& character) {
    QString shown = character;
    // An invisible character is named by its code so the message still says something.
    const QList<uint> codes = character.toUcs4();
    if (codes.isEmpty() || !QChar::isPrint(char32_t(codes.first())))
        shown = QStringLiteral("U+%1")
                    .arg(codes.isEmpty() ? 0u : codes.first(), 4, 16, QLatin1Char('0'))
                    .toUpper();
    return FormatString(LibraryText(QStringLiteral("MsgCharRefused")), {shown});
}

TtvCp1252Validator::TtvCp1252Validator(QObject* parent) : QValidator(parent) {}

QValidator::State TtvCp1252Validator::validate(QString& input, int& pos) const {
    Q_UNUSED(pos);
    const qsizetype bad = FirstNonCp1252(input);
    if (bad < 0)
        return Acceptable;
    emit Refused(CharacterAt(input, bad));
    return Invalid;
}

void ShowRefusalTip(QWidget* widget, const QString& text) {
    QApplication::beep();
    if (!widget)
        return;
    QToolTip::showText(widget->mapToGlobal(QPoint(0, widget->height())), text, widget);
}

TtvCp1252Validator* InstallCp1252Guard(QLineEdit* edit) {
    auto* validator = new TtvCp1252Validator(edit);
    QObject::connect(validator, &TtvCp1252Validator::Refused, edit,
                     [edit](const QString& c) { ShowRefusalTip(edit, Cp1252RefusalText(c)); });
    edit->setValidator(validator);
    return validator;
}

namespace {

class TTextGuard : public QObject {
public:
    TTextGuard(QPlainTextEdit* edit, TtvTextCheck check)
        : QObject(edit), FEdit(edit), FCheck(std::move(check)), FAccepted(edit->toPlainText()) {
        connect(edit, &QPlainTextEdit::textChanged, this, &TTextGuard::Check);
    }

private:
    void Check() {
        if (FRestoring)
            return;
        const QString text = FEdit->toPlainText();
        const QString refusal = FCheck(text, FAccepted);
        if (refusal.isEmpty()) {
            FAccepted = text;
            return;
        }
        const qsizetype grown = text.size() - FAccepted.size();
        const int caret =
            FEdit->textCursor().position() - static_cast<int>(std::max<qsizetype>(grown, 0));
        FRestoring = true;
        FEdit->setPlainText(FAccepted);
        FRestoring = false;
        QTextCursor cursor = FEdit->textCursor();
        cursor.setPosition(std::clamp<int>(caret, 0, static_cast<int>(FAccepted.size())));
        FEdit->setTextCursor(cursor);
        ShowRefusalTip(FEdit, refusal);
    }

    QPlainTextEdit* FEdit;
    TtvTextCheck FCheck;
    QString FAccepted;
    bool FRestoring = false;
};

} // namespace

void InstallTextGuard(QPlainTextEdit* edit, TtvTextCheck check) {
    new TTextGuard(edit, std::move(check));
}

void InstallCp1252Guard(QPlainTextEdit* edit) {
    InstallTextGuard(edit, [](const QString& text, const QString&) {
        const qsizetype bad = FirstNonCp1252(text);
        return bad < 0 ? QString() : Cp1252RefusalText(CharacterAt(text, bad));
    });
}

// ---- Regional settings ----------------------------------------------------------------------

namespace {

struct TFormatParts {
    QString Letters; // one letter per field, in order ("dMy", "hn")
    QChar Separator; // the first character between the first two fields
    bool Valid = false;
};

// Splits a Qt date or time format into its fields. Quoted literals and the AM/PM marker are
// dropped; seconds too, since the masks know hours and minutes only.
TFormatParts SplitFormat(const QString& format, bool time) {
    TFormatParts parts;
    QString between;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        if (c == u'\'') {
            const qsizetype end = format.indexOf(u'\'', i + 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        qsizetype run = 1;
        while (i + run < format.size() && format.at(i + run) == c)
            ++run;
        QChar field;
        if (!time && c == u'd' && run <= 2)
            field = u'd';
        else if (!time && c == u'M')
            field = u'M';
        else if (!time && c == u'y')
            field = u'y';
        else if (time && (c == u'h' || c == u'H'))
            field = u'h';
        else if (time && c == u'm')
            field = u'n';
        if (!field.isNull()) {
            if (parts.Letters.contains(field))
                return {};
            if (!parts.Letters.isEmpty() && parts.Separator.isNull()) {
                for (const QChar b : between)
                    if (!b.isSpace()) {
                        parts.Separator = b;
                        break;
                    }
            }
            parts.Letters += field;
            between.clear();
        } else if (!c.isLetter()) {
            between += QString(run, c);
        }
        i += run;
    }
    parts.Valid = parts.Letters.size() == (time ? 2 : 3) && !parts.Separator.isNull();
    return parts;
}

QString MaskOf(const QString& letters, QChar sep) {
    QString mask;
    for (const QChar l : letters) {
        if (!mask.isEmpty())
            mask += sep;
        if (l == u'y')
            mask += QStringLiteral("yyyy");
        else
            mask += QString(2, l);
    }
    return mask;
}

TtvRegionalSettings& CurrentSettings() {
    static TtvRegionalSettings settings = TtvRegionalSettings::FromLocale(QLocale::system());
    return settings;
}

} // namespace

TtvRegionalSettings TtvRegionalSettings::FromLocale(const QLocale& locale) {
    TtvRegionalSettings s;
    const TFormatParts date = SplitFormat(locale.dateFormat(QLocale::ShortFormat), false);
    if (date.Valid) {
        s.DateSeparator = date.Separator;
        s.ShortDateFormat = MaskOf(date.Letters, date.Separator);
    }
    const TFormatParts time = SplitFormat(locale.timeFormat(QLocale::ShortFormat), true);
    if (time.Valid) {
        s.TimeSeparator = time.Separator;
        s.ShortTimeFormat = MaskOf(time.Letters, time.Separator);
    }
    const QString point = locale.decimalPoint();
    if (!point.isEmpty())
        s.DecimalSeparator = point.at(0);
    s.CurrencySymbol = locale.currencySymbol(QLocale::CurrencySymbol);
    const QString sample = locale.toCurrencyString(1.0);
    const qsizetype at = s.CurrencySymbol.isEmpty() ? -1 : sample.indexOf(s.CurrencySymbol);
    if (at < 0) {
        s.CurrencyFormat = 0;
    } else if (at == 0) {
        const qsizetype next = s.CurrencySymbol.size();
        s.CurrencyFormat = next < sample.size() && sample.at(next).isSpace() ? 2 : 0;
    } else {
        s.CurrencyFormat = sample.at(at - 1).isSpace() ? 3 : 1;
    }
    return s;
}

const TtvRegionalSettings& RegionalSettings() {
    return CurrentSettings();
}

void SetRegionalSettings(const TtvRegionalSettings& settings) {
    CurrentSettings() = settings;
}

// ---- Date values ----------------------------------------------------------------------------

namespace {
const QDate kDateBase(1899, 12, 30);
}

double DateValueOf(int year, int month, int day) {
    const QDate date(year, month, day);
    if (!date.isValid())
        return 0;
    return static_cast<double>(kDateBase.daysTo(date));
}

bool DecodeDateValue(double date, int& year, int& month, int& day) {
    if (date == 0 || !std::isfinite(date) || std::abs(date) > 3.0e6)
        return false;
    const QDate d = kDateBase.addDays(static_cast<qint64>(std::floor(date)));
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return false;
    year = d.year();
    month = d.month();
    day = d.day();
    return true;
}

// ---- Text and file helpers ------------------------------------------------------------------

QString ReplaceText(const QString& text, const QString& pattern, const QString& replacement) {
    if (pattern.isEmpty())
        return text;
    QString result = text;
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = result.indexOf(pattern, from, Qt::CaseInsensitive);
        if (at < 0)
            return result;
        result.replace(at, pattern.size(), replacement);
        // The search starts again at the beginning of the new text; nothing before this
        // point can match except where the replacement joins what precedes it.
        from = std::max<qsizetype>(0, at - pattern.size() + 1);
    }
}

QString DateToText(double date) {
    int y = 0, m = 0, d = 0;
    if (!DecodeDateValue(date, y, m, d))
        return {};
    const QChar sep = RegionalSettings().DateSeparator;
    return QStringLiteral("%1%2%3%4%5")
        .arg(d, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(m, 2, 10, QLatin1Char('0'))
        .arg(sep)
        .arg(y, 4, 10, QLatin1Char('0'));
}

QString StrRestOf(const QString& text, int n) {
    return text.mid(std::max(n, 1) - 1);
}

int TextToIntDef(const QString& text, int defaultValue) {
    const QString t = TrimSpaces(text);
    if (t.isEmpty())
        return defaultValue;
    qsizetype i = 0;
    bool negative = false;
    if (t.at(0) == u'+' || t.at(0) == u'-') {
        negative = t.at(0) == u'-';
        ++i;
    }
    int base = 10;
    if (t.mid(i, 1) == QLatin1String("$")) {
        base = 16;
        ++i;
    } else if (t.mid(i, 2).compare(QLatin1String("0x"), Qt::CaseInsensitive) == 0) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return defaultValue;
    qint64 value = 0;
    for (; i < t.size(); ++i) {
        const int digit = t.at(i).isDigit() && t.at(i).unicode() < 0x80 ? t.at(i).unicode() - u'0'
                          : base == 16 && QStringLiteral("abcdef").contains(t.at(i).toLower())
                              ? t.at(i).toLower().unicode() - u'a' + 10
                              : -1;
        if (digit < 0)
            return defaultValue;
        value = value * base + digit;
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return defaultValue;
    }
    if (negative)
        value = -value;
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        return defaultValue;
    return static_cast<int>(value);
}

QString TrimSpaces(const QString& text) {
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == u' ')
        ++first;
    while (last > first && text.at(last - 1) == u' ')
        --last;
    return text.mid(first, last - first);
}

QString LeftText(const QString& text, int n) {
    return n <= 0 ? QString() : text.left(n);
}

QString RightText(const QString& text, int n) {
    return n <= 0 ? QString() : text.right(n);
}

QString JoinPath(const QString& folder, const QString& name) {
    if (folder.isEmpty())
        return name;
    if (folder.endsWith(u'/') || name.startsWith(u'/'))
        return folder + name;
    return folder + u'/' + name;
}

int FileAttributes(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return 0;
    int bits = info.isDir() ? faDirectory : faArchive;
    if (info.fileName().startsWith(u'.'))
        bits |= faHidden;
    if (::access(QFile::encodeName(path).constData(), W_OK) != 0)
        bits |= faReadOnly;
    return bits;
}
