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
