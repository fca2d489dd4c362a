#include "plain_cipher.h"
#include "ts_util.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

using ts::Bytes;

namespace {

Bytes RandomBytes(std::mt19937& rng, std::size_t length) {
    std::uniform_int_distribution<int> byte(0, 255);
    Bytes out(length, '\0');
    for (auto& c : out) {
        c = static_cast<char>(byte(rng));
    }
    return out;
}

Bytes XorOf(const Bytes& a, const Bytes& b) {
    Bytes out(a.size(), '\0');
    for (std::size_t i = 0; i < a.size(); ++i) {
        out[i] = static_cast<char>(a[i] ^ b[i]);
    }
    return out;
}

std::size_t FirstDifference(const Bytes& a, const Bytes& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
        ++i;
    }
    return i;
}

} // namespace

// The fast cipher keeps pads per key and grows them; it must agree with the step-by-step
// reference for any order of keys and lengths, more keys than it caches included.
TEST(ScrambleText, AgreesWithReferenceForManyKeysAndLengths) {
    std::mt19937 rng(20240615);
    std::vector<Bytes> keys = {
        "ab",     "abc",       Bytes("\0\0", 2), Bytes("\xff\xff\xff", 3), ts::Bytes(40, 'x'),
        "geheim", "Passw0rt!", Bytes(300, 'k')};
    for (int i = 0; i < 6; ++i) {
        keys.push_back(RandomBytes(rng, 2 + rng() % 60));
    }
    std::uniform_int_distribution<std::size_t> lengthOf(0, 700);
    for (int round = 0; round < 400; ++round) {
        const Bytes& key = keys[rng() % keys.size()];
        const std::size_t length = round < 300 ? static_cast<std::size_t>(round) : lengthOf(rng);
        const Bytes text = RandomBytes(rng, length);
        ASSERT_EQ(ts::ScrambleText(text, key), plain::Scramble(text, key))
            << "key length " << key.size() << ", text length " << length;
    }
    const Bytes longText = RandomBytes(rng, 65535);
    EXPECT_EQ(ts::ScrambleText(longText, "ab"), plain::Scramble(longText, "ab"));
    ts::ClearScrambleCache();
    EXPECT_EQ(ts::ScrambleText(longText, "ab"), plain::Scramble(longText, "ab"));
}

// ScrambleInto writes into a buffer of the caller's, also over the text itself, with the
// bytes ScrambleText gives, for keys short enough to leave the text as it is too.
TEST(ScrambleText, IntoABufferAndInPlace) {
    std::mt19937 rng(31);
    for (const Bytes& key : {Bytes(), Bytes("k"), Bytes("ab"), Bytes("Passw0rt!")}) {
        for (const std::size_t length : {0u, 1u, 40u, 333u}) {
            const Bytes text = RandomBytes(rng, length);
            Bytes out(length, '\0');
            ts::ScrambleInto(text, key, out.data());
            EXPECT_EQ(out, ts::ScrambleText(text, key)) << key << " " << length;
            Bytes inPlace = text;
            ts::ScrambleInto(inPlace, key, inPlace.data());
            EXPECT_EQ(inPlace, out) << key << " " << length;
        }
    }
}

// A document kept in static storage is destroyed after the thread's own objects, the cached
// pads among them, and still scrambles and forgets its key then.
TEST(ScrambleTextDeathTest, StillRightWhileStaticObjectsAreDestroyed) {
    EXPECT_EXIT(
        {
            struct TLate {
                TLate() = default;
                TLate(const TLate&) = delete;
                TLate& operator=(const TLate&) = delete;
                ~TLate() {
                    const Bytes text(300, 'x');
                    const bool same =
                        ts::ScrambleText(text, "late key") == plain::Scramble(text, "late key");
                    ts::ForgetScrambleKey("late key");
                    ts::ClearScrambleCache();
                    std::_Exit(same ? 0 : 1);
                }
            };
            static TLate late;
            ts::ScrambleText(Bytes(300, 'x'), "late key");
            std::exit(2);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(ScrambleText, SecondCallWithSameKeyGivesTextBack) {
    std::mt19937 rng(7);
    for (std::size_t length = 1; length < 200; ++length) {
        const Bytes key = RandomBytes(rng, 2 + length % 45);
        const Bytes text = RandomBytes(rng, length);
        const Bytes scrambled = ts::ScrambleText(text, key);
        ASSERT_EQ(scrambled.size(), length);
        ASSERT_EQ(ts::ScrambleText(scrambled, key), text);
    }
}

TEST(ScrambleText, KeysBelowTwoCharactersAndEmptyText) {
    const Bytes text("any\0text\xff", 9);
    EXPECT_EQ(ts::ScrambleText(text, ""), text);
    EXPECT_EQ(ts::ScrambleText(text, "k"), text);
    EXPECT_EQ(ts::ScrambleText("", "key"), "");
    const Bytes extremes("\0\xff\0\xff", 4);
    const Bytes scrambled = ts::ScrambleText(extremes, "key");
    EXPECT_EQ(scrambled.size(), 4u);
    EXPECT_EQ(ts::ScrambleText(scrambled, "key"), extremes);
}

// The mixed-in sequence does not depend on the text: two texts scrambled with the same key
// differ exactly where the texts differ.
TEST(ScrambleText, DifferencesFollowTheText) {
    std::mt19937 rng(11);
    const Bytes a = RandomBytes(rng, 120);
    Bytes b = a;
    b[17] = static_cast<char>(b[17] ^ 0x5A);
    b[90] = static_cast<char>(b[90] ^ 0x01);
    EXPECT_EQ(XorOf(ts::ScrambleText(a, "schluessel"), ts::ScrambleText(b, "schluessel")),
              XorOf(a, b));
}

TEST(ScrambleText, KeyChangesTakeEffectWhereTheKeyCharacterIsUsed) {
    const Bytes text(64, 'T');
    const Bytes base = ts::ScrambleText(text, "abcdef");
    struct Case {
        Bytes key;
        std::size_t firstChanged;
    };
    const Case cases[] = {
        {"abXdef", 2}, {"abcdeX", 5},  {"Xbcdef", 0},
        {"aXcdef", 0}, {"abcdefg", 0}, // a longer key starts from other values
    };
    for (const auto& c : cases) {
        const Bytes other = ts::ScrambleText(text, c.key);
        EXPECT_EQ(FirstDifference(base, other), c.firstChanged) << c.key;
    }
}

TEST(Codecs, WordsAndIntegers) {
    EXPECT_EQ(ts::BytesToWord("\x34"), 0);
    EXPECT_EQ(ts::BytesToWord(Bytes("\x34\x12\x00", 3)), 0);
    EXPECT_EQ(ts::BytesToWord("\x34\x12"), 0x1234);
    EXPECT_EQ(ts::WordToBytes(0x1234), "\x34\x12");
    EXPECT_EQ(ts::BytesToInt("\x01\x02\x03"), 0);
    EXPECT_EQ(ts::BytesToInt(Bytes("\xff\xff\xff\xff", 4)), -1);
    EXPECT_EQ(ts::IntToBytes(-2), Bytes("\xfe\xff\xff\xff", 4));
    for (std::uint32_t x = 0; x <= 0xFFFF; ++x) {
        ASSERT_EQ(ts::BytesToWord(ts::WordToBytes(static_cast<std::uint16_t>(x))), x);
    }
    for (std::int32_t x :
         {INT32_MIN, INT32_MIN + 1, -65536, -1, 0, 1, 255, 256, 65535, INT32_MAX}) {
        EXPECT_EQ(ts::BytesToInt(ts::IntToBytes(x)), x);
    }
}

TEST(Codecs, Rotations) {
    struct ByteCase {
        std::uint8_t in;
        int count;
        std::uint8_t out;
    };
    for (const auto& c :
         {ByteCase{0x81, 1, 0x03}, ByteCase{0x81, 0, 0x81}, ByteCase{0x81, 8, 0x81},
          ByteCase{0x81, 9, 0x81}, ByteCase{0x0F, 4, 0xF0}, ByteCase{0x80, 7, 0x40}}) {
        std::uint8_t v = c.in;
        ts::RotateByteLeft(v, c.count);
        EXPECT_EQ(v, c.out) << int(c.in) << " by " << c.count;
    }
    struct WordCase {
        std::uint16_t in;
        int count;
        std::uint16_t out;
    };
    for (const auto& c :
         {WordCase{0x0001, 1, 0x8000}, WordCase{0x1234, 0, 0x1234}, WordCase{0x1234, 16, 0x1234},
          WordCase{0x1234, 32, 0x1234}, WordCase{0x1234, 4, 0x4123}, WordCase{0x1234, 20, 0x4123},
          WordCase{0x1234, 255, 0x2468}}) {
        std::uint16_t v = c.in;
        ts::RotateWordRight(v, c.count);
        EXPECT_EQ(v, c.out) << c.in << " by " << c.count;
    }
}

TEST(TextHelpers, PaddingAndTrimming) {
    const Bytes text45 = "123456789012345678901234567890123456789012345";
    EXPECT_EQ(ts::PadText(text45, 40), text45.substr(0, 40));
    EXPECT_EQ(ts::PadText("", 40), Bytes(40, ' '));
    EXPECT_EQ(ts::PadText("ab", 4), "ab  ");
    EXPECT_EQ(ts::PadText("ab", 0), "");
    EXPECT_EQ(ts::PadTextWith("ab", 4, '*'), "ab**");
    EXPECT_EQ(ts::TrimTrailingBlanks(Bytes(40, ' ')), "");
    EXPECT_EQ(ts::TrimTrailingBlanks(" a b  "), " a b");
    EXPECT_EQ(ts::TrimTrailingBlanks("a\t"), "a\t");
    EXPECT_EQ(ts::TrimTrailingBlanks(Bytes("a \0", 3)), Bytes("a \0", 3));
    EXPECT_EQ(ts::Blanks(3), "   ");
    EXPECT_EQ(ts::Blanks(-1), "");
    EXPECT_EQ(ts::RepeatChar('x', 2), "xx");
    EXPECT_EQ(ts::RepeatChar('x', 0), "");
}

TEST(TextHelpers, TextStartsWith) {
    struct Case {
        const char* text;
        const char* prefix;
        bool expected;
    };
    const Case cases[] = {
        {"res://CSS", "RES://", true},
        {"ACTION://open", "action://", true},
        {"abc", "", true},
        {"", "", true},
        {"ab", "abc", false},
        {"abc", "abd", false},
        {"\xe4x", "\xc4", false}, // only A to Z fold, not umlauts
        {"[a", "{A", false},
        {"@", "`", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ts::TextStartsWith(c.text, c.prefix), c.expected) << c.text << " / " << c.prefix;
    }
}

TEST(PackedDates, KnownValues) {
    struct Case {
        int year, month, day;
        Bytes packed;
    };
    const Case cases[] = {
        {2024, 6, 15, Bytes{47, 70, 22}},
        {1, 1, 1, Bytes{0, 0, 1}},
        {2000, 2, 29, Bytes{46, 125, 12}},
        {5448, 2, 24, Bytes{127, 127, 127}},
    };
    for (const auto& c : cases) {
        const double date = ts::EncodeDate(c.year, c.month, c.day);
        EXPECT_EQ(ts::PackDate(date), c.packed) << c.year << "-" << c.month << "-" << c.day;
        // Before 1899 the time of day counts away from zero, as the day part is negative.
        EXPECT_EQ(ts::PackDate(date + (date > 0 ? 0.75 : -0.75)), c.packed);
        EXPECT_EQ(ts::UnpackDate(c.packed), date);
    }
    EXPECT_EQ(ts::PackDate(0.0), Bytes(3, '\0'));
    EXPECT_EQ(ts::UnpackDate(Bytes(3, '\0')), 0.0);
    EXPECT_EQ(ts::UnpackDate(""), 0.0);
    // Only the first three bytes of a longer text count.
    EXPECT_EQ(ts::UnpackDate(Bytes{47, 70, 22, 99}), ts::EncodeDate(2024, 6, 15));
    // The day after the last one that packs loses its high bits.
    const double tooLate = ts::EncodeDate(5448, 2, 25);
    EXPECT_NE(ts::UnpackDate(ts::PackDate(tooLate)), tooLate);
}

TEST(PackedDates, UnpackCorrections) {
    auto packedValue = [](std::uint32_t v) {
        return Bytes{static_cast<char>((v >> 14) & 127), static_cast<char>((v >> 7) & 127),
                     static_cast<char>(v & 127)};
    };
    // v mod 385 = 384: month 13 becomes January, day 0 becomes 1.
    EXPECT_EQ(ts::UnpackDate(packedValue(2023 * 385 + 384)), ts::EncodeDate(2024, 1, 1));
    // Day part 0 unpacks to day 1 of its month.
    EXPECT_EQ(ts::UnpackDate(packedValue(2023 * 385 + 5 * 32)), ts::EncodeDate(2024, 6, 1));
}

TEST(PackedDates, RoundTripOverManyDays) {
    for (double d = ts::EncodeDate(1, 1, 1); d < ts::EncodeDate(5448, 2, 25); d += 997) {
        ASSERT_EQ(ts::UnpackDate(ts::PackDate(d)), d);
    }
    EXPECT_EQ(ts::UnpackDate(ts::PackDate(ts::EncodeDate(5448, 2, 24))),
              ts::EncodeDate(5448, 2, 24));
}

// ---- The calendar ----

TEST(Calendar, DateValuesAndDays) {
    struct Case {
        double date;
        bool valid;
        int year, month, day;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {0.0, true, 1899, 12, 30},
        {1.75, true, 1899, 12, 31},
        // The fraction is the time of day on either side of the epoch, never a day back.
        {-0.5, true, 1899, 12, 30},
        {-1.25, true, 1899, 12, 29},
        {-1.0, true, 1899, 12, 29},
        {-36522.75, true, 1800, 1, 1},
        {45458.5, true, 2024, 6, 15},
        {-693593.0, true, 1, 1, 1},
        {-693593.99, true, 1, 1, 1},
        {-693594.0, false, 0, 0, 0},
        {2958465.0, true, 9999, 12, 31},
        {2958465.99, true, 9999, 12, 31},
        {2958466.0, false, 0, 0, 0},
        {nan, false, 0, 0, 0},
        {infinity, false, 0, 0, 0},
        {-infinity, false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int y = -1;
        int m = -1;
        int d = -1;
        EXPECT_EQ(ts::TryDecodeDate(c.date, y, m, d), c.valid) << c.date;
        if (!c.valid) {
            EXPECT_EQ(ts::PackDate(c.date), Bytes(3, '\0')) << c.date;
            continue;
        }
        EXPECT_EQ(y, c.year) << c.date;
        EXPECT_EQ(m, c.month) << c.date;
        EXPECT_EQ(d, c.day) << c.date;
        double encoded = 0;
        ASSERT_TRUE(ts::TryEncodeDate(c.year, c.month, c.day, encoded)) << c.date;
        EXPECT_EQ(encoded, std::trunc(c.date)) << c.date;
        // Packed dates end in 5448.
        if (c.date != 0.0 && c.year < 5448) {
            EXPECT_EQ(ts::UnpackDate(ts::PackDate(c.date)), encoded) << c.date;
        }
    }
}

TEST(Calendar, OnlyDaysOfTheCalendarEncode) {
    struct Case {
        int year, month, day;
        bool valid;
    };
    const Case cases[] = {
        {1, 1, 1, true},      {9999, 12, 31, true}, {0, 12, 31, false},   {10000, 1, 1, false},
        {2024, 2, 29, true},  {2023, 2, 29, false}, {1900, 2, 29, false}, {2000, 2, 29, true},
        {2024, 4, 31, false}, {2024, 13, 1, false}, {2024, 0, 1, false},  {2024, 1, 0, false},
    };
    for (const Case& c : cases) {
        double date = 12345;
        EXPECT_EQ(ts::TryEncodeDate(c.year, c.month, c.day, date), c.valid)
            << c.year << "-" << c.month << "-" << c.day;
        if (!c.valid) {
            EXPECT_EQ(date, 12345);
        }
    }
}
