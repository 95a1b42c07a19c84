/*
 * Turns a city record into text for reading, with centre and seed written even when Exists is
 * false, so check that field first.
 */
#include "worldgen/outdoor/CityInfo.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string CityInfo::ToString() const
{
    return Core::RecordText("CityInfo")
        .Field("BlockX", BlockX)
        .Field("BlockZ", BlockZ)
        .Field("Exists", Exists)
        .Field("CenterX", CenterX)
        .Field("CenterZ", CenterZ)
        .Field("Seed", Seed)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
