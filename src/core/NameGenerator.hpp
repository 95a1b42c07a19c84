#pragma once

#include <string>
#include <string_view>

#include "core/Determinism/DeterministicRng.hpp"

namespace Kestrelmoor::Core {

// Makes a person's name, a given name and a surname ("Kamora Stonefield"), from syllable tables.
// The same generator state always gives the same name.
class NameGenerator {
public:
    // Draws five or six times from the generator.
    static std::string Generate(Determinism::DeterministicRng& rng);
    // The first character upper-cased (ASCII only), the rest unchanged; the text must not be empty.
    static std::string Capitalize(std::string_view text);
};

} // namespace Kestrelmoor::Core
