// System-wide shortcuts: key combinations that reach this program whichever program has the
// keyboard focus. On X11 they are key grabs on the root window; on a Wayland desktop with the
// GlobalShortcuts portal the desktop binds them; elsewhere (wlroots desktops, the offscreen
// platform) a fallback reports them unavailable and does nothing else.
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

// How the shortcuts reach us, which decides where the user changes them: in our settings
// (X11), in the desktop's shortcut settings (portal), or not at all (none: the user binds our
// command-line verbs in the desktop instead).
enum class TShortcutMechanism { None, X11Grab, Portal };

class TGlobalShortcuts : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual bool Available() const = 0;
    virtual TShortcutMechanism Mechanism() const = 0;

    // Registers the shortcut written as in the settings ("Strg+Alt+U") under Id; an Id
    // registered before is released first.
    TShortcutResult Register(quint16 id, const QString& text);
    virtual TShortcutResult Register(quint16 id, const TShortcut& shortcut) = 0;

    // The text the desktop shows for Id in its shortcut settings, in the user's language; set
    // it before Register. Only desktops that bind the shortcuts themselves show it.
    virtual void Describe(quint16, const QString&) {}

    // Releases Id; an Id that is not registered is left alone.
    virtual void Unregister(quint16 id) = 0;

signals:
    // The shortcut registered under Id was pressed. Always delivered from the event loop, never
    // from inside the native event handling, so a receiver may open dialogs or wait.
    void Activated(quint16 id);
    // The desktop answered what it offers, after the window showed: Mechanism changed, and
    // the shortcuts want registering again.
    void MechanismChanged();
};

// The X11 shortcuts on X11, the portal's on Wayland, otherwise the fallback.
std::unique_ptr<TGlobalShortcuts> CreateGlobalShortcuts();

} // namespace ts
