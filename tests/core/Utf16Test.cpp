#include "core/Utf16.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Core {
namespace {

TEST(Utf16Test, ConvertsAsciiBmpAndSupplementary)
{
    EXPECT_EQ(ToUtf16("abc"), u"abc");
    EXPECT_EQ(ToUtf16("\xC3\xA9"), u"\u00E9");         // é
    EXPECT_EQ(ToUtf16("\xE2\x80\x94"), u"\u2014");     // em dash
    EXPECT_EQ(ToUtf16("\xF0\x9F\x98\x80"), u"\U0001F600"); // one code point, two units
    EXPECT_EQ(Utf16Length("\xF0\x9F\x98\x80"), 2u);
}

TEST(Utf16Test, MalformedBytesBecomeReplacementCharacters)
{
    EXPECT_EQ(ToUtf16("a\xFF" "b"), u"a\uFFFDb");
    EXPECT_EQ(ToUtf16("\xC3"), u"\uFFFD");                // truncated sequence
    EXPECT_EQ(ToUtf16("\xC0\xAF"), u"\uFFFD");            // overlong
    EXPECT_EQ(ToUtf16("\xED\xA0\x80"), u"\uFFFD");        // encoded surrogate
}

} // namespace
} // namespace Kestrelmoor::Core

namespace Kestrelmoor::Core {
namespace {

TEST(Utf16Test, StrictLengthRejectsMalformedText)
{
    EXPECT_EQ(StrictUtf16Length("a\xC3\xA9\xF0\x9F\x98\x80"), 4u);
    EXPECT_EQ(StrictUtf16Length("\xEF\xBF\xBD"), 1u); // a real U+FFFD is valid
    for (const char* bad : {"\xFF", "\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80"})
        EXPECT_FALSE(StrictUtf16Length(bad)) << bad;
}

TEST(Utf16Test, PrefixNeverSplitsASurrogatePair)
{
    const std::string_view text = "ab\xF0\x9F\x98\x80" "c";
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, 2), 2u);
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, 3), 2u);
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, 4), 6u);
    EXPECT_EQ(Utf8PrefixOfUtf16Units(text, 10), 7u);
}

} // namespace
} // namespace Kestrelmoor::Core
