#include "client/scene/TextWrap.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Scene {
namespace {

TEST(TextWrapTest, WrapsKeepingLineBreaksAndSpaces)
{
    using Lines = std::vector<std::string>;
    const struct {
        const char* Text;
        std::int32_t Max;
        Lines Expected;
    } cases[] = {
        {"abcdefgh", 3, {"abc", "def", "gh"}},
        {"ab cd", 3, {"ab ", "cd"}},
        {"x\r\n\ny", 5, {"x", "", "y"}},
        {"", 5, {""}},
        {"\n", 5, {"", ""}},
        {"hello world  ", 20, {"hello world  "}}, // trailing spaces kept
        {"  ab cd", 4, {"  ", "ab ", "cd"}},      // leading spaces are a piece of their own
        {"ab  cd", 4, {"ab  ", "cd"}},
        {"abcdef ghi", 3, {"abc", "def", " ", "ghi"}}, // a long piece's remainder starts the line
        {"abcdef", 3, {"abc", "def"}},
        {"a\rb", 5, {"a\rb"}}, // a lone carriage return is text
        {"ab", 0, {"a", "b"}}, // at least one character a line
        {"one two three", 9, {"one two ", "three"}},
        {"\xF0\x9F\x98\x80\xF0\x9F\x98\x80\xF0\x9F\x98\x80",
         3,
         {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"}}, // a pair is never cut
        {"\xF0\x9F\x98\x80x", 1, {"\xF0\x9F\x98\x80", "x"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TextWrap::Wrap(c.Text, c.Max), c.Expected) << '"' << c.Text << "\" at " << c.Max;
}

TEST(TextWrapTest, SplitKeepingSpacesGivesEachWordItsFollowingSpaces)
{
    using Pieces = std::vector<std::string_view>;
    EXPECT_EQ(TextWrap::SplitKeepingSpaces("  ab  cd e"), (Pieces{"  ", "ab  ", "cd ", "e"}));
    EXPECT_EQ(TextWrap::SplitKeepingSpaces("ab"), (Pieces{"ab"}));
    EXPECT_EQ(TextWrap::SplitKeepingSpaces("   "), (Pieces{"   "}));
    EXPECT_TRUE(TextWrap::SplitKeepingSpaces("").empty());
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
