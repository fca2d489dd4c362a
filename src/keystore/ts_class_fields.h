// Stored-field helpers shared by the ts_class units; not part of the public interface.
#pragma once

#include "ts_errors.h"
#include "ts_util.h"

#include <functional>
#include <string>
#include <string_view>

namespace ts::detail {

// A text filled up (or cut) to width and scrambled: the stored form of a fixed-width field.
inline Bytes StoreText(std::string_view text, int width, std::string_view key) {
    Bytes padded = PadText(text, width);
    Bytes stored = ScrambleText(padded, key);
    SecureWipe(padded);
    return stored;
}

// The plain value of a stored text field: unscrambled, without trailing blanks.
inline Bytes ReadStored(std::string_view stored, std::string_view key) {
    Bytes plain = ScrambleText(stored, key);
    Bytes trimmed = TrimTrailingBlanks(plain);
    SecureWipe(plain);
    return trimmed;
}

inline Bytes Rekeyed(std::string_view stored, std::string_view oldKey, std::string_view newKey) {
    Bytes plain = ScrambleText(stored, oldKey);
    Bytes result = ScrambleText(plain, newKey);
    SecureWipe(plain);
    return result;
}

// The stored field in exactly width bytes. Only a field whose width no longer matches (a TAN
// list whose lengths were changed after its TANs were made) is re-filled, with fill.
inline Bytes FixedWidth(const Bytes& stored, int width, std::string_view key, char fill = ' ') {
    if (stored.size() == static_cast<std::size_t>(width)) {
        return stored;
    }
    Bytes plain = ScrambleText(stored, key);
    if (fill == ' ') {
        plain.resize(plain.find_last_not_of(' ') + 1);
    }
    Bytes padded = PadTextWith(plain, width, fill);
    Bytes result = ScrambleText(padded, key);
    SecureWipe(plain);
    SecureWipe(padded);
    return result;
}

// A value that the file keeps in one byte.
inline void CheckByteValue(int value, const char* what) {
    if (value < 0 || value > 255) {
        throw ELimitExceeded(ELimitExceeded::TLimit::ByteValue, std::string(what) + " " +
                                                                    std::to_string(value) +
                                                                    " is outside 0 to 255");
    }
}

// Equal with the letters A to Z compared without regard to case.
inline bool SameText(std::string_view a, std::string_view b) {
    return a.size() == b.size() && TextStartsWith(a, b);
}

inline Bytes FoldCase(std::string_view text) {
    Bytes folded(text);
    for (char& c : folded) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return folded;
}

// Runs change, then finish, also when change throws part way: a change that ends early still
// tells what it did.
template <class TFinish> void RunThenFinish(const std::function<void()>& change, TFinish finish) {
    try {
        change();
    } catch (...) {
        finish();
        throw;
    }
    finish();
}

} // namespace ts::detail
