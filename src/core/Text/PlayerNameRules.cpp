/*
 * Trims a player name and tests it against the rules in a fixed order: presence, length,
 * characters, blocked words. The first rule that fails chooses the message.
 */
#include "core/Text/PlayerNameRules.hpp"

#include <fmt/format.h>

#include "core/Text/ProfanityFilter.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Core::Text {

std::string_view PlayerNameRules::Trim(std::string_view name)
{
    constexpr std::string_view space = " \t\n\v\f\r";
    const auto first = name.find_first_not_of(space);
    // Text of white space only has no first character to keep, and substr would throw on npos.
    if (first == std::string_view::npos)
        return {};
    return name.substr(first, name.find_last_not_of(space) - first + 1);
}

bool PlayerNameRules::IsValid(const std::optional<std::string>& name, std::string& message)
{
    const std::string_view trimmed = Trim(name ? std::string_view(*name) : std::string_view());
    // Counted in UTF-16 units, not bytes: "éa" takes three bytes but counts as two and is too
    // short.
    const std::size_t length = Utf16Length(trimmed);
    bool printable = true;
    for (const char c : trimmed) {
        // Where char is signed, bytes from 0x80 up would be negative; as unsigned values they fail
        // the upper bound, which rules out all non-ASCII text.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 32 || byte > 126)
            printable = false;
    }
    if (trimmed.empty())
        message = "A player name is required.";
    else if (length < static_cast<std::size_t>(MinLength))
        message = fmt::format("Name is too short (at least {} characters).", MinLength);
    else if (length > static_cast<std::size_t>(MaxLength))
        message = fmt::format("Name is too long (at most {} characters).", MaxLength);
    else if (!printable)
        message = "Name has unsupported characters \u2014 use plain letters, digits and spaces.";
    else if (ProfanityFilter::ContainsProfanity(std::string(trimmed)))
        message = "That name isn't allowed \u2014 please choose another.";
    else {
        message.clear();
        return true;
    }
    return false;
}

} // namespace Kestrelmoor::Core::Text
