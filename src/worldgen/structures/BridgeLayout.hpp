#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// A sky bridge: the two volumes it joins, the volume that forms it and its storeys.
struct BridgeLayout {
    std::uint8_t VolumeA = 0;
    std::uint8_t VolumeB = 0;
    std::uint8_t BridgeVolume = 0;
    std::uint8_t Storey0 = 0;
    std::uint8_t StoreyCount = 0;

    std::string ToString() const;

    friend bool operator==(const BridgeLayout&, const BridgeLayout&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
