/*
 * Renders a hall cutout as record text: the stored fields first, then the two heights derived from
 * DeckTop, where a deck at 10 gives PlatY 11 and CeilingY 28.
 */
#include "worldgen/structures/RailCutout.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string RailCutout::ToString() const
{
    return Core::RecordText("RailCutout")
        .Field("AlongX", AlongX)
        .Field("Cross", Cross)
        .Field("Anchor", Anchor)
        .Field("DeckTop", DeckTop)
        .Field("FlankStorey", FlankStorey)
        .Field("PlatY", PlatY())
        .Field("CeilingY", CeilingY())
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
