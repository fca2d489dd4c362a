// The main window on a desktop that binds the shortcuts itself (the GlobalShortcuts portal, in
// front of tests/platform/portal_standin): the desktop lists them under texts in the
// window's language, and follows a switch of the language.
#include "main_fixture.h"

#include <QDBusConnection>
#include <QDBusMessage>

using namespace fx;

namespace {

QStringList Described() {
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.impl.portal.desktop.tolvarstandin"),
        QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.tolvar.PortalStandIn"), QStringLiteral("Described"));
    return QDBusConnection::sessionBus().call(message).arguments().value(0).toStringList();
}

} // namespace

class TestWaylandMainPortal : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (QGuiApplication::platformName() != QLatin1String("wayland"))
            QSKIP("needs the wayland platform (tests/support/run_in_sway)");
    }

    void shortcutsDescribedInTheWindowsLanguage() {
        TranslatorList.SwitchLanguage(LanguageGerman);
        TEnvironment env;
        env.User().WriteBool("Options", "Shortcuts", true);
        auto w = NewWindow();
        w->show();
        const QStringList german = {
            QStringLiteral(
                "1=tolvarSecrets: Login des ausgew\u00e4hlten Schl\u00fcssels einf\u00fcgen"),
            QStringLiteral(
                "2=tolvarSecrets: Passwort des ausgew\u00e4hlten Schl\u00fcssels einf\u00fcgen")};
        QTRY_COMPARE_WITH_TIMEOUT(Described(), german, 5000);
        w->SetLanguage(LanguageEnglish);
        const QStringList english = {
            QStringLiteral("1=tolvarSecrets: paste the login of the selected key"),
            QStringLiteral("2=tolvarSecrets: paste the password of the selected key")};
        QTRY_COMPARE_WITH_TIMEOUT(Described(), english, 5000);
        w->SetLanguage(LanguageGerman);
    }
};

TS_MAIN_TEST_MAIN(TestWaylandMainPortal)
#include "wayland_ts_main_portal.moc"
