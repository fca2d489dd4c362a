// Typing in a test: QTest::keyClicks takes Latin-1 only, this types any character as its own
// key press, the way a keyboard delivers it.
#pragma once

#include <QString>
#include <QTest>
#include <QWidget>

inline void TypeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
