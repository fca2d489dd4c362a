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
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <deque>
#include <functional>

class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    // What the script does once every step has run.
    enum TAfterLastStep {
        // Until the dialog of the last step has closed.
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

    // Polls until every step has run. When the dialog of a step has not come up within
    // stepTimeoutMs of the previous step (or of Start), or the dialog of the last step is still
    // open that long after it, the test fails at once naming the step, and from then on every
    // modal widget is rejected until Stop(), so that the code under test returns instead of
    // waiting in a dialog for the test runner's watchdog. TimedOut() tells.
    void Start(int stepTimeoutMs = 5000) {
        FTimeoutMs = stepTimeoutMs;
        FTotal = static_cast<int>(FSteps.size());
        FClock.start();
        FTimer.setInterval(5);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Poll(); });
        FTimer.start();
    }

    // No more dialogs are answered (or noted) by this script.
    void Stop() { FTimer.stop(); }

    bool Done() const { return FSteps.empty(); }
    bool TimedOut() const { return FTimedOut; }
    // Why the script failed; empty unless TimedOut().
    const QString& Failure() const { return FFailure; }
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

    static QWidget* ShownModal() {
        QWidget* w = QApplication::activeModalWidget();
        return w && w->isVisible() ? w : nullptr;
    }

    static void RejectAll() {
        while (QWidget* w = QApplication::activeModalWidget()) {
            QMetaObject::invokeMethod(w, "reject");
            if (QApplication::activeModalWidget() == w) {
                w->hide();
                break;
            }
        }
    }

    void Fail(const QString& what) {
        FTimedOut = true;
        FFailure = what;
        QTest::qFail(qPrintable(QStringLiteral("modal script: ") + what), __FILE__, __LINE__);
        RejectAll();
    }

    bool ActedOn(QWidget* w) const {
        for (const QPointer<QWidget>& seen : FActedOn)
            if (seen == w)
                return true;
        return false;
    }

    void Poll() {
        if (FTimedOut) {
            RejectAll();
            return;
        }
        QWidget* w = ShownModal();
        const bool overdue = FClock.elapsed() > FTimeoutMs;
        if (FSteps.empty()) {
            if (w && w == FLast) {
                if (overdue)
                    Fail(QStringLiteral("the dialog of step %1 of %2, %3, was still open after "
                                        "%4 ms")
                             .arg(FRun)
                             .arg(FTotal)
                             .arg(Describe(w))
                             .arg(FTimeoutMs));
                return;
            }
            if (FAfterLast == StopWatching) {
                FTimer.stop();
                return;
            }
        }
        if (!w || w == FLast) {
            if (overdue && !FSteps.empty())
                Fail(QStringLiteral("step %1 of %2: no dialog came up within %3 ms%4")
                         .arg(FRun + 1)
                         .arg(FTotal)
                         .arg(FTimeoutMs)
                         .arg(w       ? QStringLiteral("; still open: ") + Describe(w)
                              : FLast ? QStringLiteral("; the last one was ") + Describe(FLast)
                                      : QString()));
            return;
        }
        // A dialog an earlier step acted on must still be the active one at the next poll. The
        // pass of the event loop that closes a dialog can also run this poll: for that moment the
        // dialog below it is active again, although the code that closed the dialog is about to
        // open the next one. A new dialog is taken at once, as the steps expect.
        if (ActedOn(w) && w != FCandidate) {
            FCandidate = w;
            return;
        }
        FCandidate.clear();
        FActedOn.append(w);
        FLast = w;
        FClock.restart();
        if (qEnvironmentVariableIsSet("TS_DEBUG_SCRIPT"))
            qDebug() << "modal:" << Describe(w) << FSteps.size();
        if (FSteps.empty()) {
            FUnexpected.append(Describe(w));
            QMetaObject::invokeMethod(w, "reject", Qt::QueuedConnection);
            return;
        }
        Step step = std::move(FSteps.front());
        FSteps.pop_front();
        ++FRun;
        step(w);
        // A step may take long (a screenshot); the next dialog's time starts when it returns.
        FClock.restart();
    }

    TAfterLastStep FAfterLast;
    std::deque<Step> FSteps;
    QTimer FTimer;
    QElapsedTimer FClock;
    QPointer<QWidget> FLast;
    QPointer<QWidget> FCandidate;
    QList<QPointer<QWidget>> FActedOn;
    int FTimeoutMs = 5000;
    int FTotal = 0;
    int FRun = 0;
    bool FTimedOut = false;
    QString FFailure;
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
