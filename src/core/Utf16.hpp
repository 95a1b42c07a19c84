#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Kestrelmoor::Core {

// Walks a UTF-8 string as UTF-16 code units, for lengths and hashes defined over UTF-16.
// Malformed UTF-8 bytes are taken as U+FFFD, as a UTF-16 string decoded from them would hold.
template <typename Visitor>
void ForEachUtf16Unit(std::string_view utf8, Visitor&& visit);

std::u16string ToUtf16(std::string_view utf8);
std::size_t Utf16Length(std::string_view utf8);

namespace Detail {
// Decodes one code point starting at utf8[i]; advances i. Returns U+FFFD for malformed input.
char32_t DecodeUtf8(std::string_view utf8, std::size_t& i);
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
