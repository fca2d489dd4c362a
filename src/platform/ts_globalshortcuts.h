// System-wide shortcuts: key combinations that reach this program whichever program has the
// keyboard focus. On X11 they are key grabs on the root window; elsewhere (Wayland, the
// offscreen platform) a fallback reports them unavailable and does nothing else.
#pragma once

#include "ts_shortcut.h"

#include <QObject>

#include <memory>

namespace ts {

enum class TShortcutResult {
    Registered,
    // There is no X11 connection, so no shortcut can work.
    Unavailable,
    // Another program, or another id of this one, holds the combination.
    Taken,
    // The text named no usable key.
    Invalid,
};

class TGlobalShortcuts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool Available() const = 0;

    // Registers the shortcut written as in the settings ("Strg+Alt+U") under Id; an Id
    // registered before is released first.
    TShortcutResult Register(quint16 id, const QString& text);
    virtual TShortcutResult Register(quint16 id, const TShortcut& shortcut) = 0;

    // Releases Id; an Id that is not registered is left alone.
    virtual void Unregister(quint16 id) = 0;

signals:
    // The shortcut registered under Id was pressed. Always delivered from the event loop, never
    // from inside the native event handling, so a receiver may open dialogs or wait.
    void Activated(quint16 id);
};

// The X11 shortcuts when the application runs on X11, otherwise the fallback.
std::unique_ptr<TGlobalShortcuts> CreateGlobalShortcuts();

} // namespace ts
