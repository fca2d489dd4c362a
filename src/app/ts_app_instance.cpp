#include "ts_app_instance.h"

#include "ts_desktop_ids.h"
#include "ts_main.h"
#include "ts_main_app.h"
#include "ts_main_quick.h"

#include "tl_lang.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusUnixFileDescriptor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>

#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace {

struct TVerb {
    const char* Option;
    const char* Method;
};

constexpr TVerb Verbs[] = {
    {"--copy-login", "CopyLogin"},   {"--copy-password", "CopyPassword"},
    {"--paste-login", "PasteLogin"}, {"--paste-password", "PastePassword"},
    {"--search", "Search"},
};

// Long enough for a paste, which answers once the target fetched the text (or gave up).
constexpr int CallTimeoutMs = 10000;

QString ServiceName() {
    return QString::fromLatin1(ts::kDesktopFileId);
}

void Tell(const QString& text) {
    std::fprintf(stderr, "tolvarsecrets: %s\n", text.toLocal8Bit().constData());
}

// What the desktop gave this start to bring a window to the front with (Wayland's activation
// token, X11's startup id); the running program uses it for its own window.
QString ActivationToken() {
    const QString wayland = qEnvironmentVariable("XDG_ACTIVATION_TOKEN");
    return wayland.isEmpty() ? qEnvironmentVariable("DESKTOP_STARTUP_ID") : wayland;
}

// The session bus, when the session has one. Asked for a bus without an address, the D-Bus
// library would start one of its own for the X display (autolaunch): it outlives the program,
// nothing else of the desktop uses it, and programs started in tests would meet there.
bool SessionHasBus() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS") ||
           (!runtime.isEmpty() && QFileInfo::exists(runtime + QStringLiteral("/bus")));
}

// Qt's D-Bus types are registered lazily, by whichever thread meets them first. The bus's own
// thread then meets them in a message the main thread is still registering, and reports "an
// invalid type" or worse. Registered here, before the first connection, they are known to all.
void RegisterBusTypes() {
    qRegisterMetaType<QDBusArgument>();
    qRegisterMetaType<QDBusVariant>();
    qRegisterMetaType<QDBusObjectPath>();
    qRegisterMetaType<QDBusSignature>();
    qRegisterMetaType<QDBusUnixFileDescriptor>();
    qRegisterMetaType<QDBusMessage>();
    qRegisterMetaType<QDBusError>();
    qRegisterMetaType<QDBusConnectionInterface::RegisterServiceReply>();
}

std::optional<QDBusConnection> SessionBus() {
    if (!SessionHasBus())
        return std::nullopt;
    RegisterBusTypes();
    return QDBusConnection::sessionBus();
}

// True when the process is stopped (by a signal or a debugger): it answers nothing until it goes
// on.
bool ProcessStopped(uint pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // The state follows the command name in parentheses, which may hold any character.
    const QByteArray line = stat.readAll();
    const qsizetype end = line.lastIndexOf(") ");
    return end >= 0 && end + 2 < line.size() && (line[end + 2] == 'T' || line[end + 2] == 't');
}

// Answers a call; an empty error is success.
using TReply = std::function<void(const QString& error)>;

} // namespace

// The object on the bus. Every call is checked for its caller first: the session bus belongs to
// one user, but a bus configured to let others connect must not let them reach the secrets.
class TInstanceService : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.tolvar.tolvarsecrets.Instance")
public:
    explicit TInstanceService(TAppInstance& owner) : FOwner(owner) {}

public slots:
    Q_SCRIPTABLE void Open(const QString& path, const QString& activationToken) {
        Handle(activationToken, [path](TwMain& window, const TReply& reply) {
            reply(window.RefusalText(window.OpenFromOutside(path)));
        });
    }
    Q_SCRIPTABLE void Raise(const QString& activationToken) {
        Handle(activationToken, [](TwMain& window, const TReply& reply) {
            window.RaiseWindow();
            reply({});
        });
    }
    Q_SCRIPTABLE void CopyLogin() { Copy(false); }
    Q_SCRIPTABLE void CopyPassword() { Copy(true); }
    Q_SCRIPTABLE void PasteLogin() { Paste(false); }
    Q_SCRIPTABLE void PastePassword() { Paste(true); }
    Q_SCRIPTABLE void Search(const QString& activationToken) {
        Handle(activationToken, [](TwMain& window, const TReply& reply) {
            reply(window.RefusalText(window.ShowQuickSearch()));
        });
    }

private:
    void Copy(bool password) {
        Handle({}, [password](TwMain& window, const TReply& reply) {
            reply(window.RefusalText(window.CopyFromOutside(password)));
        });
    }

    void Paste(bool password) {
        Handle({}, [password](TwMain& window, const TReply& reply) {
            // The answer waits for the paste, so that a script learns whether it arrived.
            auto finished = std::make_shared<QMetaObject::Connection>();
            *finished = QObject::connect(
                &window.Clipboard(), &TSecretClipboard::PasteFinished, &window,
                [finished, reply, &window](ts::TPasteResult result) {
                    QObject::disconnect(*finished);
                    const QString note = TSecretClipboard::PasteNoteKey(result);
                    reply(note.isEmpty() ? QString() : window.Translator().GetString(note));
                });
            const TwMain::TRefusal refusal = window.PasteFromOutside(password);
            if (refusal != TwMain::TRefusal::None) {
                QObject::disconnect(*finished);
                reply(window.RefusalText(refusal));
            }
        });
    }

    bool CallerAllowed() {
        const QDBusReply<uint> uid = connection().interface()->serviceUid(message().service());
        return uid.isValid() && uid.value() == ::getuid();
    }

    void Handle(const QString& activationToken,
                const std::function<void(TwMain&, const TReply&)>& command) {
        if (!CallerAllowed()) {
            sendErrorReply(QDBusError::AccessDenied, MainText(QStringLiteral("MsgVerbRefused")));
            return;
        }
        // Before the window exists the program may ask its first question (the language); what
        // came meanwhile would wait for the answer and the caller give up on us.
        if (!FOwner.Serving() && QApplication::activeModalWidget()) {
            sendErrorReply(QString::fromLatin1(kInstanceNotDone),
                           MainText(QStringLiteral("MsgVerbBusy")));
            return;
        }
        setDelayedReply(true);
        const QDBusMessage call = message();
        QDBusConnection bus = connection();
        auto answered = std::make_shared<bool>(false);
        TReply reply = [call, bus, answered](const QString& error) mutable {
            if (*answered)
                return;
            *answered = true;
            bus.send(error.isEmpty()
                         ? call.createReply()
                         : call.createErrorReply(QString::fromLatin1(kInstanceNotDone), error));
        };
        FOwner.Run([activationToken, command, reply](TwMain& window) {
            // Qt's Wayland plugin takes the token from here when the window asks to come to
            // the front; without one the compositor may only flash the task bar entry.
            if (!activationToken.isEmpty() &&
                QGuiApplication::platformName().startsWith(QStringLiteral("wayland")))
                qputenv("XDG_ACTIVATION_TOKEN", activationToken.toUtf8());
            // The caller learns at once; the error itself goes on to the program's handler,
            // which shows it here as any other.
            try {
                command(window, reply);
            } catch (...) {
                reply(window.Translator().GetString(QStringLiteral("MsgVerbFailed")));
                throw;
            }
        });
    }

    TAppInstance& FOwner;
};

TAppInstance::TAppInstance() = default;

TAppInstance::~TAppInstance() {
    if (FService) {
        QDBusConnection bus = QDBusConnection::sessionBus();
        bus.unregisterObject(QString::fromLatin1(kInstancePath));
        bus.unregisterService(ServiceName());
    }
}

QString TAppInstance::VerbMethod(const char* argument) {
    for (const TVerb& verb : Verbs)
        if (argument && std::strcmp(argument, verb.Option) == 0)
            return QString::fromLatin1(verb.Method);
    return {};
}

namespace {

// Calls method of the running program; the exit code after telling the user what went wrong.
int Call(const std::optional<QDBusConnection>& session, const QString& method,
         const QVariantList& arguments, const QString& option) {
    if (!session || !session->isConnected()) {
        Tell(MainText(QStringLiteral("MsgVerbNoBus")));
        return veNotRunning;
    }
    const QDBusConnection& bus = *session;
    if (!bus.interface()->isServiceRegistered(ServiceName())) {
        // The search window acts on no selected key: it is where one is chosen.
        Tell(FormatString(MainText(method == QLatin1String("Search")
                                       ? QStringLiteral("MsgVerbNotRunningSearch")
                                       : QStringLiteral("MsgVerbNotRunning")),
                          {option}));
        return veNotRunning;
    }
    // The bus itself knows the program's process: a stopped one would let the call wait for
    // its whole time and then fail with the bus's own words.
    const QDBusReply<uint> pid = bus.interface()->servicePid(ServiceName());
    const QString process = pid.isValid() ? QString::number(pid.value()) : QStringLiteral("?");
    if (pid.isValid() && ProcessStopped(pid.value())) {
        Tell(FormatString(MainText(QStringLiteral("MsgVerbStopped")), {process, process}));
        return veNotDone;
    }
    QDBusMessage call =
        QDBusMessage::createMethodCall(ServiceName(), QString::fromLatin1(kInstancePath),
                                       QString::fromLatin1(kInstanceInterface), method);
    call.setArguments(arguments);
    const QDBusMessage answer = bus.call(call, QDBus::Block, CallTimeoutMs);
    if (answer.type() == QDBusMessage::ReplyMessage)
        return veDone;
    const QString error = answer.errorName();
    if (error == QLatin1String(kInstanceNotDone) ||
        error == QDBusError::errorString(QDBusError::AccessDenied))
        Tell(answer.errorMessage());
    else if (error == QDBusError::errorString(QDBusError::NoReply) ||
             error == QDBusError::errorString(QDBusError::Timeout))
        Tell(FormatString(MainText(QStringLiteral("MsgVerbHangs")), {process, process}));
    else
        Tell(FormatString(MainText(QStringLiteral("MsgVerbNoAnswer")), {answer.errorMessage()}));
    return veNotDone;
}

} // namespace

int TAppInstance::RunVerb(int argc, char** argv, const char* verb) {
    const QString method = VerbMethod(verb);
    QCoreApplication application(argc, argv);
    QVariantList arguments;
    if (method == QLatin1String("Search"))
        arguments.append(ActivationToken());
    return Call(SessionBus(), method, arguments, QString::fromLocal8Bit(verb));
}

void TAppInstance::KeepOffMissingBus() {
    if (SessionHasBus())
        return;
    // An address of a kind the D-Bus library does not know fails at once, where no address at
    // all means "launch one". Qt keeps the failed connection as the session bus for the rest of
    // the run, so the address is needed only for this one attempt.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    QDBusConnection::sessionBus();
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

std::optional<int> TAppInstance::HandOver(int argc, char** argv) {
    const std::optional<QDBusConnection> session = SessionBus();
    if (!session || !session->isConnected())
        return std::nullopt;
    QDBusConnection bus = *session;
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> taken =
        bus.interface()->registerService(ServiceName(), QDBusConnectionInterface::DontQueueService,
                                         QDBusConnectionInterface::DontAllowReplacement);
    if (taken.isValid() && taken.value() == QDBusConnectionInterface::ServiceRegistered) {
        FService = std::make_unique<TInstanceService>(*this);
        bus.registerObject(QString::fromLatin1(kInstancePath), FService.get(),
                           QDBusConnection::ExportScriptableSlots);
        return std::nullopt;
    }
    if (!bus.interface()->isServiceRegistered(ServiceName()))
        return std::nullopt;
    if (argc >= 2) {
        // The running program may run in another folder: it gets the whole path.
        const QString path =
            QDir::cleanPath(QDir::current().absoluteFilePath(QFile::decodeName(argv[1])));
        if (argc >= 3)
            Tell(MainText(QStringLiteral("MsgVerbPasswordNotSent")));
        return Call(session, QStringLiteral("Open"), {path, ActivationToken()}, {});
    }
    return Call(session, QStringLiteral("Raise"), {ActivationToken()}, {});
}

void TAppInstance::Serve(TwMain& window) {
    FWindow = &window;
    for (auto& command : FWaiting)
        Run(std::move(command));
    FWaiting.clear();
}

void TAppInstance::Run(std::function<void(TwMain&)> command) {
    if (!FWindow) {
        FWaiting.push_back(std::move(command));
        return;
    }
    QPointer<TwMain> window = FWindow;
    // From the event loop, not from inside the bus's dispatch: a command may ask the user.
    QTimer::singleShot(0, FWindow, [window, command = std::move(command)] {
        if (window)
            command(*window);
    });
}

#include "ts_app_instance.moc"
