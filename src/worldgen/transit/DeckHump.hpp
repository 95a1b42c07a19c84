#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Transit {

// A local rise of a route's deck where it crosses another route: the deck reaches Top at Along on
// leg Leg and falls off gently on both sides.
struct DeckHump {
    std::int32_t Leg = 0;
    std::int64_t Along = 0;
    std::int32_t Top = 0;

    std::string ToString() const;

    friend bool operator==(const DeckHump&, const DeckHump&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
