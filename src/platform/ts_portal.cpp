// The desktop portals on Wayland (GNOME, KDE Plasma): the GlobalShortcuts portal binds our two
// shortcuts in the desktop, where the user confirms and may change them; the RemoteDesktop
// portal's keyboard sends keys to the focused window once the user approved it, and its
// restore token spares the user that question on later starts.
#include "ts_portal.h"

#include "ts_shortcut.h"
#include "ts_util.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTimer>

#include <xkbcommon/xkbcommon-keysyms.h>

#include <map>

namespace ts {

struct TPortalShortcut {
    QString Id;
    QVariantMap Properties;
};

} // namespace ts

Q_DECLARE_METATYPE(ts::TPortalShortcut)

namespace ts {

QDBusArgument& operator<<(QDBusArgument& argument, const TPortalShortcut& shortcut) {
    argument.beginStructure();
    argument << shortcut.Id << shortcut.Properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TPortalShortcut& shortcut) {
    argument.beginStructure();
    argument >> shortcut.Id >> shortcut.Properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString RemoteDesktopInterface = QStringLiteral("org.freedesktop.portal.RemoteDesktop");
constexpr uint KeyboardDevice = 1;
// The session survives restarts of the program until the user revokes it.
constexpr uint PersistUntilRevoked = 2;
constexpr uint ResponseOther = 2;

QString Token() {
    return QStringLiteral("tolvar%1").arg(QRandomGenerator::global()->generate());
}

QString SessionOf(const QVariantMap& results) {
    const QVariant handle = results.value(QStringLiteral("session_handle"));
    if (handle.canConvert<QDBusObjectPath>())
        return handle.value<QDBusObjectPath>().path();
    return handle.toString();
}

} // namespace

TPortalRequest::TPortalRequest(QObject* owner, TReply reply)
    : QObject(owner), FReply(std::move(reply)) {}

void TPortalRequest::Call(QObject* owner, const QString& interface, const QString& method,
                          QVariantList arguments, QVariantMap options, TReply reply) {
    auto* request = new TPortalRequest(owner, std::move(reply));
    QDBusConnection bus = QDBusConnection::sessionBus();
    const QString token = Token();
    options.insert(QStringLiteral("handle_token"), token);
    // The portal names the request after our bus name and the token; listening before the call
    // goes out keeps a quick answer from being lost.
    QString sender = bus.baseService().mid(1);
    sender.replace(u'.', u'_');
    request->Listen(PortalPath + QStringLiteral("/request/") + sender + u'/' + token);
    QDBusMessage message =
        QDBusMessage::createMethodCall(PortalService, PortalPath, interface, method);
    arguments.append(options);
    message.setArguments(arguments);
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), request);
    connect(watcher, &QDBusPendingCallWatcher::finished, request,
            [request](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                if (call->isError()) {
                    request->Response(ResponseOther, {});
                    return;
                }
                // An older portal may choose the path itself.
                const QDBusMessage answer = call->reply();
                const QString path = answer.arguments().value(0).value<QDBusObjectPath>().path();
                if (!path.isEmpty() && path != request->FPath)
                    request->Listen(path);
            });
}

void TPortalRequest::Listen(const QString& path) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!FPath.isEmpty())
        bus.disconnect(PortalService, FPath, QStringLiteral("org.freedesktop.portal.Request"),
                       QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
    FPath = path;
    bus.connect(PortalService, FPath, QStringLiteral("org.freedesktop.portal.Request"),
                QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
}

void TPortalRequest::Response(uint response, const QVariantMap& results) {
    if (FAnswered)
        return;
    FAnswered = true;
    QDBusConnection::sessionBus().disconnect(
        PortalService, FPath, QStringLiteral("org.freedesktop.portal.Request"),
        QStringLiteral("Response"), this, SLOT(Response(uint, QVariantMap)));
    FReply(response, results);
    deleteLater();
}

// ---- What the desktop offers ----------------------------------------------------------------

TPortalProbe& TPortalProbe::Instance() {
    static TPortalProbe probe;
    return probe;
}

void TPortalProbe::Start() {
    if (FStarted)
        return;
    FStarted = true;
    if (!QDBusConnection::sessionBus().isConnected()) {
        FDone = true;
        QTimer::singleShot(0, this, &TPortalProbe::Done);
        return;
    }
    // Asked after the event loop started, so that the first window never waits for the bus.
    QTimer::singleShot(0, this, [this] {
        if (FDone)
            return;
        auto ask = [this](const QString& interface, const QString& property, auto store) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                QStringLiteral("Get"));
            message.setArguments({interface, property});
            auto* watcher =
                new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
            ++FPending;
            connect(watcher, &QDBusPendingCallWatcher::finished, this,
                    [this, store](QDBusPendingCallWatcher* call) {
                        call->deleteLater();
                        if (!call->isError())
                            store(call->reply()
                                      .arguments()
                                      .value(0)
                                      .value<QDBusVariant>()
                                      .variant()
                                      .toUInt());
                        if (--FPending == 0 && !FDone) {
                            FDone = true;
                            emit Done();
                        }
                    });
        };
        ask(ShortcutsInterface, QStringLiteral("version"),
            [this](uint version) { FShortcuts = version >= 1; });
        ask(RemoteDesktopInterface, QStringLiteral("AvailableDeviceTypes"),
            [this](uint types) { FKeyboard = (types & KeyboardDevice) != 0; });
    });
}

void TPortalProbe::Wait() {
    Start();
    if (FDone)
        return;
    // Only a paste asks before the answers came: a short blocking question beats a nested
    // event loop in the middle of it.
    QDBusConnection bus = QDBusConnection::sessionBus();
    auto get = [&bus](const QString& interface, const QString& property) {
        QDBusMessage message = QDBusMessage::createMethodCall(
            PortalService, PortalPath, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        message.setArguments({interface, property});
        const QDBusMessage answer = bus.call(message, QDBus::Block, 2000);
        return answer.arguments().value(0).value<QDBusVariant>().variant().toUInt();
    };
    FShortcuts = get(ShortcutsInterface, QStringLiteral("version")) >= 1;
    FKeyboard =
        (get(RemoteDesktopInterface, QStringLiteral("AvailableDeviceTypes")) & KeyboardDevice) != 0;
    FDone = true;
    emit Done();
}

// ---- Shortcuts ------------------------------------------------------------------------------

namespace {

class TPortalShortcuts final : public TGlobalShortcuts {
    Q_OBJECT
public:
    TPortalShortcuts() {
        qDBusRegisterMetaType<TPortalShortcut>();
        qDBusRegisterMetaType<QList<TPortalShortcut>>();
        TPortalProbe& probe = TPortalProbe::Instance();
        connect(&probe, &TPortalProbe::Done, this, [this] {
            if (TPortalProbe::Instance().Shortcuts())
                emit MechanismChanged();
        });
        probe.Start();
        QDBusConnection::sessionBus().connect(PortalService, PortalPath, ShortcutsInterface,
                                              QStringLiteral("Activated"), this,
                                              SLOT(OnActivated(QDBusMessage)));
        FBind.setSingleShot(true);
        connect(&FBind, &QTimer::timeout, this, [this] { Bind(); });
    }

    ~TPortalShortcuts() override { CloseSession(); }

    bool Available() const override { return TPortalProbe::Instance().Shortcuts(); }
    TShortcutMechanism Mechanism() const override {
        return Available() ? TShortcutMechanism::Portal : TShortcutMechanism::None;
    }

    using TGlobalShortcuts::Register;
    TShortcutResult Register(quint16 id, const TShortcut& shortcut) override {
        Unregister(id);
        if (!shortcut.IsValid())
            return TShortcutResult::Invalid;
        if (!Available())
            return TShortcutResult::Unavailable;
        FWanted[id] = shortcut;
        FBind.start(0);
        // The desktop decides the combination in the end; what it chose is its own business.
        return TShortcutResult::Registered;
    }

    void Describe(quint16 id, const QString& description) override {
        FDescriptions[id] = description;
    }

    void Unregister(quint16 id) override {
        if (FWanted.erase(id) != 0)
            FBind.start(0);
    }

private:
    // A session binds its shortcuts once: a changed set gets a new session.
    void Bind() {
        CloseSession();
        if (FWanted.empty())
            return;
        const int generation = ++FGeneration;
        TPortalRequest::Call(
            this, ShortcutsInterface, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), Token()}},
            [this, generation](uint response, const QVariantMap& results) {
                if (response != 0 || generation != FGeneration)
                    return;
                FSession = SessionOf(results);
                QList<TPortalShortcut> shortcuts;
                for (const auto& [id, shortcut] : FWanted)
                    shortcuts.append(
                        {QString::number(id),
                         {{QStringLiteral("description"), FDescriptions[id]},
                          {QStringLiteral("preferred_trigger"), ShortcutToTrigger(shortcut)}}});
                TPortalRequest::Call(this, ShortcutsInterface, QStringLiteral("BindShortcuts"),
                                     {QVariant::fromValue(QDBusObjectPath(FSession)),
                                      QVariant::fromValue(shortcuts), QString()},
                                     {}, [](uint, const QVariantMap&) {});
            });
    }

    void CloseSession() {
        if (FSession.isEmpty())
            return;
        QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
            PortalService, FSession, QStringLiteral("org.freedesktop.portal.Session"),
            QStringLiteral("Close")));
        FSession.clear();
    }

private slots:
    void OnActivated(const QDBusMessage& message) {
        const QVariantList arguments = message.arguments();
        bool ok = false;
        const quint16 id = arguments.value(1).toString().toUShort(&ok);
        const QString session = arguments.value(0).value<QDBusObjectPath>().path();
        if (ok && !FSession.isEmpty() && session == FSession && FWanted.count(id))
            emit Activated(id);
    }

private:
    std::map<quint16, TShortcut> FWanted;
    std::map<quint16, QString> FDescriptions;
    QString FSession;
    int FGeneration = 0;
    QTimer FBind;
};

// ---- Typing through the RemoteDesktop keyboard ----------------------------------------------

constexpr uint KeyReleased = 0;
constexpr uint KeyPressed = 1;

class TPortalPaste final : public TForeignPaste {
public:
    TPortalPaste() {
        connect(&FWatch, &TFetchWatch::Done, this, [this](TPasteResult result) { Finish(result); });
    }
    ~TPortalPaste() override {
        SecureWipe(FKeysyms.data(), FKeysyms.size() * sizeof(uint32_t));
        if (!FSession.isEmpty())
            QDBusConnection::sessionBus().asyncCall(QDBusMessage::createMethodCall(
                PortalService, FSession, QStringLiteral("org.freedesktop.portal.Session"),
                QStringLiteral("Close")));
    }

    bool Available() const override { return TPortalProbe::Instance().Keyboard(); }
    bool CanType() const override { return Available(); }
    void SetRestoreToken(const QString& token) override { FRestoreToken = token; }

    void Paste() override {
        if (!BeginRun())
            return;
        FWatch.Arm();
        Started([this] {
            FKeys = {{XKB_KEY_Control_L, KeyPressed},
                     {XKB_KEY_v, KeyPressed},
                     {XKB_KEY_v, KeyReleased},
                     {XKB_KEY_Control_L, KeyReleased}};
            SendKeys(0, [this] { FWatch.Sent(); });
        });
    }

    void Type(const QString& text) override {
        if (!BeginRun())
            return;
        FKeysyms = KeysymsOfText(text);
        if (FKeysyms.empty() && !text.isEmpty()) {
            Finish(TPasteResult::Untypable);
            return;
        }
        Started([this] {
            for (uint32_t sym : FKeysyms) {
                FKeys.push_back({sym, KeyPressed});
                FKeys.push_back({sym, KeyReleased});
            }
            SendKeys(0, [this] { Finish(TPasteResult::Typed); });
        });
    }

private:
    // Runs Then once the session is started: at once for a running one; else after the
    // desktop asked the user (or used the restore token to skip that question).
    void Started(std::function<void()> then) {
        if (!FSession.isEmpty()) {
            then();
            return;
        }
        auto failed = [this] { Finish(TPasteResult::Unavailable); };
        TPortalRequest::Call(
            this, RemoteDesktopInterface, QStringLiteral("CreateSession"), {},
            {{QStringLiteral("session_handle_token"), Token()}},
            [this, then, failed](uint response, const QVariantMap& results) {
                const QString session = SessionOf(results);
                if (response != 0 || session.isEmpty())
                    return failed();
                QVariantMap devices{{QStringLiteral("types"), KeyboardDevice},
                                    {QStringLiteral("persist_mode"), PersistUntilRevoked}};
                if (!FRestoreToken.isEmpty())
                    devices.insert(QStringLiteral("restore_token"), FRestoreToken);
                const QVariant path = QVariant::fromValue(QDBusObjectPath(session));
                TPortalRequest::Call(
                    this, RemoteDesktopInterface, QStringLiteral("SelectDevices"), {path}, devices,
                    [this, then, failed, session, path](uint response, const QVariantMap&) {
                        if (response != 0)
                            return failed();
                        TPortalRequest::Call(
                            this, RemoteDesktopInterface, QStringLiteral("Start"),
                            {path, QString()}, {},
                            [this, then, failed, session](uint response,
                                                          const QVariantMap& results) {
                                if (response != 0 ||
                                    !(results.value(QStringLiteral("devices")).toUInt() &
                                      KeyboardDevice))
                                    return failed();
                                FSession = session;
                                const QString token =
                                    results.value(QStringLiteral("restore_token")).toString();
                                if (!token.isEmpty() && token != FRestoreToken) {
                                    FRestoreToken = token;
                                    emit RestoreTokenChanged(token);
                                }
                                then();
                            });
                    });
            });
    }

    // One key at a time, each after the portal answered the one before: the portal serves
    // calls from a pool of threads and would otherwise pass them on in any order.
    void SendKeys(size_t next, std::function<void()> done) {
        if (next >= FKeys.size()) {
            WipeKeys();
            done();
            return;
        }
        const auto [sym, state] = FKeys[next];
        QDBusMessage message =
            QDBusMessage::createMethodCall(PortalService, PortalPath, RemoteDesktopInterface,
                                           QStringLiteral("NotifyKeyboardKeysym"));
        message.setArguments(
            {QVariant::fromValue(QDBusObjectPath(FSession)), QVariantMap(), int(sym), state});
        auto* watcher =
            new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this,
                [this, next, done](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    if (call->isError()) {
                        // Half a secret typed is worse than none, but it cannot be taken back.
                        WipeKeys();
                        Finish(TPasteResult::Unavailable);
                        return;
                    }
                    SendKeys(next + 1, done);
                });
    }

    void WipeKeys() {
        SecureWipe(FKeys.data(), FKeys.size() * sizeof(FKeys.front()));
        FKeys.clear();
    }

    void Finish(TPasteResult result) {
        FWatch.Stop();
        WipeKeys();
        SecureWipe(FKeysyms.data(), FKeysyms.size() * sizeof(uint32_t));
        FKeysyms.clear();
        EndRun(result);
    }

    QString FSession;
    QString FRestoreToken;
    std::vector<uint32_t> FKeysyms;
    std::vector<std::pair<uint32_t, uint>> FKeys;
    TFetchWatch FWatch;
};

} // namespace

std::unique_ptr<TForeignPaste> CreatePortalPaste() {
    TPortalProbe& probe = TPortalProbe::Instance();
    // Pastes come long after the window showed: the answer is there, or nearly.
    probe.Wait();
    if (!probe.Keyboard())
        return nullptr;
    return std::make_unique<TPortalPaste>();
}

std::unique_ptr<TGlobalShortcuts> CreateWaylandShortcuts() {
    if (QGuiApplication::platformName() != QLatin1String("wayland"))
        return nullptr;
    return std::make_unique<TPortalShortcuts>();
}

} // namespace ts

#include "ts_portal.moc"
