// The text form of a system-wide shortcut as the settings file keeps it: the modifier prefixes
// in the order Shift, Ctrl, Alt, then the key's name, with German ("Umsch+Strg+Alt+U") or
// English ("Shift+Ctrl+Alt+U") names. Both forms are read whatever the language.
#pragma once

#include <QString>
#include <Qt>

#include <cstdint>

namespace ts {

struct TShortcut {
    // A Qt::Key; 0 when the text named no usable key.
    int Key = 0;
    // Only Shift, Ctrl and Alt.
    Qt::KeyboardModifiers Modifiers;

    bool IsValid() const { return Key != 0; }
    friend bool operator==(const TShortcut&, const TShortcut&) = default;
};

enum class TKeyNames { German, English };

// Turns "Strg+Alt+U", "Ctrl+Shift+F12" or "Alt+Entf" into a key and modifiers. Anything else
// (an empty text, an unknown name, a lone modifier) gives Key 0. A letter or digit without
// Ctrl or Alt also gives Key 0: grabbed system-wide it would be taken from every program's
// typing.
TShortcut TextToShortcut(const QString& text);

// The text form of a shortcut; empty when it has no key.
QString ShortcutToText(const TShortcut& shortcut, TKeyNames names);

// The keysym (X11 and XKB share them) of a key a shortcut may use; 0 for any other.
uint32_t KeysymOfKey(int key);

// The shortcut as the desktop portals take a preferred trigger ("CTRL+ALT+u"); empty when it
// has no key.
QString ShortcutToTrigger(const TShortcut& shortcut);

} // namespace ts
