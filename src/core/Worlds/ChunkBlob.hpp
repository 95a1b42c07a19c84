#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "core/Voxels/Chunk32.hpp"
#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Core::Worlds {

// The compressed, self-describing byte form of one chunk: a 36-byte little-endian header
// ("KMC1", format 1, generator version, chunk X/Y/Z, checksum, payload length N) followed by N
// bytes of raw deflate holding the 65,536 voxel bytes in voxel index order.
class ChunkBlob {
public:
    static constexpr std::size_t HeaderSize = 36;
    static constexpr std::uint32_t FormatVersion = 1;

    // Why a blob was rejected; Ok when it decoded.
    enum class Status : std::uint8_t {
        Ok,
        TooShort,
        BadMagic,
        BadFormat,
        WrongGeneratorVersion,
        WrongCoordinate,
        BadLength,
        BadDeflate,
        ShortPayload,
        TrailingData,
        MaterialOutOfRange,
    };

    // Compresses the chunk at deflate's fastest level. The caller passes the chunk's own
    // ComputeChecksum and the generator version the chunk was made by.
    static std::vector<std::uint8_t> Serialize(const Voxels::Chunk32& chunk, std::uint64_t checksum,
                                               std::int32_t generatorVersion);

    // Validates and decodes a blob made for `expected` by `expectedGeneratorVersion`. On failure
    // `chunk` is null; `checksum` holds the stored checksum once the header named the expected
    // chunk, 0 before that. The stored checksum is not compared with the voxels: that is the
    // caller's check. A voxel id outside the material table fails the blob.
    static bool TryDeserialize(const ChunkCoord& expected, std::span<const std::uint8_t> blob,
                               Voxels::Chunk32Ptr& chunk, std::uint64_t& checksum,
                               std::int32_t expectedGeneratorVersion);

    // TryDeserialize, telling why a blob failed.
    static Status Decode(const ChunkCoord& expected, std::span<const std::uint8_t> blob, Voxels::Chunk32Ptr& chunk,
                         std::uint64_t& checksum, std::int32_t expectedGeneratorVersion);

    static std::string_view Describe(Status status);
};

} // namespace Kestrelmoor::Core::Worlds
