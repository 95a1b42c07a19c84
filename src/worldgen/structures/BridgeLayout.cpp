/*
 * Turns a bridge layout into text by passing its type name and five fields, in declaration order,
 * to the shared record formatter.
 */
#include "worldgen/structures/BridgeLayout.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string BridgeLayout::ToString() const
{
    return Core::RecordText("BridgeLayout")
        .Field("VolumeA", VolumeA)
        .Field("VolumeB", VolumeB)
        .Field("BridgeVolume", BridgeVolume)
        .Field("Storey0", Storey0)
        .Field("StoreyCount", StoreyCount)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
