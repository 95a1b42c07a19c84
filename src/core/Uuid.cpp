/*
 * Formats UUIDs and parses their textual forms. Parsing trims the text, picks a form by length and
 * brackets, and then moves one position through it with two helpers, one reading hex digits and
 * one matching literal text. Each helper advances the position only on success, and the first
 * mismatch ends the chain of checks.
 */
#include "core/Uuid.hpp"

#include "core/Hex.hpp"

namespace Kestrelmoor::Core {

namespace {

bool IsTrimmedSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads exactly `digits` hex digits at text[pos] into bytes[first...]; advances pos.
bool ReadHex(std::string_view text, std::size_t& pos, int digits, std::uint8_t* bytes)
{
    // `digits` must be even, since digits are taken in pairs; the bounds are checked once here for
    // the whole group.
    if (pos + static_cast<std::size_t>(digits) > text.size())
        return false;
    for (int k = 0; k < digits; k += 2) {
        const int hi = HexDigitValue(text[pos + static_cast<std::size_t>(k)]);
        const int lo = HexDigitValue(text[pos + static_cast<std::size_t>(k) + 1]);
        if (hi < 0 || lo < 0)
            return false;
        // The first digit is the high half, so "1f" gives 0x1F. Pairs before a bad one have
        // already been stored, so a failed read leaves the output partly filled.
        bytes[k / 2] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    pos += static_cast<std::size_t>(digits);
    return true;
}

bool Expect(std::string_view text, std::size_t& pos, std::string_view literal)
{
    // Near the end substr returns fewer characters, which then simply fail to match. The position
    // never passes the end of the text, as substr requires.
    if (text.substr(pos, literal.size()) != literal)
        return false;
    pos += literal.size();
    return true;
}

// 8-4-4-4-12 with hyphens, the whole of `text`.
bool ParseHyphenated(std::string_view text, Uuid& out)
{
    // 32 digits and 4 hyphens. With the length fixed, the last group ends exactly at the end of
    // the text, so no check for leftovers is needed.
    if (text.size() != 36)
        return false;
    std::size_t pos = 0;
    std::uint8_t* b = out.Bytes.data();
    return ReadHex(text, pos, 8, b) && Expect(text, pos, "-") && ReadHex(text, pos, 4, b + 4) &&
           Expect(text, pos, "-") && ReadHex(text, pos, 4, b + 6) && Expect(text, pos, "-") &&
           ReadHex(text, pos, 4, b + 8) && Expect(text, pos, "-") && ReadHex(text, pos, 12, b + 10);
}

// {0xXXXXXXXX,0xXXXX,0xXXXX,{0xXX,0xXX,0xXX,0xXX,0xXX,0xXX,0xXX,0xXX}}, each group with its full
// digit count.
bool ParseGroupList(std::string_view text, Uuid& out)
{
    std::size_t pos = 0;
    std::uint8_t* b = out.Bytes.data();
    if (!(Expect(text, pos, "{0x") && ReadHex(text, pos, 8, b) && Expect(text, pos, ",0x") &&
          ReadHex(text, pos, 4, b + 4) && Expect(text, pos, ",0x") && ReadHex(text, pos, 4, b + 6) &&
          Expect(text, pos, ",{")))
        return false;
    // Eight single-byte groups fill bytes 8 to 15; a comma precedes each one but the first.
    for (int k = 0; k < 8; ++k) {
        if (!((k == 0 || Expect(text, pos, ",")) && Expect(text, pos, "0x") && ReadHex(text, pos, 2, b + 8 + k)))
            return false;
    }
    // This form's length is not checked beforehand, so trailing characters must be ruled out here.
    return Expect(text, pos, "}}") && pos == text.size();
}

} // namespace

std::string Uuid::ToString() const
{
    static constexpr char Digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(36);
    for (std::size_t i = 0; i < Bytes.size(); ++i) {
        // Two digits a byte, so hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and
        // 12.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            s.push_back('-');
        s.push_back(Digits[Bytes[i] >> 4]);
        s.push_back(Digits[Bytes[i] & 0xF]);
    }
    return s;
}

std::optional<Uuid> Uuid::TryParse(std::string_view text)
{
    while (!text.empty() && IsTrimmedSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsTrimmedSpace(text.back()))
        text.remove_suffix(1);

    // Success is kept apart from the bytes, because all zeros is a valid result. A partly filled
    // value is dropped when parsing fails.
    Uuid out;
    bool ok = false;
    if (text.size() == 32) {
        std::size_t pos = 0;
        ok = ReadHex(text, pos, 32, out.Bytes.data());
    } else if (text.size() == 36) {
        ok = ParseHyphenated(text, out);
    } else if (text.size() == 38 &&
               ((text.front() == '{' && text.back() == '}') || (text.front() == '(' && text.back() == ')'))) {
        // The brackets must be a matching pair; they are cut off and the 36 characters between
        // them are parsed.
        ok = ParseHyphenated(text.substr(1, 36), out);
    } else if (!text.empty() && text.front() == '{') {
        // A complete group list is 68 characters long, so the length tests above never claim one.
        ok = ParseGroupList(text, out);
    }
    if (!ok)
        return std::nullopt;
    return out;
}

} // namespace Kestrelmoor::Core
