#include "ts_filetype.h"

#include "ts_desktop_ids.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>

namespace ts {
namespace {

// The database tools finish in well under a second; a hung one must not hold the program.
constexpr int ToolTimeoutMs = 10000;

const QString DefaultSection = QStringLiteral("[Default Applications]");
const QString AddedSection = QStringLiteral("[Added Associations]");

QString MimeType() {
    return QString::fromLatin1(kKeyFileMimeType);
}

QString DesktopFileName() {
    return QString::fromLatin1(kDesktopFileId) + QStringLiteral(".desktop");
}

QString DataHome() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

QByteArray Resource(const QString& name) {
    QFile file(QStringLiteral(":/desktop/") + name);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

bool WriteFile(const QString& fileName, const QByteArray& content) {
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        return false;
    QSaveFile file(fileName);
    return file.open(QIODevice::WriteOnly) && file.write(content) == content.size() &&
           file.commit();
}

// Writes the file unless it holds content already; Changed tells whether it was written.
bool PutFile(const QString& fileName, const QByteArray& content, bool& changed) {
    QFile existing(fileName);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    changed = true;
    return WriteFile(fileName, content);
}

void RunTool(const QString& tool, const QString& folder) {
    const QString path = QStandardPaths::findExecutable(tool);
    if (path.isEmpty() || !QFileInfo(folder).isDir())
        return;
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(path, {folder});
    if (!process.waitForFinished(ToolTimeoutMs)) {
        process.kill();
        process.waitForFinished(1000);
    }
}

void UpdateDatabases() {
    RunTool(QStringLiteral("update-mime-database"), DataHome() + QStringLiteral("/mime"));
    RunTool(QStringLiteral("update-desktop-database"),
            DataHome() + QStringLiteral("/applications"));
}

// A string value of a desktop entry: backslash and the control characters escaped.
QString EntryValue(const QString& text) {
    QString value;
    for (QChar c : text) {
        if (c == u'\\')
            value += QStringLiteral("\\\\");
        else if (c == u'\n')
            value += QStringLiteral("\\n");
        else if (c == u'\t')
            value += QStringLiteral("\\t");
        else
            value += c;
    }
    return value;
}

// One argument of an Exec line. Quoted only when it holds a character that quoting reserves:
// simple launchers such as xdg-open take the first word as it stands. "%" is doubled so that
// no field code appears by accident.
QString ExecArgument(const QString& argument) {
    static const QString Reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    const bool quote = std::any_of(argument.cbegin(), argument.cend(),
                                   [](QChar c) { return Reserved.contains(c); });
    QString text = quote ? QStringLiteral("\"") : QString();
    for (QChar c : argument) {
        if (quote && (c == u'"' || c == u'`' || c == u'$' || c == u'\\'))
            text += u'\\';
        text += c;
        if (c == u'%')
            text += u'%';
    }
    if (quote)
        text += u'"';
    return EntryValue(text);
}

// The installed menu entry, started as program.
QByteArray DesktopEntry(const QString& program) {
    QStringList lines = QString::fromUtf8(Resource(DesktopFileName())).split(u'\n');
    for (QString& line : lines) {
        if (line.startsWith(QStringLiteral("Exec=")))
            line = QStringLiteral("Exec=") + ExecArgument(program) + QStringLiteral(" %f");
        else if (line.startsWith(QStringLiteral("TryExec=")))
            line = QStringLiteral("TryExec=") + EntryValue(program);
    }
    return lines.join(u'\n').toUtf8();
}

// The lines of mimeapps.list; a missing file has none.
QStringList MimeAppsLines() {
    QFile file(MimeAppsFileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

bool WriteMimeAppsLines(const QStringList& lines) {
    return WriteFile(MimeAppsFileName(), (lines.join(u'\n') + u'\n').toUtf8());
}

bool IsSection(const QString& line) {
    return line.trimmed().startsWith(u'[');
}

// The line "type=..." of our MIME type in the section, or -1.
qsizetype IndexOfTypeLine(const QStringList& lines, const QString& section) {
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines.at(i).trimmed();
        if (IsSection(line))
            inSection = line == section;
        else if (inSection && line.section(u'=', 0, 0).trimmed() == MimeType())
            return i;
    }
    return -1;
}

// Makes the program the default application of key files unless the user chose another.
bool AddDefaultApplication() {
    QStringList lines = MimeAppsLines();
    if (IndexOfTypeLine(lines, DefaultSection) >= 0)
        return true;
    const QString entry = MimeType() + u'=' + DesktopFileName();
    const qsizetype section = lines.indexOf(DefaultSection);
    if (section < 0) {
        if (!lines.isEmpty() && !lines.last().trimmed().isEmpty())
            lines.append(QString());
        lines.append(DefaultSection);
        lines.append(entry);
    } else {
        lines.insert(section + 1, entry);
    }
    return WriteMimeAppsLines(lines);
}

// Takes our entry out of the lists of our type; a line left without entries goes. True
// when there was an entry of ours.
bool RemoveDefaultApplication() {
    QStringList lines = MimeAppsLines();
    bool changed = false;
    for (const QString& section : {DefaultSection, AddedSection}) {
        const qsizetype i = IndexOfTypeLine(lines, section);
        if (i < 0)
            continue;
        QStringList apps = lines.at(i).section(u'=', 1).split(u';', Qt::SkipEmptyParts);
        if (apps.removeAll(DesktopFileName()) == 0)
            continue;
        changed = true;
        if (apps.isEmpty())
            lines.removeAt(i);
        else
            lines[i] = MimeType() + u'=' + apps.join(u';') + u';';
    }
    if (changed)
        WriteMimeAppsLines(lines);
    return changed;
}

QString IconTheme() {
    return DataHome() + QStringLiteral("/icons/hicolor/scalable/");
}

} // namespace

QString MimePackageFileName() {
    return DataHome() + QStringLiteral("/mime/packages/") + QString::fromLatin1(kDesktopFileId) +
           QStringLiteral(".xml");
}

QString DesktopEntryFileName() {
    return DataHome() + QStringLiteral("/applications/") + DesktopFileName();
}

QString MimeAppsFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/mimeapps.list");
}

QStringList OtherKeyFileTypes() {
    QStringList others;
    for (const QMimeType& type : QMimeDatabase().mimeTypesForFileName(QStringLiteral("x.tvl")))
        if (type.name() != MimeType() && !type.aliases().contains(MimeType()))
            others.append(type.name());
    return others;
}

QStringList IconFileNames() {
    // Icon themes name a MIME type's icon after the type, with "-" for "/".
    return {IconTheme() + QStringLiteral("apps/") + QString::fromLatin1(kDesktopFileId) +
                QStringLiteral(".svg"),
            IconTheme() + QStringLiteral("mimetypes/") + MimeType().replace(u'/', u'-') +
                QStringLiteral(".svg")};
}

TFileTypeResult RegisterFileType(const QString& program, QString* failedFile) {
    if (!OtherKeyFileTypes().isEmpty())
        return TFileTypeResult::ClaimedByOther;
    const QByteArray package = Resource(QString::fromLatin1(kDesktopFileId) + ".xml");
    const QByteArray icon = Resource(QString::fromLatin1(kDesktopFileId) + ".svg");
    // At every start with the option on: the databases are rebuilt only when a file changed.
    bool changed = false;
    QString failed;
    const auto put = [&](const QString& fileName, const QByteArray& content) {
        if (failed.isEmpty() && (content.isEmpty() || !PutFile(fileName, content, changed)))
            failed = fileName;
    };
    put(MimePackageFileName(), package);
    put(DesktopEntryFileName(), DesktopEntry(program));
    // The theme is searched anew when its folders change; without the icons the desktop
    // shows the program and its files with a generic picture.
    for (const QString& fileName : IconFileNames())
        put(fileName, icon);
    if (failed.isEmpty() && !AddDefaultApplication())
        failed = MimeAppsFileName();
    if (changed)
        UpdateDatabases();
    if (failed.isEmpty())
        return TFileTypeResult::Registered;
    if (failedFile)
        *failedFile = failed;
    return TFileTypeResult::Failed;
}

TUnregisterResult UnregisterFileType(QString* failedFile) {
    bool removed = false;
    QString failed;
    for (const QString& fileName :
         QStringList{MimePackageFileName(), DesktopEntryFileName()} + IconFileNames()) {
        if (!QFileInfo::exists(fileName) && !QFileInfo(fileName).isSymLink())
            continue;
        if (QFile::remove(fileName))
            removed = true;
        else if (failed.isEmpty())
            failed = fileName;
    }
    if (RemoveDefaultApplication())
        removed = true;
    if (removed)
        UpdateDatabases();
    if (!failed.isEmpty()) {
        if (failedFile)
            *failedFile = failed;
        return TUnregisterResult::Failed;
    }
    return removed ? TUnregisterResult::Removed : TUnregisterResult::NotRegistered;
}

} // namespace ts
