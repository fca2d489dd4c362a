// Another program for the paste tests: one window with a line edit. It writes its window id
// once the window is shown, "FOCUS" when the line edit gets the keyboard focus, and the line
// edit's text after every change, one line each. Given a text as its argument it first puts
// that on the clipboard. It ends itself after a while, so a test that fails never leaves it
// behind.
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void WriteLine(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLineEdit edit;
    edit.setObjectName(QStringLiteral("edTarget"));
    edit.resize(300, 40);
    QObject::connect(&edit, &QLineEdit::textChanged,
                     [](const QString& text) { WriteLine(QStringLiteral("TEXT:") + text); });
    QObject::connect(&app, &QApplication::focusChanged, [&edit](QWidget*, QWidget* now) {
        if (now == &edit)
            WriteLine(QStringLiteral("FOCUS"));
    });
    if (argc > 1)
        QGuiApplication::clipboard()->setText(QString::fromLocal8Bit(argv[1]));
    edit.show();
    QTimer exposed;
    QObject::connect(&exposed, &QTimer::timeout, [&] {
        if (edit.windowHandle() && edit.windowHandle()->isExposed()) {
            exposed.stop();
            WriteLine(QString::number(edit.winId()));
        }
    });
    exposed.start(10);
    QTimer::singleShot(30000, &app, &QApplication::quit);
    return app.exec();
}
