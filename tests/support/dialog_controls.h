// Acting on a dialog's controls from a test: finding them by objectName, a button pressed
// however a step ends, the characters at the edges of Windows-1252 entered as a user would,
// and screenshots for the documentation.
#pragma once

#include "modal_script.h"
#include "tl_utils_core.h"
#include "type_text.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QTest>
#include <QWidget>

// A control of the dialog by its objectName; a missing one ends the test run.
template <class T> T* Child(QWidget* w, const char* name) {
    T* child = w->findChild<T*>(QString::fromLatin1(name));
    if (!child)
        qFatal("no control %s", name);
    return child;
}

// Presses a button of the dialog once the step has returned, also when a failed check left
// the step early, so that a failing test ends instead of waiting on an open dialog.
class TPressAtEnd {
public:
    TPressAtEnd(QWidget* dialog, const char* button) : FDialog(dialog), FButton(button) {}
    TPressAtEnd(const TPressAtEnd&) = delete;
    TPressAtEnd& operator=(const TPressAtEnd&) = delete;
    ~TPressAtEnd() { ClickLater(FDialog, QString::fromLatin1(FButton)); }

private:
    QWidget* FDialog;
    const char* FButton;
};

// A step that notes the dialog's headline and presses button.
inline ModalScript::Step NoteHeadline(QString& headline, const char* button) {
    return [&headline, button](QWidget* w) {
        headline = Child<QLabel>(w, "txHeadline")->text();
        ClickLater(w, QString::fromLatin1(button));
    };
}

// The columns "character" and "stored" (the Windows-1252 byte a field keeps, empty where the
// field refuses the character), with a row for each character at the edges of the code page:
// the last Latin-1 letter, the first character beyond, the control character U+0080 that the
// code page does not hold, and every byte 0x80 to 0x9F with the character it stands for.
inline void AddEncodingEdgeRows() {
    QTest::addColumn<QString>("character");
    QTest::addColumn<QByteArray>("stored");
    QTest::newRow("U+00FF") << QStringLiteral("\u00FF") << QByteArray("\xFF");
    QTest::newRow("U+0100") << QStringLiteral("\u0100") << QByteArray();
    QTest::newRow("U+0080") << QString(QChar(0x0080)) << QByteArray();
    for (int b = 0x80; b < 0xA0; ++b) {
        const QByteArray byte(1, static_cast<char>(b));
        QTest::addRow("0x%X", b) << DecodeCp1252(byte.toStdString()) << byte;
    }
}

// Sets the field to "x" and enters character after it as a user would: typed, or pasted
// where no key types it (the control characters of the five undefined bytes).
inline void EnterAfterX(QLineEdit* edit, const QString& character) {
    edit->setText(QStringLiteral("x"));
    edit->end(false);
    if (character.at(0).isPrint())
        TypeText(edit, character);
    else
        edit->insert(character);
}

inline void EnterAfterX(QPlainTextEdit* edit, const QString& character) {
    edit->setPlainText(QStringLiteral("x"));
    edit->moveCursor(QTextCursor::End);
    if (character.at(0).isPrint())
        TypeText(edit, character);
    else
        edit->insertPlainText(character);
}

// Photographs the window, with a popup list open over it, from the X screen into file
// (ImageMagick's import).
inline void ShootFromScreen(QWidget* w, const QString& file) {
    QTest::qWait(400);
    QRect g = w->frameGeometry();
    if (QWidget* popup = QApplication::activePopupWidget())
        g = g.united(popup->frameGeometry());
    g.adjust(-4, -4, 4, 4);
    QProcess::execute("import",
                      {"-window", "root", "-crop",
                       QString("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y()),
                       file});
}
