/*
 * Writes a bridge's values into one text record, each under its own field name, by chaining calls
 * on a single RecordText.
 */
#include "worldgen/structures/BridgeSpec.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

std::string BridgeSpec::ToString() const
{
    return Core::RecordText("BridgeSpec")
        .Field("VolumeA", VolumeA)
        .Field("VolumeB", VolumeB)
        .Field("BridgeVolume", BridgeVolume)
        .Field("Storey0", Storey0)
        .Field("StoreyCount", StoreyCount)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
