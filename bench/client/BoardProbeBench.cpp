// The auto-board probe's placement search, done once inside one fixed step: from the spawn of seed
// 4242 it takes the nearest rail station or loop-line stop within 8,192 voxels and computes its
// next arrival (for a station from the serving routes' fleets, as before the first schedule, and
// its boarding spot; for a stop from the line's loop kinematics). Cold: each iteration asks a new
// world, so the networks answer for the first time; warm: their memo tables are filled, as after
// the world around the player has streamed in. Goal: at most 100 ms, a hitch of a few frames far
// below the watchdog's 2 s.
#include <cstdint>
#include <optional>
#include <string>

#include <benchmark/benchmark.h>

#include "client/probes/BoardProbe.hpp"
#include "worldgen/generation/StandardWorld.hpp"

using Kestrelmoor::Client::Probes::BoardProbe;
using Kestrelmoor::WorldGen::Generation::StandardWorld;

namespace {

constexpr std::uint64_t BoardBenchSeed = 4242;

// The search and the arrival of one placement tick; false when there is no candidate.
bool PlacementSearch(const StandardWorld::Parts& parts, const std::optional<std::string>& mode, std::int64_t& arrival)
{
    const std::optional<BoardProbe::Candidate> won =
        BoardProbe::FindCandidate(8, 8, BoardProbe::NetworksFor(mode), std::nullopt, parts.RailNetwork.get(),
                                  parts.BusNetwork.get(), parts.MetroNetwork.get());
    if (!won)
        return false;
    if (won->Station) {
        std::string reason;
        if (!BoardProbe::TryComputeNextArrival(*parts.RailNetwork, {}, *won->Station, 1000000, arrival, reason))
            return true;
        benchmark::DoNotOptimize(BoardProbe::RailBoardingSpot(*parts.RailNetwork, *won->Station));
        return true;
    }
    arrival = BoardProbe::NextLineArrival(*won->Line, won->StopIndex, 1000000,
                                          won->OnBusLine ? Kestrelmoor::Simulation::VehicleProfile::Bus
                                                         : Kestrelmoor::Simulation::VehicleProfile::Subway);
    return true;
}

void BM_BoardPlacementSearch(benchmark::State& state, const char* mode, bool cold)
{
    const std::optional<std::string> word = *mode != '\0' ? std::optional<std::string>(mode) : std::nullopt;
    StandardWorld::Parts parts = StandardWorld::Compose(BoardBenchSeed);
    if (!cold) {
        // Fill the networks' memo tables first: otherwise the first, cold iteration is timed too,
        // and on a slow machine it is the only one.
        std::int64_t arrival = 0;
        PlacementSearch(parts, word, arrival);
    }
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            parts = StandardWorld::Compose(BoardBenchSeed);
            state.ResumeTiming();
        }
        std::int64_t arrival = 0;
        if (!PlacementSearch(parts, word, arrival))
            state.SkipWithError("no candidate near the spawn");
        benchmark::DoNotOptimize(arrival);
    }
}

// The cold rail placement split in its two halves: the station search alone, and the arrival and
// boarding spot of the station found, on a world whose search has just run.
void BM_BoardRailPhaseCold(benchmark::State& state, bool searchOnly)
{
    const std::optional<std::string> word("rail");
    for (auto _ : state) {
        state.PauseTiming();
        StandardWorld::Parts parts = StandardWorld::Compose(BoardBenchSeed);
        if (!searchOnly)
            benchmark::DoNotOptimize(BoardProbe::FindCandidate(8, 8, BoardProbe::NetworksFor(word), std::nullopt,
                                                               parts.RailNetwork.get(), parts.BusNetwork.get(),
                                                               parts.MetroNetwork.get()));
        state.ResumeTiming();
        const std::optional<BoardProbe::Candidate> won =
            BoardProbe::FindCandidate(8, 8, BoardProbe::NetworksFor(word), std::nullopt, parts.RailNetwork.get(),
                                      parts.BusNetwork.get(), parts.MetroNetwork.get());
        if (!won || !won->Station) {
            state.SkipWithError("no station near the spawn");
            break;
        }
        if (searchOnly)
            continue;
        std::int64_t arrival = 0;
        std::string reason;
        benchmark::DoNotOptimize(
            BoardProbe::TryComputeNextArrival(*parts.RailNetwork, {}, *won->Station, 1000000, arrival, reason));
        benchmark::DoNotOptimize(BoardProbe::RailBoardingSpot(*parts.RailNetwork, *won->Station));
    }
}

BENCHMARK_CAPTURE(BM_BoardRailPhaseCold, SearchOnly, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoardRailPhaseCold, ArrivalAfterSearch, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoardPlacementSearch, RailAndMetroCold, "", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoardPlacementSearch, RailAndMetroWarm, "", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoardPlacementSearch, BusCold, "bus", true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoardPlacementSearch, BusWarm, "bus", false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BoardPlacementSearch, RailCold, "rail", true)->Unit(benchmark::kMillisecond);

} // namespace
