// The pieces of the desktop-portal client that others may watch: one request with its
// answer, and what the desktop offers. Only ts_portal.cpp and the tests use this header.
#pragma once

#include "ts_wayland.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

namespace ts {

// One portal call. The portal answers on a Request object with a Response signal; Reply runs
// once with its code (0 success, 1 the user cancelled, 2 anything else) and its results.
class TPortalRequest : public QObject {
    Q_OBJECT
public:
    using TReply = std::function<void(uint response, const QVariantMap& results)>;

    // Calls Method of Interface on the portal with Arguments and then Options, which gets the
    // handle token. The request lives as a child of Owner until answered.
    static void Call(QObject* owner, const QString& interface, const QString& method,
                     QVariantList arguments, QVariantMap options, TReply reply);

private slots:
    void Response(uint response, const QVariantMap& results);

private:
    TPortalRequest(QObject* owner, TReply reply);
    void Listen(const QString& path);

    TReply FReply;
    QString FPath;
    bool FAnswered = false;
};

// Whether the desktop's portal offers global shortcuts and a remote-desktop keyboard, asked
// once per run without blocking.
class TPortalProbe : public QObject {
    Q_OBJECT
public:
    static TPortalProbe& Instance();

    // Sends the questions once the event loop runs; Done follows when both are answered.
    void Start();
    // Starts if needed and waits for the answers, serving events meanwhile.
    void Wait();
    bool Finished() const { return FDone; }
    bool Shortcuts() const { return FShortcuts; }
    bool Keyboard() const { return FKeyboard; }

signals:
    void Done();

private:
    TPortalProbe() = default;

    bool FStarted = false;
    bool FDone = false;
    int FPending = 0;
    bool FShortcuts = false;
    bool FKeyboard = false;
};

} // namespace ts
