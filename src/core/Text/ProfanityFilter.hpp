#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Core::Text {

// Finds blocked words in a text after undoing simple letter substitutions ("sh1t", "s.h.i.t").
// There are no word boundaries: a blocked word inside a longer name is found too.
class ProfanityFilter {
public:
    static bool ContainsProfanity(const std::optional<std::string>& text);
    // Lower case, look-alike digits and signs mapped to letters, everything but a..z dropped.
    static std::string Normalize(std::string_view text);
};

} // namespace Kestrelmoor::Core::Text
