// libFuzzer target: RegionPackfile::ScanEntries on arbitrary file bytes, then every entry through
// the blob decoder, as the generation cache reads a region file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/RegionPackfile.hpp"

using namespace Kestrelmoor::Core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> file(data, size);
    const auto scan = Worlds::RegionPackfile::ScanFrames(file);
    if (scan.End > size)
        std::abort();
    const auto entries = Worlds::RegionPackfile::ScanEntries(file);
    for (const auto& [coord, blob] : entries) {
        Voxels::Chunk32Ptr chunk;
        std::uint64_t checksum = 0;
        if (Worlds::ChunkBlob::TryDeserialize(coord, blob, chunk, checksum, 33) && chunk->Coord() != coord)
            std::abort();
    }
    return 0;
}
