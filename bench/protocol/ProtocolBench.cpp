// Encoding and decoding the two busiest server messages: a snapshot of 28 actors and the motion
// of 16 walking NPCs with their paths.
#include <benchmark/benchmark.h>

#include <memory>

#include "protocol/MessageSerializer.hpp"
#include "protocol/Messages/ActorSnapshotMsg.hpp"
#include "protocol/Messages/NpcMotionMsg.hpp"

using namespace Kestrelmoor::Protocol;
using namespace Kestrelmoor::Protocol::Messages;

namespace {

ActorSnapshotMsg MakeSnapshot()
{
    ActorSnapshotMsg m;
    m.Tick = 123456;
    // Ten of the 28 actors (i = 0, 3, ... 27) carry 0x81 and the other 18 carry 0x02; i * 200
    // peaks at 5400, well within 16 bits.
    for (int i = 0; i < 28; ++i)
        m.Actors.push_back({1000 + i, i * 2561, 64 * 256, -i * 977, static_cast<std::uint16_t>(i * 200),
                            static_cast<std::uint8_t>(i % 3 == 0 ? 0x81 : 0x02), 1});
    return m;
}

// 16 walking NPCs with 32 path steps each.
NpcMotionMsg MakeMotion()
{
    NpcMotionMsg m;
    m.Tick = 654321;
    for (int i = 0; i < 16; ++i) {
        // The reference points into the vector and holds only until the next emplace_back, so each
        // entry is filled completely before another is added.
        NpcMotionEntry& e = m.Npcs.emplace_back();
        e.NpcId = 5000 + i;
        e.Moving = 1;
        e.Anim = 1;
        e.X = i * 4096;
        e.Y = 65 * 256;
        e.Z = -i * 2048;
        e.StartTick = 654000 + i;
        e.Flags = 3;
        // Even steps move 256 along the first axis and odd steps -256 along the third, a staircase
        // adding up to 4096 and -4096 over the 32 steps.
        for (int k = 0; k < 32; ++k)
            e.Points.push_back({(k % 2 == 0) ? 256 : 0, 0, (k % 2 == 0) ? 0 : -256, 24});
    }
    return m;
}

void Encode(benchmark::State& state, const INetMessage& message)
{
    NetDataWriter writer;
    for (auto _ : state) {
        // Without the reset each pass would append to the one before, and Length() after the loop
        // would no longer be the size of one message.
        writer.Reset();
        MessageSerializer::Pack(message, writer);
        benchmark::DoNotOptimize(writer.Data().data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * writer.Length());
    state.counters["bytes"] = writer.Length();
}

void Decode(benchmark::State& state, const INetMessage& message)
{
    NetDataWriter writer;
    // Packed once, ahead of the loop, so the timing covers unpacking alone.
    MessageSerializer::Pack(message, writer);
    std::unique_ptr<INetMessage> read;
    for (auto _ : state) {
        // Reading moves through the bytes, so each pass needs a new reader to start again at the
        // front of the same packed message.
        NetDataReader reader(writer.Data());
        if (!MessageSerializer::TryUnpack(reader, read))
            state.SkipWithError("did not unpack");
        benchmark::DoNotOptimize(read.get());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * writer.Length());
}

void BM_EncodeActorSnapshot28(benchmark::State& state)
{
    // The temporary message lives until Encode returns, so the reference stays valid through the
    // loop and building it is not timed.
    Encode(state, MakeSnapshot());
}
void BM_DecodeActorSnapshot28(benchmark::State& state)
{
    Decode(state, MakeSnapshot());
}
void BM_EncodeNpcMotion16(benchmark::State& state)
{
    Encode(state, MakeMotion());
}
void BM_DecodeNpcMotion16(benchmark::State& state)
{
    Decode(state, MakeMotion());
}

} // namespace

BENCHMARK(BM_EncodeActorSnapshot28);
BENCHMARK(BM_DecodeActorSnapshot28);
BENCHMARK(BM_EncodeNpcMotion16);
BENCHMARK(BM_DecodeNpcMotion16);
