#include "ts_cp1252.h"

namespace ts {

namespace {

bool IsHighSurrogate(char16_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLowSurrogate(char16_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

TCp1252Refusal RefusalAt(std::u16string_view text, std::size_t position) {
    const char16_t first = text[position];
    if (IsHighSurrogate(first) && position + 1 < text.size() &&
        IsLowSurrogate(text[position + 1])) {
        const char32_t combined = 0x10000u + ((char32_t(first) - 0xD800u) << 10) +
                                  (char32_t(text[position + 1]) - 0xDC00u);
        return {position, combined};
    }
    return {position, first};
}

} // namespace

int UnicodeToCp1252(char32_t c) noexcept {
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
        return static_cast<int>(c);
    }
    for (std::size_t i = 0; i < detail::kCp1252High.size(); ++i) {
        if (detail::kCp1252High[i] == c) {
            return static_cast<int>(0x80 + i);
        }
    }
    return -1;
}

std::u16string DecodeCp1252(std::string_view bytes) {
    std::u16string text(bytes.size(), u'\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        text[i] = Cp1252ToUnicode(static_cast<unsigned char>(bytes[i]));
    }
    return text;
}

std::optional<TCp1252Refusal> FirstNonCp1252(std::u16string_view text) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (UnicodeToCp1252(text[i]) < 0) {
            return RefusalAt(text, i);
        }
    }
    return std::nullopt;
}

std::optional<TCp1252Refusal> EncodeCp1252(std::u16string_view text, Bytes& bytes) {
    Bytes out(text.size(), '\0');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const int b = UnicodeToCp1252(text[i]);
        if (b < 0) {
            // What was encoded so far may be part of a password.
            SecureWipe(out);
            SecureWipe(bytes);
            return RefusalAt(text, i);
        }
        out[i] = static_cast<char>(b);
    }
    SecureWipe(bytes);
    bytes = std::move(out);
    return std::nullopt;
}

} // namespace ts
