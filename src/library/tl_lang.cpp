#include "tl_lang.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMetaProperty>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QWidget>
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

// "items[3]" -> ("items", 3); a plain property gives index -1.
bool SplitIndexed(const QString& property, QString& base, int& index) {
    static const QRegularExpression re(QStringLiteral("^(\\w+)\\[(\\d+)\\]$"));
    const auto m = re.match(property);
    if (!m.hasMatch()) {
        base = property;
        index = -1;
        return true;
    }
    base = m.captured(1);
    bool ok = false;
    index = m.captured(2).toInt(&ok);
    return ok;
}

bool IsValidProperty(const QString& property) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_]\\w*(\\[\\d+\\])?$"));
    return plain.match(property).hasMatch();
}

// Writes text into one property; false when the object has no such property or entry.
bool WriteProperty(QObject* target, const QString& property, const QString& text, bool dryRun) {
    QString base;
    int index = -1;
    SplitIndexed(property, base, index);
    if (index < 0) {
        const QByteArray name = base.toLatin1();
        const int p = target->metaObject()->indexOfProperty(name.constData());
        if (p < 0 || !target->metaObject()->property(p).isWritable())
            return false;
        if (!dryRun)
            target->setProperty(name.constData(), text);
        return true;
    }
    if (base == u"items") {
        if (auto* combo = qobject_cast<QComboBox*>(target); combo && index < combo->count()) {
            if (!dryRun)
                combo->setItemText(index, text);
            return true;
        }
        if (auto* list = qobject_cast<QListWidget*>(target); list && index < list->count()) {
            if (!dryRun)
                list->item(index)->setText(text);
            return true;
        }
        return false;
    }
    if (base == u"tabText") {
        if (auto* tabs = qobject_cast<QTabWidget*>(target); tabs && index < tabs->count()) {
            if (!dryRun)
                tabs->setTabText(index, text);
            return true;
        }
        return false;
    }
    if (base == u"headerText") {
        if (auto* tree = qobject_cast<QTreeWidget*>(target); tree && index < tree->columnCount()) {
            if (!dryRun)
                tree->headerItem()->setText(index, text);
            return true;
        }
        if (auto* table = qobject_cast<QTableWidget*>(target);
            table && index < table->columnCount()) {
            if (!dryRun) {
                if (auto* item = table->horizontalHeaderItem(index))
                    item->setText(text);
                else
                    table->setHorizontalHeaderItem(index, new QTableWidgetItem(text));
            }
            return true;
        }
        return false;
    }
    return false;
}

QObject* FindControl(QWidget* owner, const QString& name) {
    if (!owner)
        return nullptr;
    if (owner->objectName() == name)
        return owner;
    return owner->findChild<QObject*>(name);
}

} // namespace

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
        if (!IsValidProperty(property)) {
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

TtvTranslator::TtvTranslator(QWidget* owner, const QString& tableName)
    : TtvTranslator(owner, LoadStringTable(tableName)) {}

TtvTranslator::TtvTranslator(QWidget* owner, TtvStringTable table)
    : QObject(owner), FOwner(owner), FTable(std::move(table)) {
    setObjectName(QStringLiteral("Translator"));
    TranslatorList.Add(this);
}

TtvTranslator::~TtvTranslator() {
    TranslatorList.Remove(this);
}

void TtvTranslator::Loaded() {
    // The controls are created without texts; the table gives them the texts of the
    // current language, as if they had been laid out in it.
    ApplyLanguage(TranslatorList.CurrentLanguage());
}

QString TtvTranslator::Language() const {
    return Names()[FLanguage];
}

void TtvTranslator::SetLanguage(const QString& name) {
    const auto& names = Names();
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        throw TtvLanguageError(name);
    const int index = static_cast<int>(it - names.begin());
    if (index == FLanguage && FLoaded)
        return;
    ApplyLanguage(index);
}

void TtvTranslator::ApplyLanguage(int index) {
    emit BeforeLanguageChange();
    FLanguage = index;
    FLoaded = true;
    for (const TtvPropertyRow& row : std::as_const(FTable.Properties)) {
        if (!row.Translate)
            continue;
        if (QObject* target = FindControl(FOwner, row.Control))
            WriteProperty(target, row.Property, row.Texts[index], false);
    }
    emit AfterLanguageChange();
}

QString TtvTranslator::GetString(const QString& key) const {
    const int i = FTable.IndexOfKey(key);
    if (i < 0)
        return QStringLiteral("[%1]").arg(key);
    return FTable.Strings.at(i).Texts[FLanguage];
}

QStringList TtvTranslator::LanguageNames() const {
    const auto& names = Names();
    return {names.begin(), names.end()};
}

QStringList TtvTranslator::UnresolvedRows() const {
    QStringList result;
    for (const TtvPropertyRow& row : FTable.Properties) {
        QObject* target = FindControl(FOwner, row.Control);
        if (!target)
            result.append(
                QStringLiteral("line %1: no control '%2'").arg(row.Line).arg(row.Control));
        else if (!WriteProperty(target, row.Property, QString(), true))
            result.append(QStringLiteral("line %1: %2 has no property '%3'")
                              .arg(row.Line)
                              .arg(row.Control, row.Property));
    }
    return result;
}

int TtvTranslatorList::LanguageIndexOf(const QString& name) {
    return name.compare(Names()[LanguageEnglish], Qt::CaseInsensitive) == 0 ? LanguageEnglish
                                                                            : LanguageGerman;
}

QString TtvTranslatorList::LanguageNameOf(int index) {
    Q_ASSERT(index >= 0 && index < LanguageCount);
    return Names()[index == LanguageEnglish ? LanguageEnglish : LanguageGerman];
}

void TtvTranslatorList::SwitchLanguage(int index) {
    FCurrent = index == LanguageEnglish ? LanguageEnglish : LanguageGerman;
    const QString name = LanguageNameOf(FCurrent);
    // A translator created or destroyed by a re-texted window must not upset the walk.
    for (size_t i = 0; i < FItems.size(); ++i)
        FItems[i]->SetLanguage(name);
}

void TtvTranslatorList::Add(TtvTranslator* translator) {
    if (std::find(FItems.begin(), FItems.end(), translator) == FItems.end())
        FItems.push_back(translator);
}

void TtvTranslatorList::Remove(TtvTranslator* translator) {
    FItems.erase(std::remove(FItems.begin(), FItems.end(), translator), FItems.end());
}

QString FormatString(const QString& pattern, const QVariantList& args) {
    QString out;
    out.reserve(pattern.size() + 16);
    qsizetype next = 0;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern.at(i);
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
