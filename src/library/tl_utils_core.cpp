#include "tl_utils_core.h"

#include "tl_lang.h"
#include "ts_cp1252.h"
#include "ts_util.h"

#include <QFile>
#include <QFileInfo>

#include <limits>
#include <unistd.h>

// ---- Windows-1252 ---------------------------------------------------------------------------

namespace {

std::u16string_view Utf16Of(const QString& text) {
    return {reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())};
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
    for (const char ch : bytes)
        *out++ = QChar(ts::Cp1252ToUnicode(static_cast<unsigned char>(ch)));
    return text;
}

bool IsCp1252Char(QChar c) {
    return ts::UnicodeToCp1252(c.unicode()) >= 0;
}

qsizetype FirstNonCp1252(const QString& text) {
    const auto refusal = ts::FirstNonCp1252(Utf16Of(text));
    return refusal ? static_cast<qsizetype>(refusal->Position) : -1;
}

bool EncodeCp1252(const QString& text, std::string& bytes, qsizetype* firstBad) {
    const auto refusal = ts::EncodeCp1252(Utf16Of(text), bytes);
    if (firstBad)
        *firstBad = refusal ? static_cast<qsizetype>(refusal->Position) : -1;
    return !refusal;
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

// ---- Date values ----------------------------------------------------------------------------

double DateValueOf(int year, int month, int day) {
    double date = 0;
    return ts::TryEncodeDate(year, month, day, date) ? date : 0;
}

bool DecodeDateValue(double date, int& year, int& month, int& day) {
    return date != 0 && ts::TryDecodeDate(date, year, month, day);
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
    // A file nobody may write is read-only even for the superuser, whom access() always lets
    // write.
    const QFile::Permissions anyWrite = QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;
    if ((!info.isDir() && !(info.permissions() & anyWrite)) ||
        ::access(QFile::encodeName(path).constData(), W_OK) != 0)
        bits |= faReadOnly;
    return bits;
}
