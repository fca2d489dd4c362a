#include "tl_ini.h"

#include "tl_lang.h"
#include "tl_utils_core.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <fcntl.h>
#include <unistd.h>

EIniFileError::EIniFileError(const QString& fileName, const QString& reason)
    : std::runtime_error(
          FormatString(LibraryText(QStringLiteral("MsgIniWrite")), {fileName, reason})
              .toStdString()),
      FFileName(fileName) {}

namespace {

bool IsSectionLine(const QString& line, QString* name = nullptr) {
    const QString t = line.trimmed();
    if (!t.startsWith(u'['))
        return false;
    if (name) {
        const qsizetype close = t.indexOf(u']');
        *name = (close < 0 ? t.mid(1) : t.mid(1, close - 1)).trimmed();
    }
    return true;
}

// Splits a key line; false for lines without "=" (comments, blank lines).
bool SplitKeyLine(const QString& line, QString& key, QString& value) {
    const qsizetype eq = line.indexOf(u'=');
    if (eq < 0 || IsSectionLine(line))
        return false;
    key = line.left(eq).trimmed();
    value = line.mid(eq + 1).trimmed();
    return !key.isEmpty();
}

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// [first, end) lines of the first section called Section, the header included; first = -1
// when there is none.
void FindSection(const QStringList& lines, const QString& section, qsizetype& first,
                 qsizetype& end) {
    first = -1;
    end = -1;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString name;
        if (!IsSectionLine(lines.at(i), &name))
            continue;
        if (first >= 0) {
            end = i;
            return;
        }
        if (SameName(name, section))
            first = i;
    }
    if (first >= 0)
        end = lines.size();
}

qsizetype FindKey(const QStringList& lines, qsizetype first, qsizetype end, const QString& key) {
    for (qsizetype i = first + 1; i < end; ++i) {
        QString k, v;
        if (SplitKeyLine(lines.at(i), k, v) && SameName(k, key))
            return i;
    }
    return -1;
}

QString& ProgramPathOverride() {
    static QString path;
    return path;
}

QString SettingsFileNameOf(const QString& programPath) {
    const QFileInfo info(programPath);
    const QString base = info.suffix().isEmpty() ? info.fileName() : info.completeBaseName();
    return base + QStringLiteral(".ini");
}

} // namespace

// ---- TIniFile -------------------------------------------------------------------------------

TIniFile::TIniFile(const QString& fileName) : FFileName(fileName) {}

QStringList TIniFile::Lines(bool forWrite) const {
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly)) {
        // Rewriting a file that exists but cannot be read would lose everything in it.
        if (forWrite && file.exists())
            throw EIniFileError(FFileName, file.errorString());
        return {};
    }
    const QByteArray data = file.readAll();
    // A file written elsewhere in the Windows code page keeps its umlauts.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = DecodeCp1252(std::string_view(data.constData(), static_cast<size_t>(data.size())));
    text.remove(u'\r');
    QStringList lines = text.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

void TIniFile::Save(const QStringList& lines) const {
    // Replace the file a link points to, not the link.
    QString target = FFileName;
    const QFileInfo info(FFileName);
    if (info.isSymLink())
        target = info.symLinkTarget();

    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder))
        throw EIniFileError(FFileName,
                            FormatString(LibraryText(QStringLiteral("MsgIniNoFolder")), {folder}));

    QByteArray data;
    for (const QString& line : lines) {
        data += line.toUtf8();
        data += '\n';
    }

    const QFileInfo existing(target);
    QSaveFile file(target);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        throw EIniFileError(FFileName, file.errorString());
    // Keep the permissions of a file the user set up; a new one is for the user alone.
    file.setPermissions(existing.exists() ? existing.permissions()
                                          : QFile::ReadOwner | QFile::WriteOwner);
    if (file.write(data) != data.size())
        throw EIniFileError(FFileName, file.errorString());
    if (!file.commit())
        throw EIniFileError(FFileName, file.errorString());
    // The rename is durable only once the folder is.
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

QString TIniFile::ReadRaw(const QString& section, const QString& key, bool* found) const {
    const QStringList lines = Lines();
    qsizetype first, end;
    FindSection(lines, section, first, end);
    const qsizetype at = first < 0 ? -1 : FindKey(lines, first, end, key);
    if (found)
        *found = at >= 0;
    if (at < 0)
        return {};
    QString k, v;
    SplitKeyLine(lines.at(at), k, v);
    return v;
}

QString TIniFile::ReadString(const QString& section, const QString& key,
                             const QString& defaultValue) const {
    bool found = false;
    QString value = ReadRaw(section, key, &found);
    if (!found)
        return defaultValue;
    if (value.size() > 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        value = value.mid(1, value.size() - 2);
    return value;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    if (value.contains(u'\n') || value.contains(u'\r') || key.contains(u'\n') ||
        section.contains(u'\n'))
        throw EIniFileError(FFileName,
                            FormatString(LibraryText(QStringLiteral("MsgIniLineBreak")), {key}));
    QStringList lines = Lines(true);
    const QString line = key + u'=' + value;
    qsizetype first, end;
    FindSection(lines, section, first, end);
    if (first < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines << QString();
        lines << u'[' + section + u']' << line;
    } else if (const qsizetype at = FindKey(lines, first, end, key); at >= 0) {
        if (lines.at(at) == line)
            return;
        lines[at] = line;
    } else {
        // After the section's last key, ahead of the blank lines that part it from the next.
        qsizetype insertAt = end;
        while (insertAt - 1 > first && lines.at(insertAt - 1).trimmed().isEmpty())
            --insertAt;
        lines.insert(insertAt, line);
    }
    Save(lines);
}

int TIniFile::ReadInteger(const QString& section, const QString& key, int defaultValue) const {
    return TextToIntDef(ReadString(section, key, QString()), defaultValue);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int value) {
    WriteString(section, key, QString::number(value));
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool defaultValue) const {
    return ReadInteger(section, key, defaultValue ? 1 : 0) != 0;
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value) {
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TIniFile::SectionExists(const QString& section) const {
    qsizetype first, end;
    FindSection(Lines(), section, first, end);
    return first >= 0;
}

bool TIniFile::ValueExists(const QString& section, const QString& key) const {
    bool found = false;
    ReadRaw(section, key, &found);
    return found;
}

QStringList TIniFile::ReadSection(const QString& section) const {
    const QStringList lines = Lines();
    qsizetype first, end;
    FindSection(lines, section, first, end);
    QStringList keys;
    for (qsizetype i = first + 1; first >= 0 && i < end; ++i) {
        QString k, v;
        if (SplitKeyLine(lines.at(i), k, v))
            keys << k;
    }
    return keys;
}

QStringList TIniFile::ReadSections() const {
    QStringList names;
    for (const QString& line : Lines()) {
        QString name;
        if (IsSectionLine(line, &name))
            names << name;
    }
    return names;
}

void TIniFile::EraseSection(const QString& section) {
    QStringList lines = Lines(true);
    qsizetype first, end;
    FindSection(lines, section, first, end);
    if (first < 0)
        return;
    lines.remove(first, end - first);
    Save(lines);
}

void TIniFile::DeleteKey(const QString& section, const QString& key) {
    QStringList lines = Lines(true);
    qsizetype first, end;
    FindSection(lines, section, first, end);
    const qsizetype at = first < 0 ? -1 : FindKey(lines, first, end, key);
    if (at < 0)
        return;
    lines.removeAt(at);
    Save(lines);
}

// ---- TtvIniFile -----------------------------------------------------------------------------

TtvIniFile::TtvIniFile(bool perUser)
    : TIniFile(perUser ? UserSettingsFileName() : ProgramSettingsFileName()) {
    // A folder that cannot be made here shows up as a write error on the first write.
    QDir().mkpath(QFileInfo(FileName()).absolutePath());
}

TtvIniFile::TtvIniFile(const QString& fileName) : TIniFile(fileName) {}

QString TtvIniFile::ReadString(const QString& section, const QString& key,
                               const QString& defaultValue) const {
    QString value = TIniFile::ReadString(section, key, defaultValue);
    if (value.size() > 4 && value.startsWith(QLatin1String("\"\"")) &&
        value.endsWith(QLatin1String("\"\"")))
        value = value.mid(1, value.size() - 2);
    return value;
}

void TtvIniFile::WriteString(const QString& section, const QString& key, const QString& value) {
    // Reading drops one pair of quotes; an extra pair keeps a quoted value as it was.
    if (value.size() > 2 && value.startsWith(u'"') && value.endsWith(u'"'))
        TIniFile::WriteString(section, key, u'"' + value + u'"');
    else
        TIniFile::WriteString(section, key, value);
}

// ---- Places ---------------------------------------------------------------------------------

QString ProgramFilePath() {
    const QString& path = ProgramPathOverride();
    return path.isEmpty() ? QCoreApplication::applicationFilePath() : path;
}

void SetProgramFilePath(const QString& path) {
    ProgramPathOverride() = path;
}

QString UserSettingsFileName() {
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // XDG ignores a relative XDG_CONFIG_HOME.
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return JoinPath(JoinPath(config, QStringLiteral("tolvar")),
                    SettingsFileNameOf(ProgramFilePath()));
}

QString ProgramSettingsFileName() {
    const QString program = ProgramFilePath();
    const QString folder = QFileInfo(program).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) == 0)
        return JoinPath(folder, SettingsFileNameOf(program));
    return UserSettingsFileName();
}
