// A session without a bus, on a real X server: Qt's accessibility bridge asks for the session
// bus when the first list view is built, and the D-Bus library would start a bus of its own
// for the display. The program must neither wait for that nor leave such a bus behind.
#include "ts_app_instance.h"

#include <QApplication>
#include <QDBusConnection>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

#include <cstdio>

class TestX11AppNoBus : public QObject {
    Q_OBJECT
private slots:
    void listViewStartsNoBus();
};

void TestX11AppNoBus::listViewStartsNoBus() {
    TAppInstance::KeepOffMissingBus();
    QStandardItemModel model(3, 2);
    QTreeView view;
    view.setModel(&model);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY2(!QDBusConnection::sessionBus().isConnected(),
             "a session bus was started for the display");
    // Programs started from the window later (a browser for a key's address) see the
    // environment the program was started with.
    QVERIFY(!qEnvironmentVariableIsSet("DBUS_SESSION_BUS_ADDRESS"));
}

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "no X server: skipped\n");
        return 77;
    }
    // A session as a bare X server has it: no bus address, a runtime folder without a bus.
    QTemporaryDir runtime;
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    QApplication app(argc, argv);
    TestX11AppNoBus test;
    return QTest::qExec(&test, argc, argv);
}

#include "x11_app_no_bus.moc"
