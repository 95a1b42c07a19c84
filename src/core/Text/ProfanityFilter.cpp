#include "core/Text/ProfanityFilter.hpp"

#include <array>

#include "core/Utf16.hpp"

namespace Kestrelmoor::Core::Text {

namespace {

constexpr std::array<std::string_view, 20> BlockedWords = {
    "fuck", "shit",   "cunt", "bitch", "bastard", "asshole", "dick",         "cock",     "pussy",  "whore",
    "slut", "wanker", "twat", "prick", "bollock", "nigger",  "motherfucker", "bullshit", "faggot", "retard",
};

// Look-alikes of letters, as people write them to slip past a filter.
char16_t Unmask(char16_t c)
{
    switch (c) {
    case u'!':
    case u'1':
    case u'|': return u'i';
    case u'$':
    case u'5': return u's';
    case u'+':
    case u'7': return u't';
    case u'0': return u'o';
    case u'3': return u'e';
    case u'4':
    case u'@': return u'a';
    default: return c;
    }
}

char16_t ToLower(char16_t c)
{
    if (c >= u'A' && c <= u'Z')
        return static_cast<char16_t>(c | 0x20);
    // The only characters above 127 whose lower case is a letter a..z: the capital I with dot and
    // the Kelvin sign. Every other one is dropped after lowering anyway.
    if (c == u'\u0130')
        return u'i';
    if (c == u'\u212A')
        return u'k';
    return c;
}

} // namespace

std::string ProfanityFilter::Normalize(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    ForEachUtf16Unit(text, [&out](char16_t unit) {
        const char16_t c = Unmask(ToLower(unit));
        if (c >= u'a' && c <= u'z')
            out.push_back(static_cast<char>(c));
    });
    return out;
}

bool ProfanityFilter::ContainsProfanity(const std::optional<std::string>& text)
{
    if (!text || text->empty())
        return false;
    const std::string normalized = Normalize(*text);
    for (const std::string_view word : BlockedWords)
        if (normalized.find(word) != std::string::npos)
            return true;
    return false;
}

} // namespace Kestrelmoor::Core::Text
