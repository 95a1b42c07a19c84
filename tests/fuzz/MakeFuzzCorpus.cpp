// Writes the seed inputs of the fuzz targets: a few chunk blobs, region pack files and message
// payloads made by the real encoders, so the fuzzers start past the magic numbers, checksums and
// message ids, one datagram of each transport kind a server sends, and record sequences of the
// reassembly target (op, channel, sequence offset, then the op's fields), and WAV files from the
// WAV maker the tool saves sounds with (in "wav_file_fuzz" beside the blob directory).
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <vector>

#include "core/Worlds/ChunkBlob.hpp"
#include "core/Worlds/RegionPackfile.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "fixtures/WavBytes.hpp"
#include "net/NetConnectAcceptPacket.hpp"
#include "net/NetConnectRequestPacket.hpp"
#include "platform/IPEndPoint.hpp"
#include "protocol/MessageRegistry.hpp"
#include "protocol/MessageSerializer.hpp"
#include "protocol/Messages/ChunkCorrectionMsg.hpp"
#include "protocol/Messages/HelloMsg.hpp"
#include "protocol/Messages/NpcDetailsMsg.hpp"
#include "protocol/Messages/NpcMotionMsg.hpp"
#include "protocol/Messages/QuestStateMsg.hpp"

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

std::vector<std::uint8_t> PayloadOf(const Protocol::INetMessage& message)
{
    Protocol::NetDataWriter writer;
    Protocol::MessageSerializer::Pack(message, writer);
    return {writer.Data().begin(), writer.Data().end()};
}

// An empty message of every type, and a few with lists, paths and text filled in.
void WriteMessages(const std::filesystem::path& dir)
{
    using namespace Protocol::Messages;
    for (int id = 0; id < 256; ++id)
        if (const auto message = Protocol::MessageRegistry::Create(static_cast<std::uint8_t>(id)))
            Write(dir / ("empty-" + std::to_string(id)), PayloadOf(*message));

    HelloMsg hello;
    hello.ProtocolVersion = HelloMsg::CurrentProtocolVersion;
    hello.Name = "Ad\xC3\xA9le";
    hello.ClientUuid.Bytes[3] = 0x5A;
    Write(dir / "hello", PayloadOf(hello));

    ChunkCorrectionMsg correction;
    correction.Coord = {1, -2, 3};
    correction.Deltas = {{31, 0, 31, 3}, {0, 5, 1, 64}};
    Write(dir / "correction", PayloadOf(correction));

    NpcMotionMsg motion;
    motion.Tick = 1000;
    NpcMotionEntry& walker = motion.Npcs.emplace_back();
    walker.NpcId = 12;
    walker.Moving = 1;
    walker.X = 256 * 10;
    walker.Flags = 2;
    walker.Points = {{256, 0, 0, 24}, {0, 0, -512, 48}};
    motion.Npcs.emplace_back().NpcId = 13;
    Write(dir / "npc-motion", PayloadOf(motion));

    QuestStateMsg quest;
    quest.QuestId = 4;
    quest.Title = "Errand";
    quest.Objectives = {{"find", true, false}, {"return", false, true}};
    quest.Marks = {{12, QuestMarkKind::Collect, 5, -5}};
    Write(dir / "quest-state", PayloadOf(quest));

    NpcDetailsMsg details;
    details.Name = "Bo";
    details.Greeting = "hey";
    details.Facts = {"one", "two"};
    details.Lately = {"three"};
    Write(dir / "npc-details", PayloadOf(details));
}

// A decaying tone as the synthesizers make them, saved in the shapes the reader takes: mono and
// stereo, 8 and 16 bits, with chunks around and an odd-sized one.
void WriteWavs(const std::filesystem::path& dir)
{
    using TestFixtures::WavBytes;
    std::filesystem::create_directories(dir);
    std::vector<std::int16_t> tone(300);
    for (std::size_t i = 0; i < tone.size(); ++i)
        tone[i] = static_cast<std::int16_t>((static_cast<int>(i * 37 % 200) - 100) * static_cast<int>(300 - i));
    std::vector<std::uint8_t> bytes8(tone.size());
    for (std::size_t i = 0; i < tone.size(); ++i)
        bytes8[i] = static_cast<std::uint8_t>((tone[i] >> 8) + 128);
    Write(dir / "mono16", WavBytes::Mono16(tone, 22050));
    Write(dir / "stereo16", WavBytes().Format(1, 2, 44100, 16).Data16(tone).Bytes());
    Write(dir / "mono8", WavBytes().Format(1, 1, 8000, 8).Chunk("data", bytes8).Bytes());
    Write(dir / "chunks", WavBytes()
                              .Chunk("LIST", std::vector<std::uint8_t>{'I', 'N', 'F', 'O', 'x'})
                              .Format(1, 2, 11025, 8, 18)
                              .Chunk("data", std::span(bytes8).first(101))
                              .Chunk("fact", std::vector<std::uint8_t>{1, 0, 0, 0})
                              .Bytes());
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: make-fuzz-corpus BLOB_DIR REGION_DIR MESSAGE_DIR DATAGRAM_DIR REASSEMBLY_DIR\n");
        return 2;
    }
    const std::filesystem::path blobs = argv[1];
    const std::filesystem::path regions = argv[2];
    std::filesystem::create_directories(blobs);
    std::filesystem::create_directories(regions);
    std::filesystem::create_directories(argv[3]);
    WriteMessages(argv[3]);
    WriteWavs(blobs.parent_path() / "wav_file_fuzz");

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

    const std::filesystem::path datagrams = argv[4];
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
    Write(datagrams / "request",
          Net::NetConnectRequestPacket::Make(std::vector<std::uint8_t>{0, 0},
                                             Platform::IPEndPoint::V4(127, 0, 0, 1, 9).NativeAddress(), 1, 0)
              ->RawData);

    const std::filesystem::path records = argv[5];
    std::filesystem::create_directories(records);
    // Fragments 1, 0 and 2 of a three-part group on the reliable-unordered channel.
    Write(records / "three-fragments",
          {0, 0, 1, 3, 3, 1, 4, 1, 2, 3, 4, 0, 0, 0, 3, 3, 0, 2, 5, 6, 0, 0, 2, 3, 3, 2, 1, 7});
    // A reliable-ordered payload, then its acknowledgement and a stale one.
    Write(records / "payload-and-acks", {3, 2, 0, 3, 9, 9,  9, 1,    2,    0,    1,    1,    0,    0,    0,    0, 0,
                                         0, 0, 0, 1, 2, 70, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0});
    // A reliable-merged datagram with two entries, then a sequenced payload.
    Write(records / "merged-and-sequenced", {2, 2, 0, 8, 2, 0, 1, 2, 1, 0, 3, 0, 3, 1, 5, 2, 4, 4});
    return 0;
}
