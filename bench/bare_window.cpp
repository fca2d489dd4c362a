// The floor the program's start is measured against: a Qt main window with nothing in it, of
// the program's size, built with the same compiler and flags and started the same way.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.resize(860, 600);
    window.show();
    return app.exec();
}
