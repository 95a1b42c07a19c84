/*
 * Recomputes a chunk's emptiness flag from its voxels and hashes them so that machines of either
 * byte order get the same checksum.
 */
#include "core/Voxels/Chunk32.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <span>

#include "core/Determinism/Checksum.hpp"

namespace Kestrelmoor::Core::Voxels {

void Chunk32::Reindex()
{
    // Stops at the first non-zero id; an all-zero chunk is read to the end.
    IsEmpty = std::all_of(Voxels.begin(), Voxels.end(), [](std::uint16_t id) { return id == 0; });
}

std::uint64_t Chunk32::ComputeChecksum() const
{
    // Here memory already has the required byte order, so the voxels are hashed in place without a
    // copy.
    if constexpr (std::endian::native == std::endian::little) {
        const auto bytes = std::as_bytes(std::span(Voxels));
        return Determinism::Checksum::Hash(bytes, 0);
    } else {
        std::array<std::uint8_t, ByteCount> bytes{};
        for (std::size_t i = 0; i < Voxels.size(); ++i) {
            // Low byte first: id 0x1234 is stored as 34 12.
            bytes[2 * i] = static_cast<std::uint8_t>(Voxels[i] & 0xFF);
            bytes[2 * i + 1] = static_cast<std::uint8_t>(Voxels[i] >> 8);
        }
        return Determinism::Checksum::Hash(std::span<const std::uint8_t>(bytes), 0);
    }
}

} // namespace Kestrelmoor::Core::Voxels
