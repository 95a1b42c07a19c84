/*
 * Checks conversion between UTF-8 and UTF-16, lengths counted in UTF-16 units, and cutting UTF-8
 * text to a limit given in those units. ToUtf16 and Utf16Length tolerate malformed bytes and must
 * agree on the count, while StrictUtf16Length returns no value for them. AppendUtf8 is checked
 * against DecodeUtf8 by a round trip.
 */
#include "core/Utf16.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Core {
namespace {

TEST(Utf16Test, ConvertsAsciiBmpAndSupplementary)
{
    EXPECT_EQ(ToUtf16("abc"), u"abc");
    EXPECT_EQ(ToUtf16("\xC3\xA9"), u"\u00E9");             // é
    EXPECT_EQ(ToUtf16("\xE2\x80\x94"), u"\u2014");         // em dash
    EXPECT_EQ(ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600"); // one code point, two units
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);
    // ASCII runs before, between and after other text count one unit a byte.
    for (const char* text : {"", "plain ascii", "ab\xC3\xA9",
                             "ab\xF0\x9F\x98\x80"
                             "cd\xC3\xA9"
                             "ef",
                             "x\xFFy\xC3", "\xE2\x80\x94z"})
        EXPECT_EQ(Utf16Length(text), ToUtf16(text).size()) << text;
}

TEST(Utf16Test, MalformedBytesBecomeReplacementCharacters)
{
    // The literal is split because a hex escape takes in any hex digits that follow, and b is one.
    EXPECT_EQ(ToUtf16("a\xFF"
                      "b"),
              u"a\uFFFDb");
    EXPECT_EQ(ToUtf16("\xC3"), u"\uFFFD");         // truncated sequence
    // Both bytes together give one replacement character, not one each.
    EXPECT_EQ(ToUtf16("\xC0\xAF"), u"\uFFFD");     // overlong
    EXPECT_EQ(ToUtf16("\xED\xA0\x80"), u"\uFFFD"); // encoded surrogate
}

} // namespace
} // namespace Kestrelmoor::Core

namespace Kestrelmoor::Core {
namespace {

TEST(Utf16Test, StrictLengthRejectsMalformedText)
{
    // The letter takes 1 unit, the two-byte character 1 and the four-byte one 2, which makes 4.
    EXPECT_EQ(StrictUtf16Length("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(StrictUtf16Length("\xEF\xBF\xBD"), 1u); // a real U+FFFD is valid
    // The last sequence would decode to 0x110000, just past the highest code point.
    for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(StrictUtf16Length(bad)) << bad;
}

TEST(Utf16Test, PrefixNeverSplitsASurrogatePair)
{
    const std::string_view text = "ab\xF0\x9F\x98\x80"
                                  "c";
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, 2), 2u);
    // The limit is in units but the result is in bytes. A third unit would be half of the
    // surrogate pair, so the cut falls back to byte 2; a limit of 4 takes the pair whole and gives
    // 2 + 4 = 6.
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, 3), 2u);
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, 4), 6u);
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, 10), 7u);
}

} // namespace
} // namespace Kestrelmoor::Core

namespace Kestrelmoor::Core {
namespace {

TEST(Utf16Test, AppendUtf8EncodesEachLengthAndReplacesWhatUtf8CannotHold)
{
    struct Case {
        char32_t CodePoint;
        const char* Utf8;
    };
    const Case cases[] = {
        {U'A', "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xAB, "\xC2\xAB"},       // left guillemet
        {0x2014, "\xE2\x80\x94"}, // em dash
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
        {0xD800, "\xEF\xBF\xBD"}, // a lone surrogate
        {0xDFFF, "\xEF\xBF\xBD"},
        {0x110000, "\xEF\xBF\xBD"},
    };
    for (const Case& c : cases) {
        // The leading x shows that AppendUtf8 keeps what the string already holds. Decoding then
        // starts at index 1, just past it.
        std::string out = "x";
        AppendUtf8(out, c.CodePoint);
        EXPECT_EQ(out, std::string("x") + c.Utf8) << static_cast<std::uint32_t>(c.CodePoint);
        // What is written decodes back to the same value.
        std::size_t i = 1;
        EXPECT_EQ(Detail::DecodeUtf8(out, i), c.CodePoint >= 0xD800 && c.CodePoint <= 0xDFFF ? 0xFFFD
                                              : c.CodePoint > 0x10FFFF                       ? 0xFFFD
                                                                                             : c.CodePoint);
        EXPECT_EQ(i, out.size());
    }
}

} // namespace
} // namespace Kestrelmoor::Core
