/*
 * Turns decimal or hexadecimal text into integers and floating-point values without consulting the
 * locale. The decimal integer readers trim the text, split it into a sign and a 64-bit magnitude,
 * and then check that pair against the target's range. The floating-point readers check the syntax
 * by hand, convert with std::from_chars, and then tell overflow from underflow. The caller's value
 * is written only when the result is Ok, so a default placed there survives a failure. Bad syntax
 * outranks size: a stray character makes the text Malformed however large its number is.
 */
#include "core/NumberText.hpp"

#include <algorithm>
#include <charconv>
#include <limits>
#include <string>

namespace Kestrelmoor::Core {

namespace {

// The range '\t' to '\r' covers tab, line feed, vertical tab, form feed and carriage return.
bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view Trim(std::string_view text)
{
    while (!text.empty() && IsSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

// Splits "[+-]digits" into its sign and magnitude; the magnitude saturates past 2^64 - 1.
NumberStatus ReadSignedMagnitude(std::string_view text, bool& negative, std::uint64_t& magnitude, bool& tooLarge)
{
    // Trimming happens before the sign is taken, so " -5 " is read but "- 5" fails on its inner
    // space.
    text = Trim(text);
    negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Catches blank text and a lone sign alike.
    if (text.empty())
        return NumberStatus::Malformed;
    magnitude = 0;
    tooLarge = false;
    // The scan goes on after an overflow, so that a later non-digit still makes the text
    // Malformed. The flag stays set once raised, and from then on the magnitude no longer stands
    // for the text; callers must test tooLarge first.
    for (char c : text) {
        if (!IsDigit(c))
            return NumberStatus::Malformed;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since unsigned arithmetic would wrap unnoticed. With
        // 1844674407370955161 read so far, a 5 still fits (2^64 - 1 ends in 5) but a 6 does not.
        if (magnitude > (std::numeric_limits<std::uint64_t>::max() - digit) / 10)
            tooLarge = true;
        else
            magnitude = magnitude * 10 + digit;
    }
    return NumberStatus::Ok;
}

template <typename T>
NumberStatus ParseSigned(std::string_view text, T& value)
{
    bool negative = false;
    bool tooLarge = false;
    std::uint64_t magnitude = 0;
    if (ReadSignedMagnitude(text, negative, magnitude, tooLarge) != NumberStatus::Ok)
        return NumberStatus::Malformed;
    const auto maxPositive = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    // A negative number may be one larger in magnitude. For 32 bits, "-2147483648" passes and
    // becomes -(2147483647) - 1, a path on which no step overflows, while "2147483648" is out of
    // range.
    if (tooLarge || magnitude > maxPositive + (negative ? 1u : 0u))
        return NumberStatus::OutOfRange;
    // The magnitude of the most negative value is maxPositive + 1, which has no positive form.
    if (!negative)
        value = static_cast<T>(magnitude);
    else
        value = magnitude == 0 ? T{0} : static_cast<T>(-static_cast<T>(magnitude - 1) - 1);
    return NumberStatus::Ok;
}

// [+-] (digits [. digits] | . digits) [(e|E) [+-] digits]
bool IsDecimalSyntax(std::string_view text)
{
    // One cursor runs through the grammar and both lambdas move it; the text is accepted only if
    // the cursor ends exactly at its end.
    std::size_t i = 0;
    const auto skipSign = [&] {
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
    };
    const auto skipDigits = [&] {
        const std::size_t start = i;
        while (i < text.size() && IsDigit(text[i]))
            ++i;
        return i - start;
    };
    skipSign();
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." does
    // not.
    std::size_t digits = skipDigits();
    if (i < text.size() && text[i] == '.') {
        ++i;
        digits += skipDigits();
    }
    if (digits == 0)
        return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        skipSign();
        if (skipDigits() == 0)
            return false;
    }
    return i == text.size();
}

// Whether a text of decimal syntax names a magnitude below 1. A conversion that reports a range
// error for such a text has underflowed: the number lies within the type and rounds to zero.
bool BelowOne(std::string_view text)
{
    // Estimates the power of ten from the digits alone, without converting. "123e-5" has three
    // integer digits, and 3 - 5 = -2 means below 1; "0.001" counts two zeros after the point and
    // also gives -2; "1" gives 1 and is not below.
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    // The decimal exponent of the leading significant digit, plus one.
    std::int64_t magnitude = 0;
    bool significant = false;
    while (i < text.size() && IsDigit(text[i])) {
        if (text[i] != '0')
            significant = true;
        if (significant)
            ++magnitude;
        ++i;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        // Zeros after the point lower the estimate only while no significant digit has been seen;
        // in "1.001" they change nothing.
        while (!significant && i < text.size() && text[i] == '0') {
            --magnitude;
            ++i;
        }
        while (i < text.size() && IsDigit(text[i]))
            ++i;
    }
    std::int64_t exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        const bool negative = i < text.size() && text[i] == '-';
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        // Saturates far beyond any floating-point range.
        for (; i < text.size() && IsDigit(text[i]); ++i)
            exponent = std::min<std::int64_t>(exponent * 10 + (text[i] - '0'), 1'000'000'000);
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent <= 0;
}

template <typename T>
NumberStatus ParseFloating(std::string_view text, T& value)
{
    text = Trim(text);
    // Must come before the conversion: from_chars would accept "inf" and "nan", and "+-1" would
    // pass once its plus was removed. It also guarantees a non-empty text for front().
    if (!IsDecimalSyntax(text))
        return NumberStatus::Malformed;
    // from_chars takes no leading '+'.
    if (text.front() == '+')
        text.remove_prefix(1);
    T parsed{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec == std::errc::result_out_of_range) {
        // from_chars reports overflow and underflow with the same error and leaves parsed
        // unchanged, so the text itself has to tell them apart.
        if (!BelowOne(text))
            return NumberStatus::OutOfRange;
        // An underflow keeps its sign: "-1e-400" gives negative zero.
        value = text.front() == '-' ? -T{0} : T{0};
        return NumberStatus::Ok;
    }
    if (ec != std::errc{} || end != text.data() + text.size())
        return NumberStatus::Malformed;
    value = parsed;
    return NumberStatus::Ok;
}

} // namespace

NumberStatus NumberText::ParseInt32(std::string_view text, std::int32_t& value)
{
    return ParseSigned(text, value);
}

NumberStatus NumberText::ParseInt64(std::string_view text, std::int64_t& value)
{
    return ParseSigned(text, value);
}

NumberStatus NumberText::ParseUInt64(std::string_view text, std::uint64_t& value)
{
    bool negative = false;
    bool tooLarge = false;
    std::uint64_t magnitude = 0;
    if (ReadSignedMagnitude(text, negative, magnitude, tooLarge) != NumberStatus::Ok)
        return NumberStatus::Malformed;
    // "-0" is accepted as 0; any other negative number is out of range.
    if (tooLarge || (negative && magnitude != 0))
        return NumberStatus::OutOfRange;
    value = magnitude;
    return NumberStatus::Ok;
}

NumberStatus NumberText::ParseSeed(std::string_view text, std::uint64_t& value)
{
    return ParseUInt64(text, value);
}

NumberStatus NumberText::ParseHexUInt64(std::string_view text, std::uint64_t& value)
{
    text = Trim(text);
    if (text.empty())
        return NumberStatus::Malformed;
    std::uint64_t parsed = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed, 16);
    // Checked before the range error, because from_chars moves end past all matching digits even
    // on overflow; an overlong number with a stray character is therefore Malformed. "0x1F" also
    // fails here: the 0 is read and the scan stops at the x.
    if (end != text.data() + text.size() || text.front() == '-')
        return NumberStatus::Malformed;
    if (ec == std::errc::result_out_of_range)
        return NumberStatus::OutOfRange;
    if (ec != std::errc{})
        return NumberStatus::Malformed;
    value = parsed;
    return NumberStatus::Ok;
}

NumberStatus NumberText::ParseDouble(std::string_view text, double& value)
{
    return ParseFloating(text, value);
}

NumberStatus NumberText::ParseFloat(std::string_view text, float& value)
{
    return ParseFloating(text, value);
}

} // namespace Kestrelmoor::Core
