/*
 * Converts between UTF-8 and UTF-16 and measures UTF-8 text in UTF-16 units. A single decoder
 * advances a byte index through the text; the lenient functions replace what it rejects with
 * U+FFFD, while the strict length gives up at the first error.
 */
#include "core/Utf16.hpp"

namespace Kestrelmoor::Core {

namespace Detail {

bool TryDecodeUtf8(std::string_view s, std::size_t& i, char32_t& out)
{
    // The caller must ensure i < s.size(). Each path moves i forward by at least one byte, which
    // is what ends the callers' loops.
    const auto lead = static_cast<unsigned char>(s[i]);
    if (lead < 0x80) {
        ++i;
        out = lead;
        return true;
    }
    int extra = 0;
    char32_t cp = 0;
    // The smallest code point that needs this sequence length; anything lower is an overlong form.
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        extra = 1;
        cp = lead & 0x1F;
        minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        extra = 2;
        cp = lead & 0x0F;
        minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        extra = 3;
        cp = lead & 0x07;
        minimum = 0x10000;
    } else {
        // A stray continuation byte or a lead from 0xF8 up is skipped alone.
        ++i;
        return false;
    }
    std::size_t j = i + 1;
    for (int k = 0; k < extra; ++k, ++j) {
        if (j >= s.size() || (static_cast<unsigned char>(s[j]) & 0xC0) != 0x80) {
            // Stops at the offending byte without consuming it, so it is read next as a lead: E2
            // 82 41 gives one U+FFFD and then 'A'.
            i = j;
            return false;
        }
        cp = (cp << 6) | (static_cast<unsigned char>(s[j]) & 0x3F);
    }
    i = j;
    // C0 80 decodes to 0, below its minimum of 0x80, and ED A0 80 to the surrogate 0xD800. The
    // index is already past the sequence, so the whole of it counts as one error.
    if (cp < minimum || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
    out = cp;
    return true;
}

char32_t DecodeUtf8(std::string_view s, std::size_t& i)
{
    char32_t cp = 0;
    return TryDecodeUtf8(s, i, cp) ? cp : 0xFFFD;
}

} // namespace Detail

std::u16string ToUtf16(std::string_view utf8)
{
    std::u16string out;
    // The byte count is an upper bound: four bytes make at most two units when valid, and a
    // malformed run yields one unit for at least one byte.
    out.reserve(utf8.size());
    ForEachUtf16Unit(utf8, [&](char16_t unit) { out.push_back(unit); });
    return out;
}

std::size_t Utf16Length(std::string_view utf8)
{
    // ASCII, by far the most common text, is one unit a byte; decoding starts at the first other.
    std::size_t n = 0;
    while (n < utf8.size() && static_cast<unsigned char>(utf8[n]) < 0x80)
        ++n;
    ForEachUtf16Unit(utf8.substr(n), [&](char16_t) { ++n; });
    return n;
}

std::optional<std::size_t> StrictUtf16Length(std::string_view utf8)
{
    std::size_t n = 0;
    std::size_t i = 0;
    char32_t cp = 0;
    while (i < utf8.size()) {
        if (!Detail::TryDecodeUtf8(utf8, i, cp))
            return std::nullopt;
        n += cp >= 0x10000 ? 2 : 1;
    }
    return n;
}

std::size_t Utf8PrefixOfUtf16Units(std::string_view utf8, std::size_t maxUnits)
{
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < utf8.size()) {
        // Decodes with a separate index so that i stays at the last boundary that fits. For "a"
        // followed by a four-byte character and maxUnits 2, the count goes from 1 to 3 and the
        // result is 1.
        std::size_t next = i;
        const char32_t cp = Detail::DecodeUtf8(utf8, next);
        units += cp >= 0x10000 ? 2 : 1;
        if (units > maxUnits)
            break;
        i = next;
    }
    return i;
}

void AppendUtf8(std::string& utf8, char32_t codePoint)
{
    if ((codePoint >= 0xD800 && codePoint <= 0xDFFF) || codePoint > 0x10FFFF)
        codePoint = 0xFFFD;
    if (codePoint < 0x80) {
        utf8.push_back(static_cast<char>(codePoint));
    } else if (codePoint < 0x800) {
        utf8.push_back(static_cast<char>(0xC0 | (codePoint >> 6)));
        utf8.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else if (codePoint < 0x10000) {
        // Six bits go into each continuation byte: U+20AC becomes E2 82 AC.
        utf8.push_back(static_cast<char>(0xE0 | (codePoint >> 12)));
        utf8.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    } else {
        utf8.push_back(static_cast<char>(0xF0 | (codePoint >> 18)));
        utf8.push_back(static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F)));
        utf8.push_back(static_cast<char>(0x80 | (codePoint & 0x3F)));
    }
}

} // namespace Kestrelmoor::Core
