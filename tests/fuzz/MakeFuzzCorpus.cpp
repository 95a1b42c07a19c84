// Writes the seed inputs of the fuzz targets: a few chunk blobs and region pack files made by the
// real encoder, so the fuzzers start past the magic numbers and checksums.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/RegionPackfile.hpp"
#include "fixtures/TerrainChunk.hpp"

using namespace Kestrelmoor;
using namespace Kestrelmoor::Core::Worlds;

namespace {

void Write(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> BlobOf(const Core::Voxels::Chunk32& chunk)
{
    return ChunkBlob::Serialize(chunk, chunk.ComputeChecksum(), 33);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make-fuzz-corpus BLOB_DIR REGION_DIR\n");
        return 2;
    }
    const std::filesystem::path blobs = argv[1];
    const std::filesystem::path regions = argv[2];
    std::filesystem::create_directories(blobs);
    std::filesystem::create_directories(regions);

    Core::Voxels::Chunk32 air(ChunkCoord(0, 3, 0));
    Core::Voxels::Chunk32 one(ChunkCoord(-1, 0, 2));
    one.Set(1, 2, 3, 7);
    const auto terrain = TestFixtures::MakeTerrainChunk(1, {0, 1, 0});
    Write(blobs / "air", BlobOf(air));
    Write(blobs / "one", BlobOf(one));
    Write(blobs / "terrain", BlobOf(*terrain));

    const auto header = RegionPackfile::Header({0, 0, 0}, 2, 33);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    Write(regions / "empty", file);
    for (const auto& blob : {BlobOf(air), BlobOf(one), BlobOf(air)}) {
        const auto frame = RegionPackfile::FrameEntry(blob);
        file.insert(file.end(), frame.begin(), frame.end());
    }
    Write(regions / "small", file);
    const auto frame = RegionPackfile::FrameEntry(BlobOf(*terrain));
    file.insert(file.end(), frame.begin(), frame.end());
    Write(regions / "terrain", file);
    return 0;
}
