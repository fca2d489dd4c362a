// Per-window string tables in German and English, and the process-wide language switch.
//
// Every window owns one TtvTranslator (objectName "Translator") that holds the window's
// table: property rows that text the window's controls (found by objectName) and code
// strings that the window's code looks up with GetString. The tables are tab-separated
// files compiled in as Qt resources under ":/strings/<table>.tsv"; their format is
// described in resources/library/strings/README.md.
//
// Typical use in a window's constructor, after every control has its objectName:
//
//     Translator = new TtvTranslator(this, "TwKeyProperties");
//     Translator->Loaded();   // texts the controls in the current language
//     setWindowTitle(Translator->GetString("CaptionNew"));
//
// Switching the language of the whole process:
//
//     TranslatorList.SwitchLanguage(TranslatorList.LanguageIndexOf("English"));
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <stdexcept>
#include <vector>

class QWidget;

inline constexpr int LanguageCount = 2;
inline constexpr int LanguageGerman = 0;
inline constexpr int LanguageEnglish = 1;

// Raised when a table is asked to show a language it does not hold. The message reads
// "Unknown language 'name'".
class TtvLanguageError : public std::runtime_error {
public:
    explicit TtvLanguageError(const QString& name);
};

// One row that texts one property of one control of the window.
struct TtvPropertyRow {
    QString Control;       // objectName of the control, or of the window itself
    QString Property;      // Qt property ("text", "toolTip", "windowTitle", ...) or "items[n]" ...
    bool Translate = true; // false: the window's code owns this property, the table leaves it
    std::array<QString, LanguageCount> Texts; // German, English
    int Line = 0;                             // line in the table file, for error reports
};

// One code string, looked up by key.
struct TtvCodeString {
    QString Key;
    std::array<QString, LanguageCount> Texts; // German, English
    int Line = 0;
};

// The parsed content of one window's table.
struct TtvStringTable {
    QList<TtvPropertyRow> Properties; // in file order
    QList<TtvCodeString> Strings;     // in file order, keys unique

    // Index into Strings, or -1.
    int IndexOfKey(const QString& key) const;
};

// A property of a table row: a name of ASCII letters, digits and underscores that does not
// begin with a digit, with an optional index in brackets: "items[3]" gives ("items", 3),
// "caption" gives ("caption", -1). False for anything else, an index too large included.
bool SplitPropertyName(QStringView property, QString* name, int* index);

// Parses a table in the tab-separated format. Malformed rows are skipped; each one adds a
// message "line N: reason" to *errors when errors is given.
TtvStringTable ParseStringTable(const QString& text, QStringList* errors = nullptr);

// Loads ":/strings/<name>.tsv". A missing resource gives an empty table and an error.
TtvStringTable LoadStringTable(const QString& name, QStringList* errors = nullptr);

// Names of every table compiled into the program (the file names without ".tsv").
QStringList StringTableNames();

class TtvTranslator : public QObject {
    Q_OBJECT
public:
    // Loads the table named tableName from the resources; the translator becomes a child of
    // owner named "Translator" and is added to TranslatorList.
    TtvTranslator(QWidget* owner, const QString& tableName);
    TtvTranslator(QWidget* owner, TtvStringTable table);
    ~TtvTranslator() override;

    // Call once the owner's controls exist: writes the texts of TranslatorList's current
    // language into every translated property. A language the table does not hold is
    // ignored here, the window keeps the texts it has.
    void Loaded();

    // The name of the language shown ("Deutsch" before the first switch).
    QString Language() const;
    int LanguageIndex() const { return FLanguage; }
    // Re-texts the owner window. The same language again does nothing; a name other than
    // exactly "Deutsch" or "English" raises TtvLanguageError and changes nothing.
    void SetLanguage(const QString& name);

    // The text of the shown language for key; "[key]" when the table has no such key. An
    // empty text stays empty (no fallback to the other language).
    QString GetString(const QString& key) const;

    // The table's language names in column order: "Deutsch", "English".
    QStringList LanguageNames() const;

    const TtvStringTable& Table() const { return FTable; }

    // Property rows whose control or property the owner does not have (for tests of a
    // window: a typo in a table shows up here).
    QStringList UnresolvedRows() const;

signals:
    void BeforeLanguageChange();
    void AfterLanguageChange();

private:
    void ApplyLanguage(int index);

    QWidget* FOwner;
    TtvStringTable FTable;
    int FLanguage = LanguageGerman;
    bool FLoaded = false;
};

// The list of live translators and the current language of the process.
class TtvTranslatorList {
public:
    constexpr TtvTranslatorList() = default;
    TtvTranslatorList(const TtvTranslatorList&) = delete;
    TtvTranslatorList& operator=(const TtvTranslatorList&) = delete;

    // 1 for "English" in any letter case, 0 for everything else.
    static int LanguageIndexOf(const QString& name);
    // "Deutsch" for 0, "English" for 1.
    static QString LanguageNameOf(int index);

    // Stores index as the current language first, then sets the language of every listed
    // translator in creation order. A TtvLanguageError of one ends the switch there.
    void SwitchLanguage(int index);
    int CurrentLanguage() const { return FCurrent; }
    QString CurrentLanguageName() const { return LanguageNameOf(FCurrent); }

    int Count() const { return static_cast<int>(FItems.size()); }
    TtvTranslator* Items(int i) const { return FItems.at(static_cast<size_t>(i)); }
    void Add(TtvTranslator* translator);
    void Remove(TtvTranslator* translator);

private:
    std::vector<TtvTranslator*> FItems;
    int FCurrent = LanguageGerman;
};

extern constinit TtvTranslatorList TranslatorList;

// Whether a count takes the singular in German and English: only 1 does ("1 Schlüssel wurde",
// "0 keys were").
bool IsSingularCount(qlonglong count);

// Fills the placeholders of a table text in order: %s takes the argument's text, %d its
// integer value, %% gives "%". Placeholders without an argument stay as they are.
// A choice "{singular|plural}" after a filled placeholder agrees with that placeholder's count
// (IsSingularCount): "%d {Schlüssel wurde|Schlüssel wurden} übernommen" gives
// "1 Schlüssel wurde übernommen" and "3 Schlüssel wurden übernommen". A brace that does not
// open such a choice, or one before any filled placeholder, is an ordinary character.
QString FormatString(const QString& pattern, const QVariantList& args);
