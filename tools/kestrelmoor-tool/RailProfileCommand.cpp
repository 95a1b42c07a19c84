// Writes the deck profile of the rail geometry with the order X,Z,DIR (the full profile, or the
// base profile with --base) as CSV with the header
// "arc,leg,along,x,z,deck,ground,water,tunnel,top,bridge" and one row per sample in travel order:
// arc = 64 x the row's index, the sample's deck level, the ground and water (empty where none) of
// the sample's column, tunnel 1 where the ground stands more than 18 above the deck, the deck top
// with the route's humps, and bridge 1 inside one of its bridge runs. Prints "levels LEVELF LEVELS MAX", then "digest "
// + the XXH64 of the CSV's bytes. With several threads the route and its earlier partners are built by workers in
// shuffled orders, which must not change the profile. Honours KESTRELMOOR_PROFILE_DEBUG as the client does. Exits 1
// when the order names no geometry.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "platform/Environment.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/outdoor/ColumnSample.hpp"
#include "worldgen/transit/DeckProfileBuild.hpp"
#include "worldgen/transit/RailNetworkGen.hpp"

namespace Kestrelmoor::Tool {

int RunRailProfile(std::span<const std::string> args);

namespace {

const ToolCommand RailProfileCommand =
    RegisterCommand({"rail-profile", "--seed S --order X,Z,DIR [--base] [--threads T] OUT.csv", RunRailProfile});

using WorldGen::Transit::DeckProfileWork;
using WorldGen::Transit::RailNetworkGen;
using WorldGen::Transit::RouteGeom;
using WorldGen::Transit::RouteGeomPtr;

constexpr std::int64_t RailProfileMaxThreads = 64;
constexpr std::int64_t RailProfileMaxCoord = std::int64_t{1} << 40;
constexpr std::int32_t RailProfileTunnelDepth = 18;
constexpr std::array<std::string_view, 3> RailProfileOptionNames{"seed", "order", "threads"};
constexpr std::array<std::string_view, 2> RailProfileRequired{"seed", "order"};

struct RailProfileOptions {
    std::uint64_t Seed = 0;
    std::int64_t X = 0;
    std::int64_t Z = 0;
    std::int32_t Dir = 0;
    bool Base = false;
    std::int64_t Threads = 1;
    std::string Out;
};

std::optional<RailProfileOptions> ParseRailProfile(std::span<const std::string> args)
{
    RailProfileOptions o;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        if (a == "--base") {
            if (o.Base)
                return std::nullopt;
            o.Base = true;
        } else {
            rest.push_back(a);
        }
    }
    const auto parsed = ParseOptions(rest, RailProfileOptionNames, RailProfileRequired);
    if (!parsed)
        return std::nullopt;
    const auto seed = ParseSeed(parsed->At("seed"));
    const auto parts = Split(parsed->At("order"), ',');
    if (!seed || parts.size() != 3)
        return std::nullopt;
    const auto x = ParseBounded(std::string(parts[0]), -RailProfileMaxCoord, RailProfileMaxCoord);
    const auto z = ParseBounded(std::string(parts[1]), -RailProfileMaxCoord, RailProfileMaxCoord);
    const auto dir = ParseBounded(std::string(parts[2]), 0, 7);
    const auto threads = parsed->Has("threads") ? ParseBounded(parsed->At("threads"), 1, RailProfileMaxThreads)
                                                : std::optional<std::int64_t>(1);
    if (!x || !z || !dir || !threads)
        return std::nullopt;
    o.Seed = *seed;
    o.X = *x;
    o.Z = *z;
    o.Dir = static_cast<std::int32_t>(*dir);
    o.Threads = *threads;
    o.Out = parsed->Out;
    return o;
}

// The geometry the order names, if any.
RouteGeomPtr RailProfileGeom(const RailNetworkGen& net, std::int64_t x, std::int64_t z, std::int32_t dir)
{
    RouteGeomPtr g;
    if (dir == 2 || dir == 4)
        g = net.EdgeGeomFor(x, z, dir == 2);
    else if (dir == 5 || dir == 6)
        g = net.CrossCountryGeomFor(x, z, dir == 5);
    else if (dir == 7)
        g = net.TownBranchGeomFor(x, z);
    return g && g->Order.BlockX == x && g->Order.BlockZ == z && g->Order.Dir == dir ? g : nullptr;
}

// Builds the profiles of the earlier partners and the route from several workers, each in its
// own shuffled order.
void RailProfileRace(const RailNetworkGen& net, const RouteGeomPtr& geom, bool base, std::int64_t threads,
                     std::uint64_t seed)
{
    std::vector<RouteGeomPtr> routes = *net.EarlierCrossingPartners(*geom);
    routes.push_back(geom);
    std::vector<std::thread> workers;
    for (std::int64_t t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            std::vector<RouteGeomPtr> order = routes;
            Core::Determinism::DeterministicRng rng(seed ^ static_cast<std::uint64_t>(t));
            for (std::size_t i = order.size(); i > 1; --i)
                std::swap(order[i - 1], order[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(i)))]);
            for (const RouteGeomPtr& g : order)
                (void)(base ? net.BaseProfileFor(*g) : net.ProfileFor(*g));
        });
    }
    for (auto& w : workers)
        w.join();
}

} // namespace

int RunRailProfile(std::span<const std::string> args)
{
    const auto parsed = ParseRailProfile(args);
    if (!parsed)
        return RailProfileCommand.PrintUsage();
    const RailProfileOptions& o = *parsed;
    const auto world = WorldGen::Generation::StandardWorld::Compose(o.Seed);
    const RailNetworkGen& net = *world.RailNetwork;
    net.SetProfileTrace(Platform::GetEnvironmentVariable("KESTRELMOOR_PROFILE_DEBUG"));
    const RouteGeomPtr geom = RailProfileGeom(net, o.X, o.Z, o.Dir);
    if (!geom) {
        fmt::print(stderr, "rail-profile: no geometry with the order {},{},{}\n", o.X, o.Z, o.Dir);
        return ExitBadInput;
    }
    if (o.Threads > 1)
        RailProfileRace(net, geom, o.Base, o.Threads, o.Seed ^ 0x7261696c70726f66ull);
    const RailNetworkGen::ProfilePtr profile = o.Base ? net.BaseProfileFor(*geom) : net.ProfileFor(*geom);

    DeckProfileWork layout(*geom, {}, std::nullopt, net.GroundForProfiles());
    layout.LaySamples();
    const RailNetworkGen::HumpList humps = net.HumpsFor(*geom);
    const RailNetworkGen::SpanList spans = net.BridgeSpansFor(*geom);
    std::string csv = "arc,leg,along,x,z,deck,ground,water,tunnel,top,bridge\n";
    for (std::size_t i = 0; i < layout.Samples.size(); ++i) {
        const auto& s = layout.Samples[i];
        const auto leg = static_cast<std::size_t>(s.Leg);
        const std::int32_t deck =
            profile->Levels()[leg][static_cast<std::size_t>((s.Along >> 6) - profile->LegBase()[leg])];
        const auto column = world.Outdoor->SampleColumn(s.X, s.Z);
        const std::string water = column.HasWater() ? fmt::format("{}", column.WaterY) : "";
        const bool bridge = std::any_of(spans->begin(), spans->end(), [&s](const RailNetworkGen::BridgeSpan& b) {
            return b.Leg == s.Leg && b.A0 <= s.Along && s.Along <= b.A1;
        });
        csv += fmt::format("{},{},{},{},{},{},{},{},{},{},{}\n", 64 * static_cast<std::int64_t>(i), s.Leg, s.Along, s.X,
                           s.Z, deck, column.Ground, water, column.Ground - deck > RailProfileTunnelDepth ? 1 : 0,
                           RouteGeom::DeckTopAt(s.Leg, s.Along, *profile, *humps), bridge ? 1 : 0);
    }
    std::FILE* file = std::fopen(o.Out.c_str(), "wb");
    if (file == nullptr) {
        fmt::print(stderr, "rail-profile: cannot write '{}'\n", o.Out);
        return ExitBadInput;
    }
    const bool written = std::fwrite(csv.data(), 1, csv.size(), file) == csv.size();
    if (std::fclose(file) != 0 || !written) {
        fmt::print(stderr, "rail-profile: error writing '{}'\n", o.Out);
        return ExitBadInput;
    }
    fmt::print("levels {} {} {}\n", profile->LevelF(), profile->LevelS(), profile->Max());
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(csv.data()), csv.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
