// Another program for the paste tests, on X11 or natively on Wayland: one window with a line
// edit. It writes its window id once the window is shown, "FOCUS" when the line edit gets the
// keyboard focus, and the line edit's text after every change, one line each. Given a text as its
// argument it first puts that on the clipboard. With "--fetch-twice" it plays a target that asks
// for the clipboard twice on Ctrl+V, as text and a moment later as bytes, and writes "FETCH:<text>"
// for each answer. It ends itself after a while, so a test that fails never leaves it behind.
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTimer>
#include <QWindow>

#include <cstdio>

namespace {

void WriteLine(const QString& line) {
    std::fputs(qPrintable(line + u'\n'), stdout);
    std::fflush(stdout);
}

class TFetchTwice : public QObject {
protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress)
            return QObject::eventFilter(watched, event);
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() != Qt::Key_V || !(key->modifiers() & Qt::ControlModifier))
            return QObject::eventFilter(watched, event);
        QClipboard* clipboard = QGuiApplication::clipboard();
        WriteLine(QStringLiteral("FETCH:") + clipboard->text());
        QTimer::singleShot(30, this, [clipboard] {
            const QMimeData* data = clipboard->mimeData();
            const QByteArray bytes = data ? data->data(QStringLiteral("text/plain")) : QByteArray();
            WriteLine(QStringLiteral("FETCH:") + QString::fromUtf8(bytes));
        });
        return true;
    }
};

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
    const QString argument = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    TFetchTwice fetchTwice;
    if (argument == u"--fetch-twice")
        edit.installEventFilter(&fetchTwice);
    else if (!argument.isEmpty())
        QGuiApplication::clipboard()->setText(argument);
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
