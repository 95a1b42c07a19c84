#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// The station hall a rail line carves through a host building: the line's direction and position
// across it, the hall's anchor along it and the deck the platforms stand on. Built once and shared
// as std::shared_ptr<const RailCutout>.
struct RailCutout {
    bool AlongX = false;
    std::int64_t Cross = 0;
    std::int64_t Anchor = 0;
    std::int32_t DeckTop = 0;
    std::int32_t FlankStorey = 0;

    // The platform surface, one above the deck top.
    std::int32_t PlatY() const { return AboveDeck(1); }
    // The hall's ceiling over the deck.
    std::int32_t CeilingY() const { return AboveDeck(18); }

    std::string ToString() const;

    friend bool operator==(const RailCutout&, const RailCutout&) = default;

private:
    // Wraps at 32 bits instead of overflowing for a deck at the top of the range.
    std::int32_t AboveDeck(std::int32_t dy) const
    {
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(DeckTop) + static_cast<std::uint32_t>(dy));
    }
};

} // namespace Kestrelmoor::WorldGen::Structures
