#include <QApplication>
#include <QMainWindow>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setObjectName("wMain");
    window.setWindowTitle("tolvarSecrets");
    window.resize(800, 560);
    window.show();
    return app.exec();
}
