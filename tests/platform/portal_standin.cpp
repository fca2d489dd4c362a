// A stand-in desktop behind the real xdg-desktop-portal: it speaks the backend interfaces
// org.freedesktop.impl.portal.GlobalShortcuts and org.freedesktop.impl.portal.RemoteDesktop
// as a desktop would, approving every request, and records what the portal handed it. The
// test asks it through org.tolvar.PortalStandIn: Bound() gives the shortcuts of the last
// BindShortcuts as "id=trigger" lines, Described() their descriptions as "id=text", Keys() the
// keysyms typed as "press:sym" or "release:sym", Press(id) makes the desktop report that shortcut
// as pressed.
#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDateTime>
#include <QStringList>

struct TBound {
    QString Id;
    QVariantMap Properties;
};
Q_DECLARE_METATYPE(TBound)

QDBusArgument& operator<<(QDBusArgument& argument, const TBound& bound) {
    argument.beginStructure();
    argument << bound.Id << bound.Properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, TBound& bound) {
    argument.beginStructure();
    argument >> bound.Id >> bound.Properties;
    argument.endStructure();
    return argument;
}

namespace {

const QString BusName = QStringLiteral("org.freedesktop.impl.portal.desktop.tolvarstandin");
const QString ShortcutsInterface = QStringLiteral("org.freedesktop.impl.portal.GlobalShortcuts");
const QString RemoteInterface = QStringLiteral("org.freedesktop.impl.portal.RemoteDesktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");

class TStandIn : public QDBusVirtualObject {
public:
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& bus) override {
        const QString interface = message.interface();
        const QString member = message.member();
        const QVariantList args = message.arguments();
        auto reply = [&](const QVariantList& values) {
            bus.send(message.createReply(values));
            return true;
        };
        if (interface == QLatin1String("org.freedesktop.DBus.Properties")) {
            QVariantMap properties{{QStringLiteral("version"), uint(1)}};
            if (args.value(0).toString() == RemoteInterface)
                properties.insert(QStringLiteral("AvailableDeviceTypes"), uint(1));
            if (member == QLatin1String("GetAll"))
                return reply({properties});
            if (member == QLatin1String("Get"))
                return reply({QVariant::fromValue(
                    QDBusVariant(properties.value(args.value(1).toString())))});
            return false;
        }
        if (interface == QLatin1String("org.tolvar.PortalStandIn")) {
            if (member == QLatin1String("Bound"))
                return reply({FBound});
            if (member == QLatin1String("Described"))
                return reply({FDescribed});
            if (member == QLatin1String("Keys"))
                return reply({FKeys});
            if (member == QLatin1String("Restored"))
                return reply({FRestored});
            if (member == QLatin1String("Press")) {
                QDBusMessage signal =
                    QDBusMessage::createSignal(PortalPath, ShortcutsInterface, "Activated");
                signal.setArguments({QVariant::fromValue(QDBusObjectPath(FShortcutSession)),
                                     args.value(0).toString(),
                                     qulonglong(QDateTime::currentMSecsSinceEpoch()),
                                     QVariantMap()});
                bus.send(signal);
                return reply({});
            }
            return false;
        }
        const QVariantMap approved;
        if (interface == ShortcutsInterface) {
            if (member == QLatin1String("CreateSession")) {
                FShortcutSession = args.value(1).value<QDBusObjectPath>().path();
                return reply({uint(0), approved});
            }
            if (member == QLatin1String("BindShortcuts")) {
                FBound.clear();
                FDescribed.clear();
                // The desktop answers with the shortcuts as it bound them.
                QList<TBound> bound;
                const QDBusArgument list = args.value(2).value<QDBusArgument>();
                list.beginArray();
                while (!list.atEnd()) {
                    QString id;
                    QVariantMap properties;
                    list.beginStructure();
                    list >> id >> properties;
                    list.endStructure();
                    const QString trigger =
                        properties.value(QStringLiteral("preferred_trigger")).toString();
                    FBound << id + u'=' + trigger;
                    FDescribed << id + u'=' +
                                      properties.value(QStringLiteral("description")).toString();
                    bound.append({id,
                                  {{QStringLiteral("description"),
                                    properties.value(QStringLiteral("description"))},
                                   {QStringLiteral("trigger_description"), trigger}}});
                }
                list.endArray();
                return reply({uint(0), QVariantMap{{QStringLiteral("shortcuts"),
                                                    QVariant::fromValue(bound)}}});
            }
        }
        if (interface == RemoteInterface) {
            if (member == QLatin1String("CreateSession"))
                return reply({uint(0), approved});
            if (member == QLatin1String("SelectDevices")) {
                FRestored = args.value(3).toMap().contains(QStringLiteral("restore_data"));
                return reply({uint(0), approved});
            }
            if (member == QLatin1String("Start")) {
                // What the desktop would keep to restore the session: the portal wraps it in a
                // token of its own for the program.
                QDBusArgument kept;
                kept.beginStructure();
                kept << QStringLiteral("tolvarstandin") << uint(1)
                     << QDBusVariant(QStringLiteral("keyboard"));
                kept.endStructure();
                QVariantMap results{{QStringLiteral("devices"), uint(1)},
                                    {QStringLiteral("persist_mode"), uint(2)},
                                    {QStringLiteral("restore_data"), QVariant::fromValue(kept)}};
                return reply({uint(0), results});
            }
            if (member == QLatin1String("NotifyKeyboardKeysym")) {
                FKeys << QStringLiteral("%1:%2")
                             .arg(args.value(3).toUInt() ? "press" : "release")
                             .arg(args.value(2).toInt(), 0, 16);
                return reply({});
            }
        }
        if (member == QLatin1String("Close"))
            return reply({});
        return false;
    }

private:
    QStringList FBound;
    QStringList FDescribed;
    QStringList FKeys;
    bool FRestored = false;
    QString FShortcutSession;
};

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    qDBusRegisterMetaType<TBound>();
    qDBusRegisterMetaType<QList<TBound>>();
    QDBusConnection bus = QDBusConnection::sessionBus();
    TStandIn standIn;
    if (!bus.registerVirtualObject(PortalPath, &standIn, QDBusConnection::SubPath) ||
        !bus.registerService(BusName))
        return 1;
    return app.exec();
}
