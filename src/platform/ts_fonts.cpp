#include "ts_fonts.h"

#include <fontconfig/fontconfig.h>

namespace ts {

std::jthread ReadFontConfigurationAhead() {
    return std::jthread([] { FcInit(); });
}

} // namespace ts
