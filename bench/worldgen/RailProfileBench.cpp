// Deck profiles of seed 77's routes round the spawn city, on one thread: the survey (samples,
// ground and tunnels) apart from the rest of the build (level cone, groups, solver and end
// correction over the route's stored stops, levels and meetings), base and full, by route kind:
// the shortest city edge (9.5 km), a town branch and a 250 km cross-country line. Then a cold
// ProfileFor on a fresh network that pulls a chain of earlier partners, and the organic-overlay
// cache after profiling every route of the 6 x 6 blocks.
#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/DeckProfileBuild.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

using namespace Kestrelmoor::WorldGen;

namespace {

constexpr std::uint64_t ProfileBenchSeed = 77;
constexpr std::int64_t ProfileBenchMin = -24576;
constexpr std::int64_t ProfileBenchMax = 24575;

const Generation::StandardWorld::Parts& ProfileBenchWorld()
{
    static const auto parts = Generation::StandardWorld::Compose(ProfileBenchSeed);
    return parts;
}

Transit::RouteGeomPtr ProfileBenchRoute(const Transit::RailNetworkGen& net, std::int32_t kind)
{
    switch (kind) {
    case 0: return net.EdgeGeomFor(1, 0, false);
    case 1: return net.TownBranchGeomFor(-4, -6);
    default: return net.CrossCountryGeomFor(0, 0, true);
    }
}

// The stored inputs of one route's build; the survey or the rest timed per iteration.
void RunProfileStages(benchmark::State& state, bool full, bool survey)
{
    const auto& net = *ProfileBenchWorld().RailNetwork;
    const Transit::RouteGeomPtr geom = ProfileBenchRoute(net, static_cast<std::int32_t>(state.range(0)));
    (void)net.ProfileFor(*geom);
    const auto stops = net.StopsFor(*geom);
    const auto arc = net.ArcFor(*geom);
    const std::int32_t hubF = net.HalfLevelFor(geom->F), hubS = net.HalfLevelFor(geom->S);
    std::vector<std::int32_t> levels;
    for (const auto& s : *stops) {
        const auto [x, z] = Transit::RailNetworkGen::StopPoint(geom->Leg(s.Leg), s.Along);
        levels.push_back(net.StopLevelFor(x, z, geom->Leg(s.Leg).AlongX));
    }
    Transit::DeckProfileWork first(*geom, *stops, arc, net.GroundForProfiles());
    first.LaySamples();
    const auto meetings = full ? net.MeetingsOf(*geom, first.AnchorF, first.AnchorS, hubF, hubS)
                               : Transit::RailNetworkGen::ProfileMeetings{};
    for (auto _ : state) {
        if (!survey)
            state.PauseTiming();
        Transit::DeckProfileWork w(*geom, *stops, arc, net.GroundForProfiles());
        w.LaySamples();
        w.SurveyGround();
        w.DigTunnels();
        if (survey)
            state.PauseTiming();
        else
            state.ResumeTiming();
        w.FixInputs(hubF, hubS, levels);
        benchmark::DoNotOptimize(w.Run(meetings.Crossings, meetings.Parallels, {}));
        if (survey)
            state.ResumeTiming();
    }
    state.counters["samples"] = static_cast<double>(first.Samples.size());
    state.counters["columns"] = static_cast<double>(first.Samples.size() * 15);
    state.counters["crossings"] = static_cast<double>(meetings.Crossings.size());
}

void BM_RailProfileSurveyBase(benchmark::State& state)
{
    RunProfileStages(state, false, true);
}
BENCHMARK(BM_RailProfileSurveyBase)->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_RailProfileRestBase(benchmark::State& state)
{
    RunProfileStages(state, false, false);
}
BENCHMARK(BM_RailProfileRestBase)->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_RailProfileSurveyFull(benchmark::State& state)
{
    RunProfileStages(state, true, true);
}
BENCHMARK(BM_RailProfileSurveyFull)->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_RailProfileRestFull(benchmark::State& state)
{
    RunProfileStages(state, true, false);
}
BENCHMARK(BM_RailProfileRestFull)->ArgName("kind")->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The whole BuildProfile of the city edge with its stops, levels and meetings stored.
void BM_RailBuildProfileFullCityEdge(benchmark::State& state)
{
    const auto& net = *ProfileBenchWorld().RailNetwork;
    const Transit::RouteGeomPtr geom = ProfileBenchRoute(net, 0);
    (void)net.ProfileFor(*geom);
    for (auto _ : state)
        benchmark::DoNotOptimize(net.BuildProfile(*geom, true));
}
BENCHMARK(BM_RailBuildProfileFullCityEdge)->Unit(benchmark::kMillisecond);

// The base profile of the city edge on a world made afresh each round: its stops, arc and
// levels are asked first (untimed), so the round times the survey of columns no one sampled
// before, and the rest of the build.
void BM_RailBuildProfileBaseColdWorld(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto outdoor = std::make_shared<const Outdoor::OutdoorWorld>(ProfileBenchSeed);
        const auto& net = outdoor->RailGeometry();
        const Transit::RouteGeomPtr geom = ProfileBenchRoute(net, 0);
        (void)net.ArcFor(*geom);
        (void)net.HalfLevelFor(geom->F);
        (void)net.HalfLevelFor(geom->S);
        for (const auto& s : *net.StopsFor(*geom)) {
            const auto [x, z] = Transit::RailNetworkGen::StopPoint(geom->Leg(s.Leg), s.Along);
            (void)net.StopLevelFor(x, z, geom->Leg(s.Leg).AlongX);
        }
        state.ResumeTiming();
        benchmark::DoNotOptimize(net.BaseProfileFor(*geom));
        state.PauseTiming();
        outdoor.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RailBuildProfileBaseColdWorld)->Unit(benchmark::kMillisecond)->Iterations(10);

// How many earlier partners deep the route's chain runs.
std::int32_t ProfileBenchDepth(const Transit::RailNetworkGen& net, const Transit::RouteGeom& g,
                               std::map<Transit::RouteOrder, std::int32_t>& memo)
{
    if (const auto it = memo.find(g.Order); it != memo.end())
        return it->second;
    std::int32_t depth = 0;
    for (const auto& p : *net.EarlierCrossingPartners(g))
        depth = std::max(depth, 1 + ProfileBenchDepth(net, *p, memo));
    memo[g.Order] = depth;
    return depth;
}

// A fresh network over the warm world each round: the route of the window with the deepest chain
// of earlier partners pulls them, their stops and levels, and the base profiles of the later
// routes they cross.
void BM_RailProfileForColdChain(benchmark::State& state)
{
    const auto& parts = ProfileBenchWorld();
    const auto routes =
        parts.RailNetwork->RoutesIntersecting(ProfileBenchMin, ProfileBenchMin, ProfileBenchMax, ProfileBenchMax);
    std::map<Transit::RouteOrder, std::int32_t> depths;
    std::size_t top = 0;
    for (std::size_t k = 0; k < routes.size(); ++k)
        if (ProfileBenchDepth(*parts.RailNetwork, *routes[k], depths) >
            ProfileBenchDepth(*parts.RailNetwork, *routes[top], depths))
            top = k;
    for (const auto& g : routes)
        (void)parts.RailNetwork->ProfileFor(*g);
    for (auto _ : state) {
        state.PauseTiming();
        auto net = std::make_unique<Transit::RailNetworkGen>(parts.Outdoor);
        const auto again = net->RoutesIntersecting(ProfileBenchMin, ProfileBenchMin, ProfileBenchMax, ProfileBenchMax);
        state.ResumeTiming();
        benchmark::DoNotOptimize(net->ProfileFor(*again[top]));
        state.PauseTiming();
        net.reset();
        state.ResumeTiming();
    }
    state.counters["depth"] = static_cast<double>(depths[routes[top]->Order]);
}
BENCHMARK(BM_RailProfileForColdChain)->Unit(benchmark::kMillisecond)->Iterations(5);

// Every route of the window profiled once; the overlays stored are never dropped.
void BM_RailProfileOverlayCacheAfterCityWindow(benchmark::State& state)
{
    const auto& parts = ProfileBenchWorld();
    for (auto _ : state) {
        state.PauseTiming();
        auto net = std::make_unique<Transit::RailNetworkGen>(parts.Outdoor);
        state.ResumeTiming();
        const auto routes = net->RoutesIntersecting(ProfileBenchMin, ProfileBenchMin, ProfileBenchMax, ProfileBenchMax);
        for (const auto& g : routes)
            benchmark::DoNotOptimize(net->ProfileFor(*g));
        state.PauseTiming();
        state.counters["routes"] = static_cast<double>(routes.size());
        state.counters["overlays"] = static_cast<double>(net->OrganicTileCount());
        net.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_RailProfileOverlayCacheAfterCityWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
