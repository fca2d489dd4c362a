// Quick access and safety: copies of secrets to the clipboard, and the countdown that closes
// an open file after a time without activity.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

class TSecretClipboard : public QObject {
    Q_OBJECT
public:
    explicit TSecretClipboard(QObject* parent = nullptr);

    // Puts a secret on the clipboard, marked so that clipboard managers keep no history of it.
    void Copy(const QString& secret);
    // Overwrites the clipboard while it still holds the program's last copy.
    void WipeClipboard();

private:
    QString FLastCopied;
};

class TInactivityGuard : public QObject {
    Q_OBJECT
public:
    explicit TInactivityGuard(QObject* parent = nullptr);
    ~TInactivityGuard() override;

    // Minutes without activity before Expired; 0 stops the countdown.
    void SetLimit(quint16 minutes);
    quint16 CloseInactiveFiles() const { return FMinutes; }
    // Whether a changed file is saved before it closes.
    void SetSaveInactiveFiles(bool save) { FSaveInactiveFiles = save; }
    bool SaveInactiveFiles() const { return FSaveInactiveFiles; }
    // Whether anything is there to close; the countdown shows and runs only while it is.
    void SetArmed(std::function<bool()> armed) { FArmed = std::move(armed); }
    void RestartInactivity();
    // Closes every open prompt as if cancelled, innermost first.
    static void CloseModalDialogs();

signals:
    // Seconds left, for the status bar.
    void Countdown(qint64 secondsLeft);
    void Stopped();
    void Expired();

private:
    void TimerTick();

    QTimer* tiTimer = nullptr;
    QElapsedTimer FLastActivity;
    quint16 FMinutes = 0;
    bool FSaveInactiveFiles = false;
    std::function<bool()> FArmed;
};
