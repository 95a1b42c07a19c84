#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Core {

// Walks a UTF-8 string as UTF-16 code units, for lengths and hashes defined over UTF-16.
// Malformed UTF-8 bytes are taken as U+FFFD, as a UTF-16 string decoded from them would hold.
template <typename Visitor>
void ForEachUtf16Unit(std::string_view utf8, Visitor&& visit);

std::u16string ToUtf16(std::string_view utf8);
std::size_t Utf16Length(std::string_view utf8);

// The UTF-16 length of strictly valid UTF-8 (no overlongs, no encoded surrogates, nothing above
// U+10FFFF, no truncated sequence); none for anything else.
std::optional<std::size_t> StrictUtf16Length(std::string_view utf8);

// The byte length of the longest prefix of whole code points that fits in maxUnits UTF-16 code
// units; a surrogate pair is never split.
std::size_t Utf8PrefixOfUtf16Units(std::string_view utf8, std::size_t maxUnits);

// Appends the UTF-8 form of one Unicode scalar value; a surrogate or a value above U+10FFFF, which
// UTF-8 cannot hold, appends U+FFFD.
void AppendUtf8(std::string& utf8, char32_t codePoint);

namespace Detail {
// Decodes one code point starting at utf8[i]; advances i. Returns U+FFFD for malformed input.
char32_t DecodeUtf8(std::string_view utf8, std::size_t& i);
// The same, but reports malformed input by returning false (i still advances past it).
bool TryDecodeUtf8(std::string_view utf8, std::size_t& i, char32_t& out);
} // namespace Detail

template <typename Visitor>
void ForEachUtf16Unit(std::string_view utf8, Visitor&& visit)
{
    std::size_t i = 0;
    while (i < utf8.size()) {
        const char32_t cp = Detail::DecodeUtf8(utf8, i);
        if (cp >= 0x10000) {
            const char32_t v = cp - 0x10000;
            visit(static_cast<char16_t>(0xD800 + (v >> 10)));
            visit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            visit(static_cast<char16_t>(cp));
        }
    }
}

} // namespace Kestrelmoor::Core
