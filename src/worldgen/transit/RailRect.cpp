/*
 * Formats a rectangle's four inclusive bounds as text, minimum corner before maximum corner.
 */
#include "worldgen/transit/RailRect.hpp"

#include <fmt/format.h>

namespace Kestrelmoor::WorldGen::Transit {

std::string RailRect::ToString() const
{
    return fmt::format("({}, {}, {}, {})", MinX, MinZ, MaxX, MaxZ);
}

} // namespace Kestrelmoor::WorldGen::Transit
