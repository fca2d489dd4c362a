// A session bus of the test's own (a dbus-daemon it starts), so that what the program owns and
// calls there never meets another session. DBUS_SESSION_BUS_ADDRESS points at it from the
// start on; make it before anything in the process touches the bus.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <sys/stat.h>

class TPrivateBus {
public:
    // openToAllUsers: every user of the machine may connect (a session bus lets only its
    // owner in), for tests of what the program does with a caller of another user.
    explicit TPrivateBus(bool openToAllUsers = false) {
        const QString socket = FFolder.filePath(QStringLiteral("bus"));
        const QString config = FFolder.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return;
        file.write(
            QStringLiteral(
                R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    %2
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)")
                .arg(socket, openToAllUsers ? QStringLiteral("<allow user=\"*\"/>") : QString())
                .toUtf8());
        file.close();
        if (openToAllUsers)
            ::chmod(QFile::encodeName(FFolder.path()).constData(), 0755);
        // The socket gets the permissions the umask leaves; others must be able to write it.
        const mode_t mask = openToAllUsers ? ::umask(0) : 0;
        FDaemon.start(QStringLiteral("dbus-daemon"),
                      {QStringLiteral("--nofork"), QStringLiteral("--print-address"),
                       QStringLiteral("--config-file=%1").arg(config)});
        const bool started = FDaemon.waitForStarted(5000) && FDaemon.waitForReadyRead(5000);
        if (openToAllUsers)
            ::umask(mask);
        if (!started)
            return;
        FAddress = FDaemon.readAllStandardOutput().trimmed();
        qputenv("DBUS_SESSION_BUS_ADDRESS", FAddress);
    }
    ~TPrivateBus() {
        FDaemon.kill();
        FDaemon.waitForFinished(2000);
    }
    bool Started() const { return !FAddress.isEmpty(); }
    QByteArray Address() const { return FAddress; }

private:
    QTemporaryDir FFolder;
    QProcess FDaemon;
    QByteArray FAddress;
};
