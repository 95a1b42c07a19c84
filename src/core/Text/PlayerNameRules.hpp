#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Core::Text {

// The rules a player name must pass before the client joins with it; the server applies the same.
class PlayerNameRules {
public:
    static constexpr int MinLength = 3;
    static constexpr int MaxLength = 24;

    // Checks the name after trimming white space at both ends; a missing name counts as empty.
    // On refusal `message` holds the text to show the player, on success it is empty.
    static bool IsValid(const std::optional<std::string>& name, std::string& message);
    // The name without the white space at both ends, as the rules count it.
    static std::string_view Trim(std::string_view name);
};

} // namespace Kestrelmoor::Core::Text
