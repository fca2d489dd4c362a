// The Wayland side of the system-wide shortcuts and of the paste into another program. A
// Wayland compositor lets no client grab keys or send them to another: the desktop portals
// (GNOME, KDE Plasma) do it on the user's approval, and wlroots desktops (sway, Hyprland)
// accept keys from a virtual keyboard and a clipboard without an input of ours. Only the
// factories in ts_globalshortcuts.cpp and ts_secretpaste.cpp use this header.
#pragma once

#include "ts_globalshortcuts.h"
#include "ts_secretpaste.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ts {

// Null unless the application runs on Qt's wayland platform. Prefers the RemoteDesktop
// portal when the desktop offers it, else the virtual keyboard when the compositor offers
// that; the portal's offer is learnt only after the first window showed (see
// ProbePortals), so a paste before then takes the virtual keyboard.
std::unique_ptr<TForeignPaste> CreateWaylandPaste();
// Null unless the application runs on Qt's wayland platform; the portal shortcuts wait for
// the portal's answer before they register.
std::unique_ptr<TGlobalShortcuts> CreateWaylandShortcuts();

// Null unless the compositor offers the wlroots data-control protocol (sway, Hyprland), which
// sets the clipboard without the serial of an input.
std::unique_ptr<TSelectionOwner> CreateDataControlOwner();

std::unique_ptr<TForeignPaste> CreateVirtualKeyboardPaste();
std::unique_ptr<TForeignPaste> CreatePortalPaste();

// The keysyms that type Text, one per character; a character without one (a control
// character, half a surrogate pair) makes the result empty and names its position (0-based)
// in Untypable.
std::vector<uint32_t> KeysymsOfText(const QString& text, int* untypable = nullptr);

// An XKB keymap whose keycode 9 + i gives Keysyms[i] on its one level, with keycode 9 as the
// Control modifier when it gives Control_L.
std::string KeymapOfKeysyms(const std::vector<uint32_t>& keysyms);

} // namespace ts
