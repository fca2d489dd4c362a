// The string tables and the language of the process, on Qt Core alone (tvlcli reads settings
// files through them); texting the windows is in tl_lang_translator.cpp.
#include "tl_lang.h"

#include <QDir>
#include <QFile>

#include <algorithm>

constinit TtvTranslatorList TranslatorList;

namespace {

const std::array<QString, LanguageCount>& Names() {
    static const std::array<QString, LanguageCount> names = {QStringLiteral("Deutsch"),
                                                             QStringLiteral("English")};
    return names;
}

// Undoes the escapes of a text column; false on a backslash that starts no known escape.
bool Unescape(const QString& field, QString& out) {
    out.clear();
    out.reserve(field.size());
    for (qsizetype i = 0; i < field.size(); ++i) {
        const QChar c = field.at(i);
        if (c != u'\\') {
            out += c;
            continue;
        }
        if (i + 1 >= field.size())
            return false;
        const QChar e = field.at(++i);
        if (e == u'n')
            out += u'\n';
        else if (e == u't')
            out += u'\t';
        else if (e == u'\\')
            out += u'\\';
        else if (e == u'=')
            out += u'=';
        else
            return false;
    }
    return true;
}

} // namespace

bool SplitPropertyName(QStringView property, QString* name, int* index) {
    // Plain comparisons rather than a regular expression: this runs for every row of the
    // tables at start, and a pattern would load and compile a regex engine for it.
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    const auto isWordChar = [&](QChar c) {
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' || isDigit(c);
    };
    qsizetype end = 0;
    while (end < property.size() && isWordChar(property[end]))
        ++end;
    if (end == 0 || isDigit(property[0]))
        return false;
    int at = -1;
    if (end < property.size()) {
        const QStringView digits = property.sliced(end);
        if (digits.size() < 3 || digits.front() != u'[' || digits.back() != u']')
            return false;
        const QStringView number = digits.sliced(1, digits.size() - 2);
        if (!std::all_of(number.begin(), number.end(), isDigit))
            return false;
        bool ok = false;
        at = number.toInt(&ok);
        if (!ok)
            return false;
    }
    if (name)
        *name = property.first(end).toString();
    if (index)
        *index = at;
    return true;
}

TtvLanguageError::TtvLanguageError(const QString& name)
    : std::runtime_error(QStringLiteral("Unknown language '%1'").arg(name).toStdString()) {}

int TtvStringTable::IndexOfKey(const QString& key) const {
    for (int i = 0; i < Strings.size(); ++i)
        if (Strings.at(i).Key == key)
            return i;
    return -1;
}

TtvStringTable ParseStringTable(const QString& text, QStringList* errors) {
    TtvStringTable table;
    auto fail = [errors](int line, const QString& reason) {
        if (errors)
            errors->append(QStringLiteral("line %1: %2").arg(line).arg(reason));
    };
    const QStringList lines = text.split(u'\n');
    for (int n = 0; n < lines.size(); ++n) {
        const int lineNo = n + 1;
        QString line = lines.at(n);
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u'#'))
            continue;
        const QStringList cols = line.split(u'\t');
        const QString kind = cols.at(0);
        if (kind == u"kind")
            continue;
        if (kind != u"prop" && kind != u"runtime" && kind != u"str") {
            fail(lineNo, QStringLiteral("unknown kind '%1'").arg(kind));
            continue;
        }
        const bool runtimeRow = kind == u"runtime";
        const bool columnsOk = cols.size() == 5 || (runtimeRow && cols.size() == 3);
        if (!columnsOk) {
            fail(lineNo, QStringLiteral("%1 columns instead of 5").arg(cols.size()));
            continue;
        }
        const QString name = cols.at(1).trimmed();
        const QString property = cols.at(2).trimmed();
        if (name.isEmpty()) {
            fail(lineNo, QStringLiteral("empty name"));
            continue;
        }
        std::array<QString, LanguageCount> texts;
        if (cols.size() == 5) {
            bool escapesOk = Unescape(cols.at(3), texts[LanguageGerman]);
            if (cols.at(4) == u"=")
                texts[LanguageEnglish] = texts[LanguageGerman];
            else
                escapesOk = Unescape(cols.at(4), texts[LanguageEnglish]) && escapesOk;
            if (!escapesOk) {
                fail(lineNo, QStringLiteral("bad escape"));
                continue;
            }
        }
        if (kind == u"str") {
            if (property != u"-" && !property.isEmpty()) {
                fail(lineNo, QStringLiteral("code string with a property '%1'").arg(property));
                continue;
            }
            if (table.IndexOfKey(name) >= 0) {
                fail(lineNo, QStringLiteral("duplicate key '%1'").arg(name));
                continue;
            }
            table.Strings.append(TtvCodeString{name, texts, lineNo});
            continue;
        }
        if (!SplitPropertyName(property, nullptr, nullptr)) {
            fail(lineNo, QStringLiteral("bad property '%1'").arg(property));
            continue;
        }
        if (runtimeRow && (!texts[0].isEmpty() || !texts[1].isEmpty())) {
            fail(lineNo, QStringLiteral("runtime row with texts"));
            continue;
        }
        table.Properties.append(TtvPropertyRow{name, property, !runtimeRow, texts, lineNo});
    }
    return table;
}

TtvStringTable LoadStringTable(const QString& name, QStringList* errors) {
    QFile file(QStringLiteral(":/strings/%1.tsv").arg(name));
    if (!file.open(QIODevice::ReadOnly)) {
        if (errors)
            errors->append(QStringLiteral("no string table '%1'").arg(name));
        return {};
    }
    return ParseStringTable(QString::fromUtf8(file.readAll()), errors);
}

QStringList StringTableNames() {
    QStringList names;
    const QStringList files =
        QDir(QStringLiteral(":/strings")).entryList({QStringLiteral("*.tsv")}, QDir::Files);
    for (const QString& f : files)
        names.append(f.chopped(4));
    return names;
}

int TtvTranslatorList::LanguageIndexOf(const QString& name) {
    return name.compare(Names()[LanguageEnglish], Qt::CaseInsensitive) == 0 ? LanguageEnglish
                                                                            : LanguageGerman;
}

QString TtvTranslatorList::LanguageNameOf(int index) {
    Q_ASSERT(index >= 0 && index < LanguageCount);
    return Names()[index == LanguageEnglish ? LanguageEnglish : LanguageGerman];
}

bool IsSingularCount(qlonglong count) {
    return count == 1;
}

QString FormatString(const QString& pattern, const QVariantList& args) {
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
        if (c == u'{' && next > 0) {
            // "{singular|plural}": one bar and no other brace up to the closing one.
            const qsizetype close = pattern.indexOf(u'}', i + 1);
            const QStringView inside =
                close < 0 ? QStringView() : QStringView(pattern).sliced(i + 1, close - i - 1);
            const qsizetype bar = inside.indexOf(u'|');
            if (close > 0 && bar >= 0 && inside.count(u'|') == 1 && !inside.contains(u'{')) {
                const bool singular = IsSingularCount(args.at(next - 1).toLongLong());
                out += singular ? inside.first(bar) : inside.sliced(bar + 1);
                i = close;
                continue;
            }
        }
        if (c != u'%' || i + 1 >= pattern.size()) {
            out += c;
            continue;
        }
        const QChar f = pattern.at(i + 1);
        if (f == u'%') {
            out += u'%';
            ++i;
        } else if ((f == u's' || f == u'd') && next < args.size()) {
            const QVariant& v = args.at(next++);
            out += f == u's' ? v.toString() : QString::number(v.toLongLong());
            ++i;
        } else {
            out += c;
        }
    }
    return out;
}
