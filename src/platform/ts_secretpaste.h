// Pasting a secret into the focused window of another program.
//
// X11's clipboard is lazy: the target asks this program for the text only after it received
// the paste keystroke. So a paste is done only when the target fetched the text we offered;
// until then the caller must leave the clipboard alone, or the target receives whatever the
// caller put there next.
#pragma once

#include <QMimeData>
#include <QObject>
#include <QString>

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

signals:
    void Fetched() const;

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QString FText;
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
    // There is no X11 connection with the XTest extension.
    Unavailable,
};

class TForeignPaste : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TForeignPaste() override;

    virtual bool Available() const = 0;

    // True while a paste of this process runs: the Ctrl+V it sends may land in a window of ours
    // (the user switched there), where it is no key the user pressed.
    static bool AnyRunning();

    // Waits (up to about 1 s) until no key is held, then sends Ctrl+V to the window
    // that has the keyboard focus. When the clipboard holds a TSecretMimeData of ours, watches
    // for the target to fetch it (up to about 1.5 s). Finished follows exactly once, always
    // from the event loop; no nested event loop runs meanwhile.
    virtual void Paste() = 0;

signals:
    void Finished(ts::TPasteResult result);

protected:
    void SetRunning(bool running);

private:
    bool FRunning = false;
};

// The XTest paste when the application runs on X11, otherwise a fallback that finishes with
// Unavailable.
std::unique_ptr<TForeignPaste> CreateForeignPaste();

} // namespace ts
