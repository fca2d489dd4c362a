// Windows-1252, the character set of every text in key files, category files and exports.
// Every byte decodes to exactly one character and encodes back to the same byte: the five
// bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D) stay as the control
// characters U+0081, U+008D, U+008F, U+0090, U+009D. A character Windows-1252 cannot hold is
// never replaced: encoding refuses the text and names that character.
#pragma once

#include "ts_util.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace ts {

namespace detail {
inline constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
} // namespace detail

// Inline: the views decode every shown cell byte by byte.
inline char16_t Cp1252ToUnicode(unsigned char byte) noexcept {
    return byte >= 0x80 && byte < 0xA0 ? detail::kCp1252High[byte - 0x80u] : char16_t(byte);
}

// The byte that holds C; -1 when Windows-1252 has none (surrogates and everything beyond the
// Basic Multilingual Plane included).
int UnicodeToCp1252(char32_t c) noexcept;

std::u16string DecodeCp1252(std::string_view bytes);

// The first character of a text that Windows-1252 cannot hold.
struct TCp1252Refusal {
    std::size_t Position = 0; // in UTF-16 units; a surrogate pair counts from its first half
    char32_t Character = 0;   // a surrogate pair as the one character it stands for
};

std::optional<TCp1252Refusal> FirstNonCp1252(std::u16string_view text);

// Encodes Text into Bytes. On a character Windows-1252 cannot hold, Bytes is left empty and
// the refusal names that character.
std::optional<TCp1252Refusal> EncodeCp1252(std::u16string_view text, Bytes& bytes);

} // namespace ts
