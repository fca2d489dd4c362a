// Settings files: sections in square brackets and key=value lines, UTF-8.
//
// Every read looks at the file as it is now, and every write rewrites it at once through a
// temporary file that replaces the old one, so several objects (and several running
// instances) on the same file see each other's values and a failed write never leaves a
// half-written file behind.
#pragma once

#include <QString>
#include <QStringList>

#include <stdexcept>

// Raised when a settings file cannot be written. The message names the file and the reason
// in the current language.
class EIniFileError : public std::runtime_error {
public:
    EIniFileError(const QString& fileName, const QString& reason);
    const QString& FileName() const { return FFileName; }
    QString Message() const { return QString::fromStdString(what()); }

private:
    QString FFileName;
};

// A plain settings file. Reading trims blanks around keys and values and drops one pair of
// double quotes around a value that has something between them; keys and sections are found
// without regard to letter case. A missing file, section or key gives the default.
class TIniFile {
public:
    explicit TIniFile(const QString& fileName);
    virtual ~TIniFile() = default;
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const QString& FileName() const { return FFileName; }

    virtual QString ReadString(const QString& section, const QString& key,
                               const QString& defaultValue) const;
    // Raises EIniFileError when the file cannot be written or the value holds a line break.
    virtual void WriteString(const QString& section, const QString& key, const QString& value);

    // Decimal text; a missing or unreadable value gives the default.
    int ReadInteger(const QString& section, const QString& key, int defaultValue) const;
    void WriteInteger(const QString& section, const QString& key, int value);
    // "1" and "0"; any other integer but 0 reads as true.
    bool ReadBool(const QString& section, const QString& key, bool defaultValue) const;
    void WriteBool(const QString& section, const QString& key, bool value);

    bool SectionExists(const QString& section) const;
    bool ValueExists(const QString& section, const QString& key) const;
    // The keys of Section in file order.
    QStringList ReadSection(const QString& section) const;
    QStringList ReadSections() const;
    void EraseSection(const QString& section);
    void DeleteKey(const QString& section, const QString& key);

protected:
    // The value as the file holds it, blanks around it trimmed, quotes kept.
    QString ReadRaw(const QString& section, const QString& key, bool* found = nullptr) const;

private:
    // ForWrite: the lines a write starts from; a file that exists but cannot be read raises
    // EIniFileError instead of reading as empty.
    QStringList Lines(bool forWrite = false) const;
    void Save(const QStringList& lines) const;

    QString FFileName;
};

// The settings file with the quote rules that let a value which begins and ends with a double
// quote read back unchanged.
class TtvIniFile : public TIniFile {
public:
    // PerUser: the per-user settings file, its folder created when missing; otherwise the
    // settings file beside the program (see ProgramSettingsFileName).
    explicit TtvIniFile(bool perUser);
    explicit TtvIniFile(const QString& fileName);

    QString ReadString(const QString& section, const QString& key,
                       const QString& defaultValue) const override;
    void WriteString(const QString& section, const QString& key, const QString& value) override;
};

// "$XDG_CONFIG_HOME/tolvar/<program file name>.ini" ($XDG_CONFIG_HOME defaults to ~/.config).
QString UserSettingsFileName();
// "<program folder>/<program file name>.ini" when the program's folder is writable (a portable
// install); otherwise the per-user file, so both settings share it.
QString ProgramSettingsFileName();
// The program file the two names above derive from; the running program unless set (tests).
QString ProgramFilePath();
void SetProgramFilePath(const QString& path);
