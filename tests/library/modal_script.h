// Answers modal dialogs from a test: each step runs on the next modal widget that appears
// (a widget other than the one the previous step acted on), so the real exec() loops run.
// Steps must act through the event loop (Later, ClickLater) so that a dialog opened by a
// click, such as a warning over a password prompt, is answered by the next step.
#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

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

    bool Done() const { return FSteps.empty(); }
    bool TimedOut() const { return FTimedOut; }

private:
    void Poll() {
        if (FSteps.empty()) {
            FTimer.stop();
            return;
        }
        if (FClock.elapsed() > FTimeoutMs) {
            FTimedOut = true;
            FSteps.clear();
            while (QWidget* w = QApplication::activeModalWidget()) {
                QMetaObject::invokeMethod(w, "reject");
                if (QApplication::activeModalWidget() == w)
                    break;
            }
            return;
        }
        QWidget* w = QApplication::activeModalWidget();
        if (!w || !w->isVisible() || w == FLast)
            return;
        FLast = w;
        Step step = std::move(FSteps.front());
        FSteps.pop_front();
        step(w);
    }

    std::deque<Step> FSteps;
    QTimer FTimer;
    QElapsedTimer FClock;
    QPointer<QWidget> FLast;
    int FTimeoutMs = 5000;
    bool FTimedOut = false;
};

// Runs fn from the event loop, after the current step has returned.
inline void Later(QWidget* context, std::function<void()> fn) {
    QTimer::singleShot(0, context, std::move(fn));
}

inline void ClickLater(QWidget* dialog, const QString& buttonName) {
    auto* button = dialog->findChild<QAbstractButton*>(buttonName);
    if (button)
        QMetaObject::invokeMethod(button, &QAbstractButton::click, Qt::QueuedConnection);
}
