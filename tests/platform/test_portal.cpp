// The desktop portals as GNOME and KDE Plasma offer them: the real xdg-desktop-portal on a
// private session bus (tests/support/run_with_portal) in front of portal_standin, a stand-in
// desktop that approves everything and records what reached it, under a headless sway.
#include "ts_globalshortcuts.h"
#include "ts_secretpaste.h"
#include "ts_wayland.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

#include <xkbcommon/xkbcommon-keysyms.h>

namespace {

QVariant AskStandIn(const QString& method, const QVariantList& arguments = {}) {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.desktop.tolvarstandin"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.tolvar.PortalStandIn"), method);
    message.setArguments(arguments);
    return QDBusConnection::sessionBus().call(message).arguments().value(0);
}

QStringList KeysOf(const std::vector<uint32_t>& keysyms) {
    QStringList keys;
    for (uint32_t sym : keysyms)
        keys << QStringLiteral("press:%1").arg(sym, 0, 16)
             << QStringLiteral("release:%1").arg(sym, 0, 16);
    return keys;
}

class TestPortal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            QSKIP("needs the wayland platform (tests/support/run_in_sway)");
    }

    void ShortcutsAreBoundWithPreferredTriggers() {
        auto shortcuts = ts::CreateGlobalShortcuts();
        QTRY_COMPARE_WITH_TIMEOUT(shortcuts->Mechanism(), ts::TShortcutMechanism::Portal, 5000);
        shortcuts->Describe(1, QStringLiteral("Login einf\u00fcgen"));
        shortcuts->Describe(2, QStringLiteral("Passwort einf\u00fcgen"));
        QCOMPARE(shortcuts->Register(1, QStringLiteral("Strg+Alt+U")),
                 ts::TShortcutResult::Registered);
        QCOMPARE(shortcuts->Register(2, QStringLiteral("Umsch+Strg+F12")),
                 ts::TShortcutResult::Registered);
        QTRY_COMPARE_WITH_TIMEOUT(AskStandIn(QStringLiteral("Bound")).toStringList(),
                                  QStringList({"1=CTRL+ALT+u", "2=SHIFT+CTRL+F12"}), 5000);
        // The desktop lists them under the texts we gave, in the user's language.
        QCOMPARE(AskStandIn(QStringLiteral("Described")).toStringList(),
                 QStringList({QStringLiteral("1=Login einf\u00fcgen"),
                              QStringLiteral("2=Passwort einf\u00fcgen")}));
        QSignalSpy activated(shortcuts.get(), &ts::TGlobalShortcuts::Activated);
        AskStandIn(QStringLiteral("Press"), {QStringLiteral("2")});
        QTRY_COMPARE_WITH_TIMEOUT(activated.size(), 1, 5000);
        QCOMPARE(activated.at(0).at(0).value<quint16>(), quint16(2));

        // Releasing one binds the other alone, in a new session.
        shortcuts->Unregister(1);
        QTRY_COMPARE_WITH_TIMEOUT(AskStandIn(QStringLiteral("Bound")).toStringList(),
                                  QStringList({"2=SHIFT+CTRL+F12"}), 5000);
    }

    // Every character as its keysym, in order.
    void TypesThroughRemoteDesktopKeyboard() {
        const QString secret = QStringLiteral("Gr\u00fc\u00dfe \u20ac'\"");
        auto paste = ts::CreateForeignPaste();
        QVERIFY(paste->CanType());
        QSignalSpy finished(paste.get(), &ts::TForeignPaste::Finished);
        paste->Type(secret);
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.at(0).at(0).value<ts::TPasteResult>(), ts::TPasteResult::Typed);
        QCOMPARE(AskStandIn(QStringLiteral("Keys")).toStringList(),
                 KeysOf(ts::KeysymsOfText(secret)));
    }

    // The desktop's token comes back to skip its question next time. Portals before
    // RemoteDesktop version 2 keep no sessions and give no token.
    void RestoreTokenIsOfferedAgain() {
        QDBusMessage get = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.portal.Desktop"),
            QStringLiteral("/org/freedesktop/portal/desktop"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get.setArguments(
            {QStringLiteral("org.freedesktop.portal.RemoteDesktop"), QStringLiteral("version")});
        const uint version = QDBusConnection::sessionBus()
                                 .call(get)
                                 .arguments()
                                 .value(0)
                                 .value<QDBusVariant>()
                                 .variant()
                                 .toUInt();
        if (version < 2)
            QSKIP("this xdg-desktop-portal keeps no remote-desktop sessions");
        QString token;
        {
            auto paste = ts::CreateForeignPaste();
            QSignalSpy tokens(paste.get(), &ts::TForeignPaste::RestoreTokenChanged);
            QSignalSpy finished(paste.get(), &ts::TForeignPaste::Finished);
            paste->Type(QStringLiteral("x"));
            QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
            QCOMPARE(tokens.size(), 1);
            token = tokens.at(0).at(0).toString();
        }
        auto again = ts::CreateForeignPaste();
        again->SetRestoreToken(token);
        QSignalSpy finished(again.get(), &ts::TForeignPaste::Finished);
        again->Type(QStringLiteral("x"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QVERIFY(AskStandIn(QStringLiteral("Restored")).toBool());
    }

    void CtrlVThroughRemoteDesktopKeyboard() {
        auto paste = ts::CreateForeignPaste();
        QSignalSpy finished(paste.get(), &ts::TForeignPaste::Finished);
        paste->Paste();
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        const QStringList keys = AskStandIn(QStringLiteral("Keys")).toStringList();
        QCOMPARE(keys.mid(keys.size() - 4),
                 QStringList({"press:ffe3", "press:76", "release:76", "release:ffe3"}));
    }

    void UntypableIsReportedAndNothingSent() {
        auto paste = ts::CreateForeignPaste();
        const QStringList before = AskStandIn(QStringLiteral("Keys")).toStringList();
        QSignalSpy finished(paste.get(), &ts::TForeignPaste::Finished);
        paste->Type(QStringLiteral("ab\tc"));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 5000);
        QCOMPARE(finished.at(0).at(0).value<ts::TPasteResult>(), ts::TPasteResult::Untypable);
        QCOMPARE(AskStandIn(QStringLiteral("Keys")).toStringList(), before);
    }
};

} // namespace

QTEST_MAIN(TestPortal)
#include "test_portal.moc"
