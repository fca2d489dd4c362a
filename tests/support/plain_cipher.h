// A plain, step-by-step rendering of the scrambling algorithm, kept apart from the
// production code so that tests and benchmarks can check the fast version against it.
#pragma once

#include "ts_util.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace plain {

inline std::uint16_t RotateRight(std::uint16_t w, unsigned count) {
    count %= 16;
    if (count == 0) {
        return w;
    }
    return static_cast<std::uint16_t>((w >> count) | (w << (16 - count)));
}

inline std::string Scramble(std::string_view text, std::string_view key) {
    const std::size_t keyLength = key.size();
    if (keyLength < 2) {
        return std::string(text);
    }
    std::string result(text.size(), '\0');
    const auto k0 = static_cast<unsigned char>(key[0]);
    const auto k1 = static_cast<unsigned char>(key[1]);
    std::uint16_t s = static_cast<std::uint16_t>((k1 * 256 + k0) ^ (keyLength & 0xFFFF));
    std::uint16_t a = ts::kCarrySeed;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t k = i % keyLength;
        const auto b = static_cast<std::uint8_t>(static_cast<unsigned char>(text[i]) ^
                                                 static_cast<unsigned char>(key[k]));
        // State step.
        std::uint16_t x = s;
        const std::uint8_t high = static_cast<std::uint8_t>(x >> 8);
        const std::uint8_t low = static_cast<std::uint8_t>(x & 0xFF);
        const std::uint8_t c = static_cast<std::uint8_t>(low ^ high);
        x = static_cast<std::uint16_t>(high * 256 + c);
        x = RotateRight(x, c & 15);
        x = static_cast<std::uint16_t>(x ^ a);
        x = static_cast<std::uint16_t>((x + ts::kStateIncrement) % 65536);
        s = x;
        // Step count.
        const unsigned n = ((s >> 1) & 15) + 1;
        // Mixing steps.
        std::uint16_t w = a;
        for (unsigned j = 1; j <= n; ++j) {
            w = RotateRight(w, (2 * (n - j) + 1) & 15);
            const std::uint8_t oldHigh = static_cast<std::uint8_t>(w >> 8);
            const std::uint8_t oldLow = static_cast<std::uint8_t>(w & 0xFF);
            w = static_cast<std::uint16_t>(oldLow * 256 + (255 - oldHigh));
            w = static_cast<std::uint16_t>((w << 1) | (w >> 15));
            w = static_cast<std::uint16_t>(w ^ ts::kMixingMask);
            std::uint8_t lowByte = static_cast<std::uint8_t>(w & 0xFF);
            lowByte = static_cast<std::uint8_t>((lowByte << 1) | (lowByte >> 7));
            w = static_cast<std::uint16_t>((w & 0xFF00) | lowByte);
        }
        a = w;
        result[i] = static_cast<char>(b ^ static_cast<std::uint8_t>(a & 0xFF));
    }
    return result;
}

} // namespace plain
