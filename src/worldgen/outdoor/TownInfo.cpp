/*
 * Builds a one-record text form of a town, naming each field beside its value.
 */
#include "worldgen/outdoor/TownInfo.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string TownInfo::ToString() const
{
    return Core::RecordText("TownInfo").Field("Exists", Exists).Field("CellX", CellX).Field("CellZ", CellZ).Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
