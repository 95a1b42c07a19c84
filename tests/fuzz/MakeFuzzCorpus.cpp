// Writes the seed inputs of the fuzz targets: a few chunk blobs and region pack files made by the
// real encoder, so the fuzzers start past the magic numbers and checksums, and one datagram of
// each transport kind a server sends.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/RegionPackfile.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "net/NetConnectAcceptPacket.hpp"
#include "net/NetConnectRequestPacket.hpp"
#include "platform/IPEndPoint.hpp"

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
    if (argc != 4) {
        std::fprintf(stderr, "usage: make-fuzz-corpus BLOB_DIR REGION_DIR DATAGRAM_DIR\n");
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

    const std::filesystem::path datagrams = argv[3];
    std::filesystem::create_directories(datagrams);
    Write(datagrams / "unreliable", {0, 1, 2, 3});
    Write(datagrams / "merged", {13, 3, 0, 0, 7, 8, 4, 0, 1, 0, 0, 2, 0, 0});
    Write(datagrams / "channeled", {1, 0, 0, 2, 42});
    Write(datagrams / "fragment", {0x81, 1, 0, 2, 1, 0, 0, 0, 2, 0, 9});
    Write(datagrams / "reliable-merged", {2, 0, 0, 2, 1, 0, 5});
    Write(datagrams / "ack", {3, 0, 0, 2, 1, 0, 0, 0, 0, 0, 0, 0, 0});
    Write(datagrams / "ping", {4, 2, 0});
    Write(datagrams / "pong", {5, 2, 0, 1, 2, 3, 4, 5, 6, 7, 8});
    Write(datagrams / "disconnect", {8, 1, 2, 3, 4, 5, 6, 7, 8, 9});
    Write(datagrams / "shutdown-ok", {14});
    Write(datagrams / "peer-not-found", {15});
    Write(datagrams / "address-changed", Net::NetConnectAcceptPacket::MakeNetworkChanged(1, 0, 1)->RawData);
    Write(datagrams / "mtu-check", std::vector<std::uint8_t>(1024, 10));
    Write(datagrams / "accept", {7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0});
    Write(datagrams / "request", Net::NetConnectRequestPacket::Make(std::vector<std::uint8_t>{0, 0},
                                                                    Platform::IPEndPoint::V4(127, 0, 0, 1, 9).NativeAddress(),
                                                                    1, 0)->RawData);
    return 0;
}
