// The floor the program's start is measured against: a Qt main window with nothing in it, of
// the program's size, built with the same compiler and flags and started the same way. With
// --text it shows one line of text: the floor of any window with text, which has to read the
// system's font configuration and load a font first.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

#include <cstring>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const bool text = argc > 1 && std::strcmp(argv[1], "--text") == 0;
    QMainWindow window;
    window.setWindowTitle(text ? QStringLiteral("bare window with text")
                               : QStringLiteral("bare window"));
    if (text)
        window.setCentralWidget(new QLabel(QStringLiteral("tolvarSecrets")));
    window.resize(860, 600);
    window.show();
    return app.exec();
}
