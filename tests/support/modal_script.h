// Answers modal dialogs from a test: each step runs on the next modal widget that appears
// (a widget other than the one the previous step acted on), so the real exec() loops run.
// Steps must act through the event loop (Later, ClickLater) so that a dialog opened by a
// click, such as a warning over a password prompt, is answered by the next step.
#pragma once

#include "tl_msgbx.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    // What the script does once every step has run.
    enum TAfterLastStep {
        StopWatching,
        // Every modal widget that still comes up is cancelled and noted in Unexpected(), until
        // Stop(), so that a test never waits on a dialog it did not expect.
        CancelUnexpected,
    };

    explicit ModalScript(TAfterLastStep afterLast = StopWatching) : FAfterLast(afterLast) {}

    ModalScript& Then(Step step) {
        FSteps.push_back(std::move(step));
        return *this;
    }

    // Polls until every step has run; after timeoutMs every open modal widget is rejected so
    // that a test never hangs, and TimedOut() tells.
    void Start(int timeoutMs = 5000) {
        FTimeoutMs = timeoutMs;
        FClock.start();
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    // No more dialogs are answered (or noted) by this script.
    void Stop() { FTimer.stop(); }

    bool Done() const { return FSteps.empty(); }
    bool TimedOut() const { return FTimedOut; }
    const QStringList& Unexpected() const { return FUnexpected; }

private:
    static QString Describe(QWidget* w) {
        QString text = QString::fromLatin1(w->metaObject()->className());
        if (auto* m = qobject_cast<TwTvMessage*>(w))
            text += QStringLiteral(" \"%1\"").arg(m->txHeadline->text());
        else
            text += QStringLiteral(" \"%1\"").arg(w->windowTitle());
        return text;
    }

    void Poll() {
        if (FSteps.empty() && FAfterLast == StopWatching) {
            FTimer.stop();
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (!FSteps.empty() && FClock.elapsed() > FTimeoutMs) {
            FTimedOut = true;
            FSteps.clear();
            while ((w = QApplication::activeModalWidget())) {
                QMetaObject::invokeMethod(w, "reject");
                if (QApplication::activeModalWidget() == w) {
                    w->hide();
                    break;
                }
            }
            return;
        }
        if (!w || !w->isVisible() || w == FLast)
            return;
        FLast = w;
        if (qEnvironmentVariableIsSet("TS_DEBUG_SCRIPT"))
            qDebug() << "modal:" << Describe(w) << FSteps.size();
        if (FSteps.empty()) {
            FUnexpected.append(Describe(w));
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
            return;
        }
        Step step = std::move(FSteps.front());
        FSteps.pop_front();
        step(w);
    }

    TAfterLastStep FAfterLast;
    std::deque<Step> FSteps;
    QTimer FTimer;
    QElapsedTimer FClock;
    QPointer<QWidget> FLast;
    int FTimeoutMs = 5000;
    bool FTimedOut = false;
    QStringList FUnexpected;
};

// Runs fn from the event loop, after the current step has returned.
inline void Later(QWidget* context, std::function<void()> fn) {
    QTimer::singleShot(0, context, std::move(fn));
}

inline void ClickLater(QWidget* dialog, const QString& buttonName) {
    auto* button = dialog->findChild<QAbstractButton*>(buttonName);
    if (!button)
        qWarning("no button %s", qPrintable(buttonName));
    else
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}
