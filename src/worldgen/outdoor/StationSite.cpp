/*
 * Turns a station site into text by passing its six fields, in declaration order, to a
 * Core::RecordText builder.
 */
#include "worldgen/outdoor/StationSite.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string StationSite::ToString() const
{
    return Core::RecordText("StationSite")
        .Field("Id", Id)
        .Field("BlockX", BlockX)
        .Field("BlockZ", BlockZ)
        .Field("Dir", Dir)
        .Field("ZoneX", ZoneX)
        .Field("ZoneZ", ZoneZ)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
