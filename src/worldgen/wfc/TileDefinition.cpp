/*
 * Looks up the label on one side of a tile, by direction or by number; for four-sided tiles the
 * numbered lookup ends in the directional one.
 */
#include "worldgen/wfc/TileDefinition.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

std::uint16_t TileDefinition::Port(Direction d) const
{
    switch (d) {
    case Direction::North: return North;
    case Direction::East: return East;
    case Direction::South: return South;
    default: return West;
    }
}

std::uint16_t TileDefinition::Port(int sideLabel) const
{
    if (Ports) {
        // The list sets the range: six ports accept 0 to 5, and an empty list rejects every label.
        if (sideLabel < 0 || static_cast<std::size_t>(sideLabel) >= Ports->size())
            throw Core::IndexError(
                fmt::format("Side label {} is outside the tile's {} ports.", sideLabel, Ports->size()));
        return (*Ports)[static_cast<std::size_t>(sideLabel)];
    }
    // Needed because the directional lookup would quietly answer 4 with West.
    if (sideLabel < 0 || sideLabel > 3)
        throw Core::ArgumentOutOfRangeError("A 4-port (N/E/S/W) tile has side labels 0-3.", "sideLabel");
    return Port(static_cast<Direction>(sideLabel));
}

} // namespace Kestrelmoor::WorldGen::Wfc
