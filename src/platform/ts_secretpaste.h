// Pasting a secret into the focused window of another program.
//
// X11's clipboard is lazy: the target asks this program for the text only after it received
// the paste keystroke. So a paste is done only when the target fetched the text we offered;
// until then the caller must leave the clipboard alone, or the target receives whatever the
// caller put there next.
#pragma once

#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>

namespace ts {

// Clipboard content that holds a secret. Clipboard managers that honour the
// "x-kde-passwordManagerHint" type keep no history of it. Every fetch of the text, by another
// program or by this one, is announced by Fetched.
class TSecretMimeData : public QMimeData {
    Q_OBJECT
public:
    explicit TSecretMimeData(const QString& text);
    ~TSecretMimeData() override;

    QStringList formats() const override;

    // Puts Text on the system clipboard, which owns the result; it stays valid until the
    // clipboard content changes (watch it with a QPointer).
    static TSecretMimeData* PutOnClipboard(const QString& text);
    // The secret of ours that the clipboard holds now, if any.
    static const TSecretMimeData* OnClipboard();
    // Where our secrets do not go through Qt's clipboard (see TSelectionOwner): replaces our
    // secret, if the clipboard still holds it, with Text, and returns true. False where Qt's
    // clipboard holds them; the caller wipes there.
    static bool ReplaceOutsideQt(const QString& text);

signals:
    void Fetched() const;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QString FText;
};

// Owns the clipboard for our secrets where Qt's own clipboard cannot: on wlroots desktops
// the compositor takes a selection from Qt only with the serial of our latest input, and after
// another program copied since then it keeps that program's text, without a word. Chosen once,
// at the first copy.
class TSelectionOwner : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Offers Data's formats as the clipboard's content; Data belongs to the owner from now on
    // and goes when the clipboard content changes.
    virtual void Offer(QMimeData* data) = 0;
    // What we offer while the clipboard still holds it; null once another program copied.
    virtual const QMimeData* Current() const = 0;
};

enum class TPasteResult {
    // The target fetched our secret from the clipboard; the caller may wipe it now.
    Fetched,
    // The keystroke was sent but the target did not fetch our secret in time.
    NotFetched,
    // The keystroke was sent; the clipboard held another program's content, so there is
    // nothing of ours to watch (and nothing to wipe).
    SentForeign,
    // The user kept a key held (the shortcut's own or a modifier), so the target would have
    // seen Ctrl+Alt+V or nothing at all; nothing was sent.
    KeysHeld,
    // No window has the keyboard focus; nothing was sent.
    NoTarget,
    // A paste is still running; this one was dropped.
    Busy,
    // A window of this program has the keyboard focus: the keys would land in it, where a
    // secret must never be typed or pasted. Nothing was sent.
    OwnWindow,
    // Nothing here can send keys to another program (no X11 with XTest, no portal, no
    // virtual keyboard).
    Unavailable,
    // Every character was typed into the focused window.
    Typed,
    // The text holds a character that no key can give (a control character); so that the
    // target does not receive a changed secret, nothing was typed.
    Untypable,
};

// True when the text reached the target, pasted or typed.
bool Arrived(TPasteResult result);

class TForeignPaste : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TForeignPaste() override;

    virtual bool Available() const = 0;

    // True while a paste of this process runs: the Ctrl+V it sends may land in a window of ours
    // (the user switched there), where it is no key the user pressed.
    static bool AnyRunning();
    // True while a window of this program has the keyboard focus: what a paste or typing sends
    // now would arrive there.
    static bool OwnWindowFocused();

    // Waits (up to about 1 s) until no key is held, then sends Ctrl+V to the window
    // that has the keyboard focus. When the clipboard holds a TSecretMimeData of ours, watches
    // for the target to fetch it (up to about 1.5 s). Finished follows exactly once, always
    // from the event loop; no nested event loop runs meanwhile.
    virtual void Paste() = 0;

    // True when Type can reach the focused window of another program.
    virtual bool CanType() const { return false; }
    // Types Text into the focused window key by key, as a keyboard would, without the
    // clipboard. Every character is checked first: one that cannot be typed stops the whole
    // text (Untypable). Finished follows exactly once, from the event loop.
    virtual void Type(const QString& text);

    // The desktop's token for skipping its approval question next time (the RemoteDesktop
    // portal); others ignore it.
    virtual void SetRestoreToken(const QString&) {}

signals:
    void Finished(ts::TPasteResult result);
    // The desktop gave a new token; keep it for SetRestoreToken at the next start.
    void RestoreTokenChanged(const QString& token);

protected:
    // Starts a paste: false, with Finished(Busy) or Finished(Unavailable) queued, when one is
    // still running or nothing can reach another program.
    bool BeginRun();
    // Ends the running paste and announces Result from the event loop.
    void EndRun(TPasteResult result);
    bool Running() const { return FRunning; }
    void SetRunning(bool running);

private:
    bool FRunning = false;
};

// Watches, for a Ctrl+V sent to another program, whether the target fetches our secret from
// the clipboard: Done(Fetched) a moment after the first fetch (some targets ask in several
// formats), Done(NotFetched) when none came in time, Done(SentForeign) at once when the
// clipboard held no secret of ours.
class TFetchWatch : public QObject {
    Q_OBJECT
public:
    TFetchWatch();
    // Call before the keystroke goes out: the fetch may come before we are back.
    void Arm();
    // Call once the keystroke went out.
    void Sent();
    void Stop();

signals:
    void Done(ts::TPasteResult result);

private:
    QTimer FTimeout;
    QTimer FGrace;
    QPointer<const TSecretMimeData> FWatched;
    QMetaObject::Connection FFetchConnection;
};

// The XTest paste on X11; on Wayland the desktop's RemoteDesktop portal or, on wlroots
// desktops, a virtual keyboard; otherwise a fallback that finishes with Unavailable.
std::unique_ptr<TForeignPaste> CreateForeignPaste();

} // namespace ts
