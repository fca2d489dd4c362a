// What the main window's tests on a real X server (Xvfb) share: the other programs a user has
// open beside ours, played by paste_target, xdotool, xclip and a second X connection.
#pragma once

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>

namespace fx {

// paste_target: writes its window id, "FOCUS", "TEXT:<text>" and "FETCH:<text>" lines.
class TPasteTarget {
public:
    explicit TPasteTarget(const QStringList& arguments = {}) {
        FProcess.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FProcess.start(QStringLiteral(TS_PASTE_TARGET), arguments);
    }
    ~TPasteTarget() {
        FProcess.kill();
        FProcess.waitForFinished(2000);
    }
    QString WaitForLine(const std::function<bool(const QString&)>& wanted) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 5000) {
            while (FProcess.canReadLine())
                FLines << QString::fromUtf8(FProcess.readLine()).chopped(1);
            for (const QString& line : std::as_const(FLines))
                if (wanted(line))
                    return line;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            FProcess.waitForReadyRead(20);
        }
        return {};
    }
    bool WaitForText(const QString& text) {
        const QString line = QStringLiteral("TEXT:") + text;
        return !WaitForLine([&](const QString& l) { return l == line; }).isEmpty();
    }
    // Every line that starts with prefix, without it, once count of them arrived.
    QStringList WaitForLines(const QString& prefix, int count) {
        QStringList found;
        WaitForLine([&](const QString&) {
            found.clear();
            for (const QString& line : std::as_const(FLines))
                if (line.startsWith(prefix))
                    found << line.mid(prefix.size());
            return found.size() >= count;
        });
        return found;
    }
    QStringList Lines() const { return FLines; }

private:
    QProcess FProcess;
    QStringList FLines;
};

inline bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Runs xclip while this program's event loop goes on, so that it can answer xclip's request
// for a selection it owns. Standard output, or "<failed>" when xclip found nothing to read.
inline QString Xclip(const QStringList& arguments) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), arguments);
    QElapsedTimer timer;
    timer.start();
    while (xclip.state() != QProcess::NotRunning && timer.elapsed() < 5000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        xclip.waitForFinished(10);
    }
    if (xclip.state() != QProcess::NotRunning) {
        xclip.kill();
        xclip.waitForFinished(1000);
        return QStringLiteral("<timeout>");
    }
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return QStringLiteral("<failed>");
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// What another program reads from the selection ("clipboard" or "primary").
inline QString SelectionText(const char* selection) {
    return Xclip(
        {QStringLiteral("-o"), QStringLiteral("-selection"), QString::fromLatin1(selection)});
}

// The types the clipboard's owner offers, as another program asks for them.
inline QStringList ClipboardTargets() {
    return Xclip({QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                  QStringLiteral("-t"), QStringLiteral("TARGETS")})
        .split(u'\n', Qt::SkipEmptyParts);
}

// Another program that takes the primary selection with a window of its own: whoever owns it
// afterwards is what a middle click anywhere pastes from.
class TPrimaryOwner {
public:
    TPrimaryOwner() : FConnection(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(FConnection)).data;
        FWindow = xcb_generate_id(FConnection);
        xcb_create_window(FConnection, XCB_COPY_FROM_PARENT, FWindow, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        TakePrimary();
    }
    ~TPrimaryOwner() { xcb_disconnect(FConnection); }

    void TakePrimary() {
        xcb_set_selection_owner(FConnection, FWindow, XCB_ATOM_PRIMARY, XCB_CURRENT_TIME);
        std::free(
            xcb_get_input_focus_reply(FConnection, xcb_get_input_focus(FConnection), nullptr));
    }
    bool OwnsPrimary() const {
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            FConnection, xcb_get_selection_owner(FConnection, XCB_ATOM_PRIMARY), nullptr);
        const bool owns = reply && reply->owner == FWindow;
        std::free(reply);
        return owns;
    }

private:
    xcb_connection_t* FConnection;
    xcb_window_t FWindow = 0;
};

} // namespace fx
