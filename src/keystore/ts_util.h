// Scrambling cipher, byte codecs, text helpers and packed dates of the key store.
// Plain C++, no Qt: every text here is a byte string of Windows-1252 characters.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace ts {

using Bytes = std::string;

// The three cipher constants belong to the key file format: changing any of them
// makes every existing key file unreadable. Never change them.
inline constexpr std::uint16_t kCarrySeed = 0x4B2D;
inline constexpr std::uint16_t kMixingMask = 0xC35A;
inline constexpr std::uint16_t kStateIncrement = 0x1F3B;

// Scrambles Text with Key; the same call with the same Key unscrambles.
Bytes ScrambleText(std::string_view text, std::string_view key);
// The same into out, which holds text.size() bytes and may be text itself: no allocation.
void ScrambleInto(std::string_view text, std::string_view key, char* out);

// Overwrites memory that held a secret with zeros in a way the optimiser may not drop, and
// clears the processor's vector registers, which the copies of the secret went through.
void SecureWipe(void* data, std::size_t size) noexcept;
// Zeros the bytes, then empties the string.
void SecureWipe(std::string& bytes) noexcept;

// Bytes that several holders read (the documents read from one file); wiped and freed when the
// last of them lets go.
using TSharedBytes = std::shared_ptr<Bytes>;
TSharedBytes ShareBytes(Bytes&& bytes);

// Wipes the per-key pads that ScrambleText keeps; call when a document is closed.
void ClearScrambleCache();
// Wipes the pad of this one key (a pad gives the key away), leaving those of other keys.
void ForgetScrambleKey(std::string_view key) noexcept;

// A byte string that holds a secret (a password, a key's field) and is wiped when it goes
// away, wherever the scope is left. Reads as a string_view.
class TSecretBytes {
public:
    TSecretBytes() = default;
    explicit TSecretBytes(Bytes bytes) noexcept : bytes_(std::move(bytes)) { SecureWipe(bytes); }
    TSecretBytes(TSecretBytes&& other) noexcept : bytes_(std::move(other.bytes_)) {
        SecureWipe(other.bytes_);
    }
    TSecretBytes& operator=(TSecretBytes&& other) noexcept {
        if (this != &other) {
            SecureWipe(bytes_);
            bytes_ = std::move(other.bytes_);
            SecureWipe(other.bytes_);
        }
        return *this;
    }
    TSecretBytes(const TSecretBytes&) = delete;
    TSecretBytes& operator=(const TSecretBytes&) = delete;
    ~TSecretBytes() { SecureWipe(bytes_); }

    const Bytes& Get() const { return bytes_; }
    operator std::string_view() const { return bytes_; }
    std::size_t size() const { return bytes_.size(); }
    bool empty() const { return bytes_.empty(); }

private:
    Bytes bytes_;
};

// Appends text to to; should to's buffer have to grow, the old one is wiped before it is
// freed, so that no copy of what it held stays behind.
void AppendWiping(Bytes& to, std::string_view text);

std::uint16_t BytesToWord(std::string_view bytes);
Bytes WordToBytes(std::uint16_t value);
std::int32_t BytesToInt(std::string_view bytes);
Bytes IntToBytes(std::int32_t value);

void RotateByteLeft(std::uint8_t& value, int count);
void RotateWordRight(std::uint16_t& value, int count);

Bytes TrimTrailingBlanks(std::string_view text);
Bytes PadText(std::string_view text, int width);
Bytes PadTextWith(std::string_view text, int width, char fill);
Bytes Blanks(int count);
Bytes RepeatChar(char fill, int count);
bool TextStartsWith(std::string_view text, std::string_view prefix);

// Date values count days from 30 December 1899; the fraction is the time of day; 0 = no date.
Bytes PackDate(double date);
double UnpackDate(std::string_view packed);

// The one calendar of the program, for the key store and everything that shows or parses dates.
// A date value counts days from 30 December 1899; its fraction is the time of day on either
// side of that day, so -1.25 is 29 December 1899, 6:00. The calendar is the proleptic
// Gregorian one of the years 1 to 9999.
double EncodeDate(int year, int month, int day);
void DecodeDate(double date, int& year, int& month, int& day);
// False (and Date untouched) for a day that is not in the calendar.
bool TryEncodeDate(int year, int month, int day, double& date);
// False for values outside the calendar and for non-numbers.
bool TryDecodeDate(double date, int& year, int& month, int& day);

} // namespace ts
