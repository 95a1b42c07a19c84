/*
 * Renders a grid point as record text, X before Z, for printing.
 */
#include "worldgen/structures/GridPoint.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string GridPoint::ToString() const
{
    return Core::RecordText("GridPoint").Field("X", X).Field("Z", Z).Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
