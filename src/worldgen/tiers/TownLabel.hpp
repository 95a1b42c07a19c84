#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Tiers {

// A town as the town directory lists it: its centre in voxels, its name and whether it is big.
struct TownLabel {
    std::int64_t X = 0;
    std::int64_t Z = 0;
    std::string Name;
    bool Big = false;

    std::string ToString() const;

    friend bool operator==(const TownLabel&, const TownLabel&) = default;
};

} // namespace Kestrelmoor::WorldGen::Tiers
