#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/Worlds/ChunkCoord.hpp"
#include "protocol/INetMessage.hpp"
#include "protocol/Messages/VoxelDelta.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The server's voxels for a chunk whose checksum did not match: a list of voxel changes
// (Mode 0) or the whole chunk in its array order x + 32 z + 1024 y (Mode 1).
// Its body depends on the mode, so it writes and reads itself instead of through its field list.
class ChunkCorrectionMsg final : public INetMessage {
public:
    static constexpr MessageId StaticId = MessageId::ChunkCorrection;
    static constexpr std::string_view TypeName = "ChunkCorrectionMsg";
    static constexpr std::uint8_t DeltaMode = 0;
    static constexpr std::uint8_t FullMode = 1;
    static constexpr int MaxDeltas = 32768;
    static constexpr int FullVoxelCount = 32768;

    Core::Worlds::ChunkCoord Coord;
    std::uint8_t Mode = 0;
    std::vector<VoxelDelta> Deltas;
    std::vector<std::uint16_t> Full;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Coord", self.Coord);
        visit("Mode", self.Mode);
        visit("Deltas", self.Deltas);
        visit("Full", self.Full);
    }

    // Writes the list of the message's mode; an unknown mode or a Full of the wrong size is an
    // invalid-operation error.
    MessageId Id() const override { return StaticId; }
    void Write(NetDataWriter& writer) const override;
    // Rejects an unknown mode, a delta outside the chunk and a material id of 512 or more (past
    // the material table); the list of the other mode is left empty.
    void Read(NetDataReader& reader) override;
    std::string ToString() const override;
    // The checks of Read on a message built in memory: an invalid-data error for an unknown
    // mode, a delta outside the chunk, a material id of 512 or more or a full payload of another
    // size.
    void Validate() const;

    friend bool operator==(const ChunkCorrectionMsg& a, const ChunkCorrectionMsg& b)
    {
        return a.Coord == b.Coord && a.Mode == b.Mode && a.Deltas == b.Deltas && a.Full == b.Full;
    }
};

} // namespace Kestrelmoor::Protocol::Messages
