// Throughput of the transport on loopback: two managers in one process, connected through a relay
// that forwards every datagram unchanged (each manager is a client of its own side of it).
#include <atomic>
#include <chrono>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "net/RelayPair.hpp"

namespace {

using namespace Kestrelmoor::Net;

// Small reliable-ordered messages, spread round-robin over `channels` channel numbers; one
// iteration sends a batch and waits until the receiver has all of it.
void BM_ReliableOrderedSmallMessages(benchmark::State& state)
{
    const auto channels = static_cast<std::uint8_t>(state.range(0));
    constexpr int Batch = 50000;
    TestPeer::RelayPair pair;
    if (!pair.WaitConnected()) {
        state.SkipWithError("no connection through the relay");
        return;
    }
    std::int64_t received = 0;
    pair.OnReceive = [&](NetPacketReader&, std::uint8_t, DeliveryMethod) { ++received; };
    const std::vector<std::uint8_t> message(32, 0x42);
    std::int64_t target = 0;
    for (auto _ : state) {
        target += Batch;
        for (int i = 0; i < Batch; ++i)
            pair.peerA->Send(message, static_cast<std::uint8_t>(i % channels), DeliveryMethod::ReliableOrdered);
        if (!pair.PollUntil([&] { return received >= target; }, std::chrono::seconds(60))) {
            state.SkipWithError("messages did not arrive");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * Batch);
}
BENCHMARK(BM_ReliableOrderedSmallMessages)
    ->Arg(1)
    ->Arg(4)
    ->Arg(8)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(5);

// One 64 KiB reliable-ordered payload, from the send to its reassembly at the receiver.
void BM_Deliver64KiBPayload(benchmark::State& state)
{
    TestPeer::RelayPair pair;
    if (!pair.WaitConnected()) {
        state.SkipWithError("no connection through the relay");
        return;
    }
    std::int64_t received = 0;
    pair.OnReceive = [&](NetPacketReader& reader, std::uint8_t, DeliveryMethod) {
        received += reader.AvailableBytes() == 65536;
    };
    const std::vector<std::uint8_t> payload(65536, 0x17);
    std::int64_t target = 0;
    for (auto _ : state) {
        ++target;
        pair.peerA->Send(payload, 0, DeliveryMethod::ReliableOrdered);
        if (!pair.PollUntil([&] { return received >= target; }, std::chrono::seconds(60))) {
            state.SkipWithError("payload did not arrive");
            return;
        }
    }
    state.SetBytesProcessed(state.iterations() * 65536);
}
BENCHMARK(BM_Deliver64KiBPayload)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(20);

} // namespace
