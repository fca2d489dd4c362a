// The system's font configuration, read ahead of the first text.
#pragma once

#include <thread>

namespace ts {

// Fontconfig reads its configuration and its caches the first time anyone asks it for a font,
// a good part of the program's start, and the window's first text waits for it. This begins
// that on a thread of its own, while the program connects to the display and its session bus.
// Join the thread before the first text: a call of Qt's while it still reads would read the
// configuration a second time alongside, fontconfig keeping whichever finishes first. Join it
// before the application object goes too: Qt lets go of the configuration then.
std::jthread ReadFontConfigurationAhead();

} // namespace ts
