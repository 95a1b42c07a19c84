/*
 * Checks how NumberText turns text into integers, seeds, doubles and floats. Each status-returning
 * parser separates text that is not a number (Malformed) from a well-formed number its type cannot
 * hold (OutOfRange), and the tables pair each text with its expected status. Parsed values are
 * compared only when the status is Ok. Boundary cases sit directly on and just past the limits, so
 * an overflow that wraps around would be seen.
 */
#include "core/NumberText.hpp"

#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Core {
namespace {

TEST(NumberTextTest, IntegersTakeWhiteSpaceAndSignAndTellMalformedFromOutOfRange)
{
    // Each text is parsed both as a signed 32-bit and as an unsigned 64-bit number. Value32 counts
    // only when Status32 is Ok, and the unsigned result is checked by status alone.
    struct Case {
        std::string Text;
        NumberStatus Status32;
        std::int32_t Value32;
        NumberStatus StatusU64;
    };
    // A minus sign is valid syntax for the unsigned parser too, so -17 is out of range rather than
    // malformed, and -0 is accepted as zero. White space is allowed around the number but not
    // inside it, and only one sign may precede the digits.
    const std::vector<Case> cases = {
        {"42", NumberStatus::Ok, 42, NumberStatus::Ok},
        {" \t-17 \n", NumberStatus::Ok, -17, NumberStatus::OutOfRange},
        {"+8", NumberStatus::Ok, 8, NumberStatus::Ok},
        {"-0", NumberStatus::Ok, 0, NumberStatus::Ok},
        {"2147483647", NumberStatus::Ok, 2147483647, NumberStatus::Ok},
        {"-2147483648", NumberStatus::Ok, std::numeric_limits<std::int32_t>::min(), NumberStatus::OutOfRange},
        {"2147483648", NumberStatus::OutOfRange, 0, NumberStatus::Ok},
        {"99999999999999999999999", NumberStatus::OutOfRange, 0, NumberStatus::OutOfRange},
        {"", NumberStatus::Malformed, 0, NumberStatus::Malformed},
        {"-", NumberStatus::Malformed, 0, NumberStatus::Malformed},
        {"1 2", NumberStatus::Malformed, 0, NumberStatus::Malformed},
        {"1.0", NumberStatus::Malformed, 0, NumberStatus::Malformed},
        {"0x10", NumberStatus::Malformed, 0, NumberStatus::Malformed},
        {"+-1", NumberStatus::Malformed, 0, NumberStatus::Malformed},
    };
    for (const Case& c : cases) {
        std::int32_t v32 = 0;
        EXPECT_EQ(NumberText::ParseInt32(c.Text, v32), c.Status32) << c.Text;
        if (c.Status32 == NumberStatus::Ok) {
            EXPECT_EQ(v32, c.Value32) << c.Text;
        }
        std::uint64_t u64 = 0;
        EXPECT_EQ(NumberText::ParseUInt64(c.Text, u64), c.StatusU64) << c.Text;
    }
    // The minimum has no positive counterpart: 9223372036854775808 is accepted with a minus sign
    // and out of range without it.
    std::int64_t v64 = 0;
    EXPECT_EQ(NumberText::ParseInt64("-9223372036854775808", v64), NumberStatus::Ok);
    EXPECT_EQ(v64, std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(NumberText::ParseInt64("9223372036854775808", v64), NumberStatus::OutOfRange);
    // Sixteen hex digits fill 64 bits, so a seventeenth significant digit is out of range. A sign
    // is malformed here, whereas the decimal unsigned parser reads -1 as a number out of range.
    std::uint64_t hex = 0;
    EXPECT_EQ(NumberText::ParseHexUInt64("ffFFffFFffFFffFF", hex), NumberStatus::Ok);
    EXPECT_EQ(hex, std::numeric_limits<std::uint64_t>::max());
    EXPECT_EQ(NumberText::ParseHexUInt64("1ffFFffFFffFFffFF", hex), NumberStatus::OutOfRange);
    EXPECT_EQ(NumberText::ParseHexUInt64("-1", hex), NumberStatus::Malformed);
    EXPECT_EQ(NumberText::ParseHexUInt64("", hex), NumberStatus::Malformed);
}

TEST(NumberTextTest, AnyIntegerTypeTakesTheSameSyntaxWithinItsOwnRange)
{
    // The form returning an optional gives nullopt both for a bad text such as 1e3 and for a
    // number outside the type, such as 65536.
    EXPECT_EQ(NumberText::ParseInteger<std::uint16_t>(" 65535 "), std::optional<std::uint16_t>(65535));
    EXPECT_EQ(NumberText::ParseInteger<std::uint16_t>("65536"), std::nullopt);
    EXPECT_EQ(NumberText::ParseInteger<std::uint16_t>("-1"), std::nullopt);
    EXPECT_EQ(NumberText::ParseInteger<std::int8_t>("-128"), std::optional<std::int8_t>(-128));
    EXPECT_EQ(NumberText::ParseInteger<std::int8_t>("+127"), std::optional<std::int8_t>(127));
    EXPECT_EQ(NumberText::ParseInteger<std::int64_t>("1e3"), std::nullopt);

    // The status still tells a typo from a number the type cannot hold.
    std::int16_t v16 = 7;
    // The 16-bit range is -32768 to 32767. The starting value 7 must survive all three refusals,
    // so a caller can preset a default.
    EXPECT_EQ(NumberText::ParseInteger("40000", v16), NumberStatus::OutOfRange);
    EXPECT_EQ(NumberText::ParseInteger("-32769", v16), NumberStatus::OutOfRange);
    EXPECT_EQ(NumberText::ParseInteger("12a", v16), NumberStatus::Malformed);
    EXPECT_EQ(v16, 7) << "a refused text leaves the value alone";
    EXPECT_EQ(NumberText::ParseInteger("-32768", v16), NumberStatus::Ok);
    EXPECT_EQ(v16, -32768);
}

TEST(NumberTextTest, SeedsAreUnsignedDecimalsAndANegativeSeedIsOutOfRange)
{
    struct Case {
        std::string Text;
        NumberStatus Status;
        std::uint64_t Value;
    };
    // The pair ending in 615 and 616 is 2^64 - 1 and 2^64, the last seed that fits and the first
    // that does not.
    const std::vector<Case> cases = {
        {"12648430", NumberStatus::Ok, 12648430},
        {" +7 ", NumberStatus::Ok, 7},
        {"18446744073709551615", NumberStatus::Ok, std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", NumberStatus::OutOfRange, 0},
        {"-1", NumberStatus::OutOfRange, 0},
        {"0x10", NumberStatus::Malformed, 0},
        {"abc", NumberStatus::Malformed, 0},
        {"", NumberStatus::Malformed, 0},
    };
    for (const Case& c : cases) {
        std::uint64_t seed = 0;
        EXPECT_EQ(NumberText::ParseSeed(c.Text, seed), c.Status) << c.Text;
        if (c.Status == NumberStatus::Ok) {
            EXPECT_EQ(seed, c.Value) << c.Text;
        }
    }
}

TEST(NumberTextTest, DecimalsUseThePointAndRefuseNonFiniteWords)
{
    struct Case {
        std::string Text;
        NumberStatus Status;
        double Value;
    };
    // A digit is needed on at least one side of the point, so +.5 and 3. pass while a lone point
    // does not. An exponent needs digits as well. The word inf is malformed, but 1e999 is a proper
    // number that is too large.
    const std::vector<Case> cases = {
        {"2000", NumberStatus::Ok, 2000.0},
        {" -1.25 ", NumberStatus::Ok, -1.25},
        {"+.5", NumberStatus::Ok, 0.5},
        {"3.", NumberStatus::Ok, 3.0},
        {"1e3", NumberStatus::Ok, 1000.0},
        {"2.5E-1", NumberStatus::Ok, 0.25},
        {"1,5", NumberStatus::Malformed, 0},
        {".", NumberStatus::Malformed, 0},
        {"1e", NumberStatus::Malformed, 0},
        {"inf", NumberStatus::Malformed, 0},
        {"nan", NumberStatus::Malformed, 0},
        {"0x1p3", NumberStatus::Malformed, 0},
        {"1e999", NumberStatus::OutOfRange, 0},
        {"-123.4e400", NumberStatus::OutOfRange, 0},
        // Too small for a double: the nearest value is zero, no range error.
        {"1e-400", NumberStatus::Ok, 0.0},
        {"-0.00001e-399", NumberStatus::Ok, -0.0},
    };
    for (const Case& c : cases) {
        double value = 0.0;
        EXPECT_EQ(NumberText::ParseDouble(c.Text, value), c.Status) << c.Text;
        if (c.Status == NumberStatus::Ok) {
            // Negative and positive zero compare equal, so the last case checks the magnitude and
            // not the sign.
            EXPECT_EQ(value, c.Value) << c.Text;
        }
    }
    // The largest float is about 3.4e38, so both texts would fit a double but must be out of range
    // here.
    float f = 0.0f;
    EXPECT_EQ(NumberText::ParseFloat("1e39", f), NumberStatus::OutOfRange);
    EXPECT_EQ(NumberText::ParseFloat("-3.5e38", f), NumberStatus::OutOfRange);
    // Starting from 1 shows that the parser itself writes the zero. 1e-50 lies far below the
    // smallest float above zero, about 1.4e-45.
    f = 1.0f;
    EXPECT_EQ(NumberText::ParseFloat("1e-50", f), NumberStatus::Ok);
    EXPECT_EQ(f, 0.0f);
    f = 1.0f;
    // The value is 1e-46, so the leading zeros and the exponent must be taken together to see that
    // it underflows.
    EXPECT_EQ(NumberText::ParseFloat("0.000001e-40", f), NumberStatus::Ok);
    EXPECT_EQ(f, 0.0f);
    EXPECT_EQ(NumberText::ParseFloat("0.1", f), NumberStatus::Ok);
    // The comparison is exact: the parser must produce the same float as the compiler does for the
    // literal.
    EXPECT_EQ(f, 0.1f);
}

} // namespace
} // namespace Kestrelmoor::Core
