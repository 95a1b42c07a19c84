#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "worldgen/structures/BuildingPlacement.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The escalator flights linking the storeys of a mega mall with an atrium, alternating between
// two lanes across the atrium so each flight lands beside the start of the next. Pure.
class MallEscalators {
public:
    // Writes one voxel: footprint-local x and z, world y; material 0 is air.
    using Sink = std::function<void(std::int32_t x, std::int32_t y, std::int32_t z, std::uint16_t material)>;

    struct Run {
        std::int32_t X0 = 0;
        std::int32_t ZLo = 0;
        std::int32_t BaseY = 0;
        std::int32_t Rise = 0;
        // The run on the southern lane: side rail on row ZLo, landings on row ZLo + 13.
        bool SouthEdge = false;

        friend bool operator==(const Run&, const Run&) = default;
    };

    static std::vector<Run> Plan(const BuildingPlacement& placement);
    static void Stamp(const Sink& sink, const Run& run);
    // Air over x0 .. x1 of row z at heights y + 1 .. y + 7.
    static void CarveLanding(const Sink& sink, std::int32_t x0, std::int32_t x1, std::int32_t z, std::int32_t y);
};

} // namespace Kestrelmoor::WorldGen::Structures
