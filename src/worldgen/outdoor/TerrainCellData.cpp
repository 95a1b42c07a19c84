/*
 * Turns a terrain cell into text, giving the kind by name and widening the one-byte river mask to
 * int.
 */
#include "worldgen/outdoor/TerrainCellData.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string TerrainCellData::ToString() const
{
    // Outdoor:: is needed because the member ToString hides the free function that names the kind.
    return Core::RecordText("TerrainCellData")
        .Field("Kind", Outdoor::ToString(Kind))
        .Field("Rivers", int{Rivers})
        .Field("Height", Height)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
