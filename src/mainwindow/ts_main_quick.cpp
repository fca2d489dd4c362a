// Quick access and safety: the clipboard and the inactivity countdown.
#include "ts_main_quick.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTimer>
#include <QWidget>

namespace {

const QString ClipboardPlaceholder = QStringLiteral("---GEHEIM---");
constexpr int ClipboardReadLimit = 511;

} // namespace

TSecretClipboard::TSecretClipboard(QObject* parent) : QObject(parent) {}

void TSecretClipboard::Copy(const QString& secret) {
    FLastCopied = secret;
    auto* data = new QMimeData;
    data->setText(FLastCopied);
    // Clipboard managers keep no history of texts marked this way.
    data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
    QGuiApplication::clipboard()->setMimeData(data);
}

void TSecretClipboard::WipeClipboard() {
    if (FLastCopied.isEmpty())
        return;
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->text().left(ClipboardReadLimit) == FLastCopied)
        clipboard->setText(ClipboardPlaceholder);
}

TInactivityGuard::TInactivityGuard(QObject* parent) : QObject(parent) {
    tiTimer = new QTimer(this);
    tiTimer->setObjectName(QStringLiteral("tiTimer"));
    tiTimer->setInterval(1000);
    connect(tiTimer, &QTimer::timeout, this, &TInactivityGuard::TimerTick);
    FLastActivity.start();
}

TInactivityGuard::~TInactivityGuard() = default;

void TInactivityGuard::SetLimit(quint16 minutes) {
    FMinutes = minutes;
    if (minutes != 0) {
        tiTimer->start();
    } else {
        tiTimer->stop();
        emit Stopped();
    }
}

void TInactivityGuard::RestartInactivity() {
    FLastActivity.restart();
}

void TInactivityGuard::TimerTick() {
    if (FMinutes == 0 || !FArmed || !FArmed())
        return;
    const qint64 limit = qint64(FMinutes) * 60;
    const qint64 elapsed = FLastActivity.elapsed() / 1000;
    emit Countdown(limit - elapsed);
    if (elapsed <= limit)
        return;
    CloseModalDialogs();
    emit Expired();
}

void TInactivityGuard::CloseModalDialogs() {
    while (QWidget* modal = QApplication::activeModalWidget()) {
        QMetaObject::invokeMethod(modal, "reject");
        if (QApplication::activeModalWidget() == modal)
            modal->hide();
    }
}
