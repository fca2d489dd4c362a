// The per-user registration of key files with the desktop: a shared-mime-info package in
// $XDG_DATA_HOME/mime/packages, the program's menu entry in $XDG_DATA_HOME/applications and
// the program as the default application of the type in $XDG_CONFIG_HOME/mimeapps.list. The
// package and the entry are the ones the system-wide installation puts in place, with the
// entry pointing at the running program.
#pragma once

#include <QString>
#include <QStringList>

namespace ts {

enum class TFileTypeResult {
    Registered,
    // Another program's type claims *.tvl: nothing was written.
    ClaimedByOther,
    // A file could not be written.
    Failed,
};

enum class TUnregisterResult {
    Removed,
    // There was nothing of ours to remove.
    NotRegistered,
    // A file of ours could not be removed.
    Failed,
};

// The MIME types other than ours that the desktop's database gives names ending in .tvl.
QStringList OtherKeyFileTypes();

// Registers key files for program (the full path of the program file) unless another type
// claims *.tvl: the package, the menu entry, the program's and the key files' icons in the
// hicolor theme, and the default application. Registering again refreshes the files; a
// default application the user chose for key files is kept. On Failed, failedFile (when
// given) names the file that could not be written.
TFileTypeResult RegisterFileType(const QString& program, QString* failedFile = nullptr);

// Removes our package, our menu entry, our icons and our default-application lines;
// everything else in those places stays. Without a registration it does nothing. On Failed,
// failedFile (when given) names the file that could not be removed.
TUnregisterResult UnregisterFileType(QString* failedFile = nullptr);

// Where the registration writes (for tests and for the report of a failure).
QString MimePackageFileName();
QString DesktopEntryFileName();
QString MimeAppsFileName();
// The program's icon and the key files' icon.
QStringList IconFileNames();

} // namespace ts
