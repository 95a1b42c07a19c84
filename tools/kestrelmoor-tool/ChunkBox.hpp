#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Tool {

// An inclusive box of chunk coordinates, "X0,Y0,Z0,X1,Y1,Z1" with each minimum at most its maximum.
struct ChunkBox {
    Core::Worlds::ChunkCoord Min;
    Core::Worlds::ChunkCoord Max;

    // Nothing for malformed text, a reversed axis or more than maxChunks chunks.
    static std::optional<ChunkBox> Parse(const std::string& text, std::int64_t maxChunks);
    std::int64_t Count() const;
    // Every chunk of the box in ChunkCoord order (X, then Y, then Z).
    std::vector<Core::Worlds::ChunkCoord> Chunks() const;
};

} // namespace Kestrelmoor::Tool
