// The X11 side of the system-wide shortcuts and of the paste into another program. Only the
// factories in ts_globalshortcuts.cpp and ts_secretpaste.cpp use this header.
#pragma once

#include "ts_globalshortcuts.h"
#include "ts_secretpaste.h"

#include <memory>
#include <optional>

namespace ts {

// Null when the application does not run on Qt's xcb platform.
std::unique_ptr<TGlobalShortcuts> CreateX11Shortcuts();
std::unique_ptr<TForeignPaste> CreateX11Paste();
// Whether the X server gives the keyboard focus to a window of this program now; nothing when
// the application does not run on Qt's xcb platform.
std::optional<bool> X11FocusIsOurs();

} // namespace ts
