// Where Qt keeps its own settings of the user: the file dialog's history, places and view, in
// QtProject.conf.
#pragma once

#include <QSettings>
#include <QString>

// Qt takes the folder of its per-user settings from XDG_CONFIG_HOME once, at their first use in
// the process, and writes them whenever a file dialog closes. A test that gives each case a
// configuration folder of its own moves Qt's settings there too; else they go on being written
// into the first folder, made anew after it was removed, and what one case did in a file dialog
// shows in the next.
inline void MoveQtSettings(const QString& folder) {
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat})
        QSettings::setPath(format, QSettings::UserScope, folder);
}
