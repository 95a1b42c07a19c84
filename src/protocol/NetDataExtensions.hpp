#pragma once

#include "core/Worlds/ChunkCoord.hpp"
#include "protocol/NetDataReader.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Protocol {

// A chunk coordinate on the wire: X, Y, Z as signed 32-bit little-endian, 12 bytes.
inline void PutChunkCoord(NetDataWriter& writer, const Core::Worlds::ChunkCoord& coord)
{
    writer.Put(coord.X);
    writer.Put(coord.Y);
    writer.Put(coord.Z);
}

inline Core::Worlds::ChunkCoord GetChunkCoord(NetDataReader& reader)
{
    const std::int32_t x = reader.GetInt();
    const std::int32_t y = reader.GetInt();
    const std::int32_t z = reader.GetInt();
    return {x, y, z};
}

} // namespace Kestrelmoor::Protocol
