// Quick access and safety: copies of secrets to the clipboard, the system-wide shortcuts that
// paste them into another program, and the countdown that closes an open file after a time
// without activity.
#pragma once

#include "ts_clock.h"
#include "ts_globalshortcuts.h"
#include "ts_secretpaste.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

class TSecretClipboard : public QObject {
    Q_OBJECT
public:
    explicit TSecretClipboard(QObject* parent = nullptr);
    ~TSecretClipboard() override;

    // Puts a secret on the clipboard, marked so that clipboard managers keep no history of it.
    void Copy(const QString& secret);
    // Overwrites the clipboard while it still holds the program's last copy, and the X11
    // selection while it holds that copy or any text of this program.
    void WipeClipboard();
    // Seconds after a copy until the wipe; 0: only when asked (the file closes).
    void SetClearSeconds(int seconds);
    int ClearSeconds() const { return FClearSeconds; }
    // A keyed digest of the last copy (empty before the first): enough to recognise the text
    // on the clipboard again, useless for recovering it.
    QByteArray LastCopied() const { return FLastCopied; }

    // Sends the paste keystroke to the focused window of the foreground program. The clipboard
    // is wiped only once the target fetched our text; a target that never fetched it would
    // otherwise receive the placeholder. PasteFinished follows exactly once.
    void PasteIntoForeground();
    // True from a paste or typing until its PasteFinished: another one now would change the
    // clipboard under the target, or mix its keys into the typing.
    bool Pasting() const { return FPasting; }
    // True where the secret can be typed into the other program instead of pasted.
    bool CanType();
    // Types Secret into the focused window of the foreground program, past the clipboard.
    // PasteFinished follows exactly once (Untypable: nothing was typed).
    void TypeIntoForeground(const QString& secret);
    // The string key of the status note after a paste that did not arrive; empty when it did.
    static QString PasteNoteKey(ts::TPasteResult result);
    // Replaces the way into other programs that the desktop offers (tests hand in their own).
    void SetForeignPaste(std::unique_ptr<ts::TForeignPaste> paste);
    // The desktop's token that spares the user its approval of our typing at the next start.
    void SetRestoreToken(const QString& token) { FRestoreToken = token; }

signals:
    void PasteFinished(ts::TPasteResult result);
    void RestoreTokenChanged(const QString& token);

private:
    QByteArray Digest(const QString& text) const;
    ts::TForeignPaste& Paste();
    // The clearing time ran out; a paste that still waits for its target comes first.
    void ClearTimeout();

    // A fresh key each run, so that the digest cannot be matched against a list of passwords.
    QByteArray FDigestKey;
    QByteArray FLastCopied;
    std::unique_ptr<ts::TForeignPaste> FPaste;
    QTimer* FClearTimer = nullptr;
    int FClearSeconds = 0;
    bool FPasting = false;
    bool FWipeAfterPaste = false;
    QString FRestoreToken;
};

// The two system-wide shortcuts, for the login and the password of the selected key.
class TPasteShortcuts : public QObject {
    Q_OBJECT
public:
    enum class TState { Off, Registered, Unavailable, Taken };

    explicit TPasteShortcuts(QObject* parent = nullptr);
    ~TPasteShortcuts() override;

    // Registers both in the settings' text form ("Strg+Alt+U"); a text that names no key
    // registers nothing. Unavailable when there is no X11 connection, Taken when another
    // program holds either combination.
    // The descriptions name them where the desktop lists them.
    TState RegisterShortcuts(const QString& loginText, const QString& passwordText,
                             const QString& loginDescription = {},
                             const QString& passwordDescription = {});
    void UnregisterShortcuts();
    // How the shortcuts reach the program on this desktop.
    ts::TShortcutMechanism Mechanism();
    quint16 LoginHotKeyId() const { return FLoginHotKeyId; }
    quint16 PasswordHotKeyId() const { return FPasswordHotKeyId; }

signals:
    void Pressed(bool password);
    // The desktop told what it offers: the shortcuts want registering again.
    void MechanismChanged();

private:
    void Activated(quint16 id);

    std::unique_ptr<ts::TGlobalShortcuts> FShortcuts;
    quint16 FLoginHotKeyId = 0;
    quint16 FPasswordHotKeyId = 0;
};

class TInactivityGuard : public QObject {
    Q_OBJECT
public:
    // Without a clock the guard measures with the system's monotonic clock.
    explicit TInactivityGuard(QObject* parent = nullptr, const ts::TClock* clock = nullptr);
    ~TInactivityGuard() override;

    // Tests hand in a clock they move by hand; it must outlive the guard.
    void SetClock(const ts::TClock& clock);

    // Minutes without activity before Expired; 0 stops the countdown.
    void SetLimit(quint16 minutes);
    quint16 CloseInactiveFiles() const { return FMinutes; }
    // Whether a changed file is saved before it closes.
    void SetSaveInactiveFiles(bool save) { FSaveInactiveFiles = save; }
    bool SaveInactiveFiles() const { return FSaveInactiveFiles; }
    // Whether anything is there to close; the countdown shows and runs only while it is.
    void SetArmed(std::function<bool()> armed) { FArmed = std::move(armed); }
    void RestartInactivity();
    // What the once-a-second timer does; also inside the event loop of a modal dialog.
    void TimerTick();
    // Closes every open prompt as if cancelled, innermost first.
    static void CloseModalDialogs();

signals:
    // Seconds left, for the status bar.
    void Countdown(qint64 secondsLeft);
    void Stopped();
    void Expired();

private:
    ts::TSteadyClock FSteadyClock;
    const ts::TClock* FClock;
    QTimer* tiTimer = nullptr;
    std::int64_t FLastActivity = 0;
    quint16 FMinutes = 0;
    bool FSaveInactiveFiles = false;
    bool FShowing = false;
    bool FClosing = false;
    std::function<bool()> FArmed;
};
