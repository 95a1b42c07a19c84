// libFuzzer target: ChunkBlob::TryDeserialize on arbitrary bytes must never crash, read out of
// bounds or hand out a chunk it did not fully decode.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/Voxels/MaterialRegistry.hpp"
#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/RegionPackfile.hpp"

using namespace Kestrelmoor::Core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> blob(data, size);
    // Expect the chunk the blob names, so the fuzzer gets past the coordinate check.
    Worlds::ChunkCoord expected(0, 0, 0);
    Worlds::RegionPackfile::TryReadCoord(blob, expected);
    Voxels::Chunk32Ptr chunk;
    std::uint64_t checksum = 0;
    if (Worlds::ChunkBlob::TryDeserialize(expected, blob, chunk, checksum, 33)) {
        if (!chunk || chunk->Coord() != expected)
            std::abort();
        bool any = false;
        for (const std::uint16_t id : chunk->Voxels) {
            if (id >= Voxels::MaterialRegistry::SlotCount)
                std::abort();
            any = any || id != 0;
        }
        if (chunk->IsEmpty == any)
            std::abort();
    } else if (chunk) {
        std::abort();
    }
    return 0;
}
