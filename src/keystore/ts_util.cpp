#include "ts_util.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <utility>

#include <sodium.h>
#include <strings.h>

namespace ts {

namespace {

std::uint16_t RotR16(std::uint16_t w, unsigned count) {
    count &= 15u;
    if (count == 0) {
        return w;
    }
    return static_cast<std::uint16_t>((w >> count) | (w << (16u - count)));
}

// The generator behind ScrambleText. Its output depends only on the key's first two
// characters and its length, so it can be produced once per key and reused.
struct KeystreamState {
    std::uint16_t s = 0;
    std::uint16_t a = 0;

    KeystreamState(unsigned char k0, unsigned char k1, std::size_t keyLength)
        : s(static_cast<std::uint16_t>((k1 * 256u + k0) ^ static_cast<std::uint16_t>(keyLength))),
          a(kCarrySeed) {}

    std::uint8_t Next() {
        std::uint16_t x = s;
        const std::uint8_t c = static_cast<std::uint8_t>((x & 0xFFu) ^ (x >> 8));
        x = static_cast<std::uint16_t>((x & 0xFF00u) | c);
        x = RotR16(x, c & 15u);
        x ^= a;
        x = static_cast<std::uint16_t>(x + kStateIncrement);
        s = x;

        const unsigned n = ((s >> 1) & 15u) + 1u;
        std::uint16_t w = a;
        for (unsigned j = 1; j <= n; ++j) {
            w = RotR16(w, 2u * (n - j) + 1u);
            w = static_cast<std::uint16_t>(((w & 0xFFu) << 8) | (255u - (w >> 8)));
            w = static_cast<std::uint16_t>((w << 1) | (w >> 15));
            w ^= kMixingMask;
            const std::uint8_t lo = static_cast<std::uint8_t>(w & 0xFFu);
            w = static_cast<std::uint16_t>((w & 0xFF00u) |
                                           static_cast<std::uint8_t>((lo << 1) | (lo >> 7)));
        }
        a = w;
        return static_cast<std::uint8_t>(a & 0xFFu);
    }
};

// Every field is scrambled by its own call with the same few keys (the master password,
// the header key), so the combined pad key[i mod L] XOR keystream[i] is kept per key and
// grown on demand. A scramble is then one XOR pass.
//
// The cache finds a key's pad by a digest keyed with a random key of its own, never by the
// key's text: a copy of the master password that lived as long as the open file would be
// there for anyone reading the process's memory. Growing a pad takes the key from the caller.
// SipHash is a keyed function made for lookups: every field read hashes the key, so the
// digest must cost little next to the XOR pass, and its 128 bits make two keys that share
// a digest a thing that does not happen.
using KeyDigest = std::array<unsigned char, crypto_shorthash_siphashx24_BYTES>;

struct PadEntry {
    KeyDigest digest{};
    Bytes pad;
    KeystreamState state{0, 0, 0};
};

struct PadCache {
    static constexpr std::size_t kEntries = 4;
    std::array<PadEntry, kEntries> entries;
    std::size_t used = 0;
    std::array<unsigned char, crypto_shorthash_siphashx24_KEYBYTES> digestKey{};

    PadCache() {
        if (sodium_init() < 0) {
            throw std::runtime_error("The cryptography library could not be initialised");
        }
        randombytes_buf(digestKey.data(), digestKey.size());
    }
    ~PadCache() {
        Clear();
        sodium_memzero(digestKey.data(), digestKey.size());
    }
    PadCache(const PadCache&) = delete;
    PadCache& operator=(const PadCache&) = delete;

    KeyDigest Digest(std::string_view key) const noexcept {
        KeyDigest digest{};
        crypto_shorthash_siphashx24(digest.data(),
                                    reinterpret_cast<const unsigned char*>(key.data()), key.size(),
                                    digestKey.data());
        return digest;
    }

    static void Wipe(PadEntry& e) noexcept {
        sodium_memzero(e.digest.data(), e.digest.size());
        SecureWipe(e.pad);
        e.state = KeystreamState{0, 0, 0};
    }

    void Clear() noexcept {
        for (auto& e : entries) {
            Wipe(e);
        }
        used = 0;
    }

    void Forget(std::string_view key) noexcept {
        const KeyDigest digest = Digest(key);
        for (std::size_t i = 0; i < used;) {
            if (entries[i].digest != digest) {
                ++i;
                continue;
            }
            Wipe(entries[i]);
            // Keeps the entries in use together and in their order.
            for (std::size_t j = i; j + 1 < used; ++j) {
                std::swap(entries[j], entries[j + 1]);
            }
            --used;
        }
    }

    const Bytes& PadFor(std::string_view key, std::size_t length) {
        const KeyDigest digest = Digest(key);
        std::size_t found = used;
        for (std::size_t i = 0; i < used; ++i) {
            if (entries[i].digest == digest) {
                found = i;
                break;
            }
        }
        if (found == used) {
            if (used < kEntries) {
                ++used;
            }
            found = used - 1;
            PadEntry& e = entries[found];
            Wipe(e);
            e.digest = digest;
            e.state = KeystreamState(static_cast<unsigned char>(key[0]),
                                     static_cast<unsigned char>(key[1]), key.size());
        }
        // Most recently used first, so the usual key is found by the first comparison.
        for (std::size_t i = found; i > 0; --i) {
            std::swap(entries[i], entries[i - 1]);
        }
        PadEntry& e = entries[0];
        if (e.pad.size() < length) {
            Grow(e, key, length);
        }
        return e.pad;
    }

    static void Grow(PadEntry& e, std::string_view key, std::size_t length) {
        std::size_t target = std::max<std::size_t>({length, e.pad.size() * 2, 256});
        Bytes grown;
        grown.reserve(target);
        grown.assign(e.pad);
        const std::size_t keyLength = key.size();
        for (std::size_t i = grown.size(); i < target; ++i) {
            grown.push_back(
                static_cast<char>(static_cast<unsigned char>(key[i % keyLength]) ^ e.state.Next()));
        }
        SecureWipe(e.pad);
        e.pad = std::move(grown);
    }
};

// Objects of static storage (a document kept for the whole run) are destroyed after the
// thread's own objects, and may still scramble or forget their key then. The cache is
// therefore reached through a plain pointer, which outlives its owner: once the owner has
// wiped and freed the cache, scrambling computes the pad afresh and there is nothing to forget.
thread_local PadCache* padCache = nullptr;
thread_local bool padCacheGone = false;

struct PadCacheOwner {
    ~PadCacheOwner() {
        delete padCache;
        padCache = nullptr;
        padCacheGone = true;
    }
};

PadCache* Cache() {
    if (padCache == nullptr && !padCacheGone) {
        thread_local PadCacheOwner owner;
        padCache = new PadCache;
    }
    return padCache;
}

} // namespace

void ScrambleInto(std::string_view text, std::string_view key, char* out) {
    if (key.size() < 2) {
        if (out != text.data() && !text.empty()) {
            std::memmove(out, text.data(), text.size());
        }
        return;
    }
    if (text.empty()) {
        return;
    }
    const char* t = text.data();
    const std::size_t n = text.size();
    if (PadCache* cache = Cache()) {
        const char* p = cache->PadFor(key, n).data();
        for (std::size_t i = 0; i < n; ++i) {
            out[i] = static_cast<char>(t[i] ^ p[i]);
        }
        return;
    }
    KeystreamState state(static_cast<unsigned char>(key[0]), static_cast<unsigned char>(key[1]),
                         key.size());
    for (std::size_t i = 0; i < n; ++i) {
        out[i] = static_cast<char>(t[i] ^ key[i % key.size()] ^ static_cast<char>(state.Next()));
    }
}

Bytes ScrambleText(std::string_view text, std::string_view key) {
    Bytes result(text);
    ScrambleInto(result, key, result.data());
    return result;
}

namespace {

// A secret copied or compared passes through the vector registers (the C library copies 32 or
// 64 bytes at a time), and stays there until other data takes its place. Whatever saves the
// registers to the stack meanwhile (the dynamic linker binding a function at its first call, a
// signal) leaves the secret in a stack frame that is never wiped. So the registers are cleared
// with the memory. The x86-64 calling convention lets a function clobber all of them.
#if defined(__x86_64__) && defined(__GNUC__)
void ClearSseRegisters() noexcept {
    asm volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\t"
                 "pxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\t"
                 "pxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\t"
                 "pxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\t"
                 "pxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\t"
                 "pxor %%xmm15, %%xmm15" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                       "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

__attribute__((target("avx"))) void ClearAvxRegisters() noexcept {
    asm volatile("vzeroall" ::
                     : "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7", "xmm8",
                       "xmm9", "xmm10", "xmm11", "xmm12", "xmm13", "xmm14", "xmm15");
}

// The C library's copies for AVX-512 processors work in the upper sixteen registers, which
// vzeroall leaves alone.
__attribute__((target("avx512f"))) void ClearAvx512Registers() noexcept {
    asm volatile("vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\t"
                 "vpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\t"
                 "vpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\t"
                 "vpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\t"
                 "vpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\t"
                 "vpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\t"
                 "vpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\t"
                 "vpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31" ::
                     : "xmm16", "xmm17", "xmm18", "xmm19", "xmm20", "xmm21", "xmm22", "xmm23",
                       "xmm24", "xmm25", "xmm26", "xmm27", "xmm28", "xmm29", "xmm30", "xmm31");
    ClearAvxRegisters();
}

enum class TVectorUnit { Sse, Avx, Avx512 };

TVectorUnit VectorUnit() noexcept {
    static const TVectorUnit unit = __builtin_cpu_supports("avx512f") ? TVectorUnit::Avx512
                                    : __builtin_cpu_supports("avx")   ? TVectorUnit::Avx
                                                                      : TVectorUnit::Sse;
    return unit;
}

void ClearVectorRegisters() noexcept {
    switch (VectorUnit()) {
    case TVectorUnit::Avx512:
        ClearAvx512Registers();
        break;
    case TVectorUnit::Avx:
        ClearAvxRegisters();
        break;
    case TVectorUnit::Sse:
        ClearSseRegisters();
        break;
    }
}
#else
void ClearVectorRegisters() noexcept {}
#endif

} // namespace

void SecureWipe(void* data, std::size_t size) noexcept {
    if (data != nullptr && size > 0) {
        explicit_bzero(data, size);
    }
    ClearVectorRegisters();
}

void SecureWipe(std::string& bytes) noexcept {
    // The whole capacity: a string that shrank still holds the old tail beyond its size.
    SecureWipe(bytes.data(), bytes.capacity());
    bytes.clear();
}

TSharedBytes ShareBytes(Bytes&& bytes) {
    return TSharedBytes(new Bytes(std::move(bytes)), [](Bytes* shared) noexcept {
        SecureWipe(*shared);
        delete shared;
    });
}

void ClearScrambleCache() {
    if (padCache != nullptr) {
        padCache->Clear();
    }
}

void ForgetScrambleKey(std::string_view key) noexcept {
    if (padCache != nullptr) {
        padCache->Forget(key);
    }
}

void AppendWiping(Bytes& to, std::string_view text) {
    const std::size_t needed = to.size() + text.size();
    if (needed > to.capacity()) {
        Bytes grown;
        grown.reserve(std::max(needed, 2 * to.capacity()));
        grown.assign(to);
        SecureWipe(to);
        to = std::move(grown);
    }
    to.append(text);
}

std::uint16_t BytesToWord(std::string_view bytes) {
    if (bytes.size() != 2) {
        return 0;
    }
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                      (static_cast<unsigned char>(bytes[1]) << 8));
}

Bytes WordToBytes(std::uint16_t value) {
    Bytes out(2, '\0');
    out[0] = static_cast<char>(value & 0xFFu);
    out[1] = static_cast<char>(value >> 8);
    return out;
}

std::int32_t BytesToInt(std::string_view bytes) {
    if (bytes.size() != 4) {
        return 0;
    }
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return static_cast<std::int32_t>(v);
}

Bytes IntToBytes(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    Bytes out(4, '\0');
    for (std::size_t i = 0; i < 4; ++i) {
        out[i] = static_cast<char>((v >> (8 * i)) & 0xFFu);
    }
    return out;
}

void RotateByteLeft(std::uint8_t& value, int count) {
    if (count < 1 || count > 8) {
        return;
    }
    const unsigned c = static_cast<unsigned>(count) & 7u;
    if (c != 0) {
        value = static_cast<std::uint8_t>((value << c) | (value >> (8u - c)));
    }
}

void RotateWordRight(std::uint16_t& value, int count) {
    value = RotR16(value, static_cast<unsigned>(count));
}

Bytes TrimTrailingBlanks(std::string_view text) {
    std::size_t end = text.size();
    while (end > 0 && text[end - 1] == ' ') {
        --end;
    }
    return Bytes(text.substr(0, end));
}

Bytes PadTextWith(std::string_view text, int width, char fill) {
    if (width <= 0) {
        return {};
    }
    const auto w = static_cast<std::size_t>(width);
    if (text.size() >= w) {
        return Bytes(text.substr(0, w));
    }
    // One buffer of the final size: growing it would leave the text behind in the old one.
    Bytes out;
    out.reserve(w);
    out.append(text);
    out.append(w - text.size(), fill);
    return out;
}

Bytes PadText(std::string_view text, int width) {
    return PadTextWith(text, width, ' ');
}

Bytes RepeatChar(char fill, int count) {
    return count > 0 ? Bytes(static_cast<std::size_t>(count), fill) : Bytes();
}

Bytes Blanks(int count) {
    return RepeatChar(' ', count);
}

namespace {
char FoldAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
}
} // namespace

bool TextStartsWith(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) {
        return false;
    }
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (FoldAsciiLetter(text[i]) != FoldAsciiLetter(prefix[i])) {
            return false;
        }
    }
    return true;
}

namespace {

// Days between 1 March of year 0 and 30 December 1899 in the proleptic Gregorian calendar.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    y -= m <= 2 ? 1 : 0;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

const long long kEpochDays = DaysFromCivil(1899, 12, 30);

void CivilFromDays(long long z, long long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2 ? 1 : 0;
}

bool IsLeapYear(long long y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

unsigned DaysInMonth(long long y, unsigned m) {
    static constexpr unsigned kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return (m == 2 && IsLeapYear(y)) ? 29 : kDays[m - 1];
}

} // namespace

double EncodeDate(int year, int month, int day) {
    return static_cast<double>(
        DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kEpochDays);
}

void DecodeDate(double date, int& year, int& month, int& day) {
    // The whole-day part counts towards zero; the fraction is the time of day on either side.
    const long long days = static_cast<long long>(std::trunc(date));
    long long y = 0;
    unsigned m = 0;
    unsigned d = 0;
    CivilFromDays(days + kEpochDays, y, m, d);
    year = static_cast<int>(y);
    month = static_cast<int>(m);
    day = static_cast<int>(d);
}

bool TryEncodeDate(int year, int month, int day, double& date) {
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 ||
        static_cast<unsigned>(day) > DaysInMonth(year, static_cast<unsigned>(month))) {
        return false;
    }
    date = EncodeDate(year, month, day);
    return true;
}

bool TryDecodeDate(double date, int& year, int& month, int& day) {
    // 1 January 1 and the end of 31 December 9999.
    if (!std::isfinite(date) || std::trunc(date) < -693593.0 || date >= 2958466.0) {
        return false;
    }
    DecodeDate(date, year, month, day);
    return true;
}

Bytes PackDate(double date) {
    int y = 0;
    int m = 0;
    int d = 0;
    // Dates outside the calendar have no packed form.
    if (date == 0.0 || !TryDecodeDate(date, y, m, d)) {
        return Bytes(3, '\0');
    }
    const std::uint32_t v = static_cast<std::uint32_t>((y - 1) * 385 + (m - 1) * 32 + d);
    Bytes out(3, '\0');
    out[0] = static_cast<char>((v >> 14) & 127u);
    out[1] = static_cast<char>((v >> 7) & 127u);
    out[2] = static_cast<char>(v & 127u);
    return out;
}

double UnpackDate(std::string_view packed) {
    if (packed.size() < 3) {
        return 0.0;
    }
    const auto b1 = static_cast<unsigned char>(packed[0]);
    const auto b2 = static_cast<unsigned char>(packed[1]);
    const auto b3 = static_cast<unsigned char>(packed[2]);
    if (b1 == 0 && b2 == 0 && b3 == 0) {
        return 0.0;
    }
    const long long v = b3 + b2 * 128LL + b1 * 16384LL;
    const long long y = v / 385;
    const long long r = v - 385 * y;
    const long long m = r / 32;
    const long long t = r - 32 * m;
    long long year = y + 1;
    auto month = static_cast<unsigned>(m + 1);
    auto day = static_cast<unsigned>(t);
    if (day == 0) {
        day = 1;
    }
    if (month > 12) {
        month = 1;
    }
    if (year > 9999) {
        year = 1;
    }
    // A day beyond the end of its month cannot come from PackDate; keep it in its month.
    day = std::min(day, DaysInMonth(year, month));
    return static_cast<double>(DaysFromCivil(year, month, day) - kEpochDays);
}

} // namespace ts
