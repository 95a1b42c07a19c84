#pragma once

#include <cstdint>
#include <limits>

namespace Kestrelmoor::WorldGen::Seams {

// How high a building or tree may rise over a rectangle of columns, asked by the structures stage
// of every network that runs lines over or under the city (rail decks, metro kiosks).
class IStructureClearance {
public:
    // Nothing constrains the rectangle.
    static constexpr std::int32_t Unconstrained = std::numeric_limits<std::int32_t>::max();
    // Nothing may stand there at all.
    static constexpr std::int32_t Forbidden = std::numeric_limits<std::int32_t>::min();

    virtual ~IStructureClearance() = default;

    // The highest Y a top may reach over the inclusive voxel rectangle minX..maxX x minZ..maxZ.
    // Pure, and callable from any thread.
    virtual std::int32_t MaxStructureTop(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                         std::int64_t maxZ) const = 0;
};

} // namespace Kestrelmoor::WorldGen::Seams
