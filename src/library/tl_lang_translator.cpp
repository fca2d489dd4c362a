// Texting the windows from their string tables, and switching the language of every window.
#include "tl_lang.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QListWidget>
#include <QMetaProperty>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTranslator>
#include <QTreeWidget>
#include <QWidget>
#include <algorithm>
#include <memory>

namespace {

// Writes text into one property; false when the object has no such property or entry.
bool WriteProperty(QObject* target, const QString& property, const QString& text, bool dryRun) {
    QString base;
    int index = -1;
    if (!SplitPropertyName(property, &base, &index))
        return false;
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
    return TtvTranslatorList::LanguageNameOf(FLanguage);
}

void TtvTranslator::SetLanguage(const QString& name) {
    const QStringList names = LanguageNames();
    const int index = static_cast<int>(names.indexOf(name));
    if (index < 0)
        throw TtvLanguageError(name);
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
    QStringList names;
    for (int i = 0; i < LanguageCount; ++i)
        names.append(TtvTranslatorList::LanguageNameOf(i));
    return names;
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

namespace {

// Qt's own texts, the names of the keys in menu shortcuts among them ("Strg+N"), follow the
// program's language. Qt speaks English without a translator.
void FollowWithQtTexts(int language) {
    static QPointer<QTranslator> qtTexts;
    if (language != LanguageGerman) {
        delete qtTexts;
        return;
    }
    if (qtTexts || !QCoreApplication::instance())
        return;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    if (translator->load(QStringLiteral("qtbase_de"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator.get()))
        qtTexts = translator.release();
}

} // namespace

void TtvTranslatorList::SwitchLanguage(int index) {
    FCurrent = index == LanguageEnglish ? LanguageEnglish : LanguageGerman;
    FollowWithQtTexts(FCurrent);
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
