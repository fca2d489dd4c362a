#include "ts_cp1252.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

using ts::Bytes;

namespace {

TEST(Cp1252, EveryByteRoundTrips) {
    Bytes all;
    for (int b = 0; b < 256; ++b) {
        all.push_back(static_cast<char>(b));
    }
    const std::u16string text = ts::DecodeCp1252(all);
    ASSERT_EQ(text.size(), 256u);
    Bytes back = "old";
    EXPECT_EQ(ts::EncodeCp1252(text, back), std::nullopt);
    EXPECT_EQ(back, all);
}

// Both directions of the bytes whose characters differ from Latin-1, and the edges around them.
TEST(Cp1252, KnownCharacters) {
    struct Case {
        unsigned char byte;
        char16_t character;
    };
    const Case cases[] = {
        {0x00, u'\0'},     {0x41, u'A'},      {0x7F, u'\u007F'}, {0x80, u'\u20AC'},
        {0x81, u'\u0081'}, {0x82, u'\u201A'}, {0x8A, u'\u0160'}, {0x8D, u'\u008D'},
        {0x8E, u'\u017D'}, {0x8F, u'\u008F'}, {0x90, u'\u0090'}, {0x93, u'\u201C'},
        {0x96, u'\u2013'}, {0x99, u'\u2122'}, {0x9D, u'\u009D'}, {0x9F, u'\u0178'},
        {0xA0, u'\u00A0'}, {0xC4, u'\u00C4'}, {0xDF, u'\u00DF'}, {0xFF, u'\u00FF'},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ts::Cp1252ToUnicode(c.byte), c.character) << int(c.byte);
        EXPECT_EQ(ts::UnicodeToCp1252(c.character), c.byte) << int(c.byte);
    }
}

// The byte of a character at the edges of what Windows-1252 holds: U+0100 must never wrap around
// to a NUL byte, nor a character beyond the Basic Multilingual Plane to its low bits.
TEST(Cp1252, EdgesOfWhatHasAByte) {
    struct Case {
        char32_t character;
        int byte; // -1: none
    };
    const Case cases[] = {
        {0x007F, 0x7F}, {0x0080, -1}, {0x0081, 0x81}, {0x009F, -1},  {0x00A0, 0xA0}, {0x00FF, 0xFF},
        {0x0100, -1},   {0x0101, -1}, {0x0178, 0x9F}, {0x017F, -1},  {0x20AC, 0x80}, {0x2122, 0x99},
        {0xD800, -1},   {0xFFFF, -1}, {0x10000, -1},  {0x10041, -1}, {0x1F600, -1},  {0x110000, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ts::UnicodeToCp1252(c.character), c.byte) << std::hex << uint32_t(c.character);
    }
}

TEST(Cp1252, RefusesAndNamesWhatItCannotHold) {
    struct Case {
        const char* name;
        std::u16string text;
        std::optional<std::size_t> position;
        char32_t character;
    };
    const Case cases[] = {
        {"umlauts and euro", u"Grüße €5 „x“ – Œ ÿ", std::nullopt, 0},
        {"U+0100 after U+00FF", u"\u00FF\u0100", 1, 0x0100},
        {"U+0100 alone", u"\u0100", 0, 0x0100},
        {"undefined bytes and the euro", u"\u0081\u008D\u008F\u0090\u009D\u20AC", std::nullopt, 0},
        {"C1 character that is a letter here", u"a\u0080", 1, 0x0080},
        {"check mark", u"ok\u2713", 2, 0x2713},
        {"replacement character", u"\uFFFD", 0, 0xFFFD},
        {"surrogate pair as one character", u"x\U0001F600y", 1, 0x1F600},
        {"lone surrogate", u"ab\xD800", 2, 0xD800},
    };
    for (const Case& c : cases) {
        Bytes bytes = "old";
        const auto refusal = ts::EncodeCp1252(c.text, bytes);
        const auto first = ts::FirstNonCp1252(c.text);
        ASSERT_EQ(refusal.has_value(), c.position.has_value()) << c.name;
        ASSERT_EQ(first.has_value(), c.position.has_value()) << c.name;
        if (!c.position) {
            EXPECT_EQ(ts::DecodeCp1252(bytes), c.text) << c.name;
            continue;
        }
        EXPECT_TRUE(bytes.empty()) << c.name;
        EXPECT_EQ(refusal->Position, *c.position) << c.name;
        EXPECT_EQ(refusal->Character, c.character) << c.name;
        EXPECT_EQ(first->Position, *c.position) << c.name;
        EXPECT_EQ(first->Character, c.character) << c.name;
    }
}

} // namespace
