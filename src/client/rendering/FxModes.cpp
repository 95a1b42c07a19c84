/*
 * Turns a word into a post-processing level by lower-casing a copy and comparing it with three
 * fixed names; spaces are not trimmed, so " low" gives none.
 */
#include "client/rendering/FxModes.hpp"

#include <array>
#include <string>
#include <utility>

namespace Kestrelmoor::Client::Rendering {

std::optional<FxMode> FxModes::Parse(std::string_view text)
{
    static constexpr std::array<std::pair<std::string_view, FxMode>, 3> Names{{
        {"off", FxMode::Off},
        {"low", FxMode::Low},
        {"full", FxMode::Full},
    }};
    std::string lower(text);
    // Only ASCII letters are folded, whatever the locale.
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const auto& [name, mode] : Names)
        if (lower == name)
            return mode;
    return std::nullopt;
}

} // namespace Kestrelmoor::Client::Rendering
