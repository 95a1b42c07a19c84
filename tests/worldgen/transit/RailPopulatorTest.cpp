/*
 * Checks which voxels the rail stage writes for a route, from its single-voxel helpers up to whole
 * chunks of a generated world. Most tests describe a route with SupportLine and its surroundings
 * with SmallWorld, then read voxels by world coordinates through Stamped, which makes each chunk
 * on first ask and keeps it. Line and world must therefore be complete before the first voxel is
 * read, and must outlive the Stamped that refers to them. The last test instead runs Populate
 * against the network of a shared world. Expected heights mostly follow from the deck level,
 * called d in these comments.
 */
#include "worldgen/transit/RailPopulator.hpp"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/ExpectError.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;
using Core::Worlds::ChunkCoord;
using Plan = RailPopulator::SupportPlan;
using Kind = RailPopulator::SupportKind;
using Span = RailNetworkGen::BridgeSpan;

// The lowest 64-bit value, which stands for a side where no pylon or pier was found.
constexpr std::int64_t Missing = RailPopulator::Missing;

// A small world of flat ground at 0 unless told otherwise; roads, buildings and other routes'
// decks where the predicates say.
struct SmallWorld final : RailPopulator::Surroundings {
    // Tests replace these functions to shape the world. The heights they give are only answers to
    // the stage's questions: no ground voxels are put into a chunk unless Stamped gets a base that
    // does so.
    std::function<std::int32_t(std::int64_t, std::int64_t)> GroundAt = [](std::int64_t, std::int64_t) { return 0; };
    std::function<bool(std::int64_t, std::int64_t)> Road = [](std::int64_t, std::int64_t) { return false; };
    std::function<bool(std::int64_t, std::int64_t)> Building = [](std::int64_t, std::int64_t) { return false; };
    // Another route's deck top over these columns (none: no deck).
    std::function<std::optional<std::int32_t>(std::int64_t, std::int64_t)> OtherDeck =
        [](std::int64_t, std::int64_t) { return std::nullopt; };

    std::int32_t Ground(std::int64_t x, std::int64_t z) const override { return GroundAt(x, z); }
    // 0 means no road, as 0 is also the material of air.
    std::uint16_t RoadSurface(std::int64_t x, std::int64_t z) const override { return Road(x, z) ? Ids::Asphalt : 0; }
    bool BuildingAt(std::int64_t x, std::int64_t z) const override { return Building(x, z); }
    bool EnvelopeBlocksBand(const RouteGeom&, std::int64_t x, std::int64_t z, std::int32_t yLo,
                            std::int32_t yHi) const override
    {
        // The other route takes up top - 2 ... top + 17, and a band is blocked once it touches
        // that range. With top = 30 this starts at 28, so a band that ends at 28 is blocked; with
        // top = 31 it starts at 29 and the same band is free.
        const auto top = OtherDeck(x, z);
        return top && std::int64_t{yHi} >= *top - 2 && std::int64_t{yLo} <= *top + 17;
    }
    // A lone route: its trains end at both ends, and no other platforms, hosts or crossing routes
    // stand near it.
    bool IsServiceTerminus(const RouteGeom&, bool) const override { return true; }
    bool HubGroupBeyond(const StationHalf&, std::int32_t) const override { return false; }
    std::optional<RailNetworkGen::ComplexMember> TerminalNeighbor(const StationHalf&, std::int32_t) const override
    {
        return std::nullopt;
    }
    bool TryGetHostSpec(const RouteGeom&, std::int32_t, std::int64_t, RailHostSpec&) const override { return false; }
    RailNetworkGen::HostResolution HostResolve(const RouteGeom&, const RailHostSpec&) const override { return {}; }
    RailNetworkGen::InterchangeMatch InterchangePartner(const RouteGeom&, const RouteStop&) const override
    {
        return {};
    }
};

StationHalf PopulatorHalf(std::int64_t x, std::int64_t z, bool alongX, std::int32_t side)
{
    StationHalf h;
    h.AnchorX = x;
    h.AnchorZ = z;
    h.AlongX = alongX;
    h.Side = side;
    return h;
}

// One route along X at z = 16 from -3004 to 3004, its stations at x = -2900 and 2900, its deck at
// one level (the profile clamps to its one sample) unless samples are given.
struct SupportLine {
    // Geom has to stay declared before Profile: members are initialised in this order, and the
    // constructor builds the profile from the finished geometry.
    RouteGeom Geom;
    RouteProfile Profile;
    std::vector<DeckHump> Humps;
    std::optional<RouteArc> Arc;
    std::vector<Span> Spans;
    std::vector<RouteStop> Stops;

    // A leg is given as along X or not, its start, its end and its cross coordinate. The default
    // leg runs 104 past each station.
    explicit SupportLine(std::int32_t level, std::vector<RouteLeg> legs = {{true, -3004, 3004, 16}})
        : Geom(MakeGeom(std::move(legs))), Profile(LevelProfile(Geom, level))
    {
    }

    static RouteGeom MakeGeom(std::vector<RouteLeg> legs)
    {
        RouteGeom g;
        // F keeps its place whatever the legs are, so the first leg should run along X at z = 16
        // as in the tests here. S follows the last leg: for a leg along Z at x = 400 it stands at
        // (400, 2900).
        g.F = PopulatorHalf(-2900, 16, true, 1);
        const RouteLeg& last = legs.back();
        g.S = last.AlongX ? PopulatorHalf(2900, last.Cross, true, 1) : PopulatorHalf(last.Cross, 2900, false, 1);
        g.Legs = std::make_shared<const std::vector<RouteLeg>>(std::move(legs));
        g.Order = {5, 7, 2};
        // The bounds are read through g.Legs because the parameter has been moved from by now.
        g.Bounds = RouteGeom::ComputeBounds(*g.Legs, g.F, g.S);
        return g;
    }
    static RouteProfile LevelProfile(const RouteGeom& g, std::int32_t level)
    {
        std::vector<std::int64_t> base;
        std::vector<std::vector<std::int32_t>> levels;
        for (std::int32_t i = 0; i < g.LegCount(); ++i) {
            // The first sample's index counts steps of 64 and has to round down for negative
            // starts: -3004 gives -47, where plain division would give -46.
            base.push_back(Core::FloorDiv(g.Leg(i).A0, 64));
            levels.push_back({level});
        }
        return RouteProfile(base, levels, level, level);
    }

    RailPopulator::Route View() const { return {Geom, Profile, Humps, Arc, Spans, Stops}; }
};

std::shared_ptr<const RailNetworkGen> PopulatorNetwork()
{
    const auto outdoor = Outdoor::SharedOutdoorWorld(77);
    // The pointer aims at the network inside the world but shares ownership of the world itself,
    // so the world lives as long as the network is in use.
    return {outdoor, &outdoor->RailGeometry()};
}

// The chunks the stage writes for one route, each made on first ask from air (or from what the
// base gives), through the three passes.
class Stamped {
public:
    // Line and world are kept by reference, so a temporary must not be passed for either. The
    // base, by contrast, is moved in and owned.
    Stamped(const SupportLine& line, const SmallWorld& world,
            std::function<void(Chunk32&)> base = [](Chunk32&) {})
        : m_line(line), m_world(world), m_base(std::move(base))
    {
    }

    const Chunk32& ChunkAt(const ChunkCoord& c)
    {
        // A chunk that was already made is returned as it is, so changes to the line or the world
        // after that do not show in it.
        for (const auto& [coord, chunk] : m_chunks)
            if (coord == c)
                return *chunk;
        auto chunk = std::make_unique<Chunk32>(c);
        // The base must be in place before the passes run, since the stage also clears and
        // replaces what it finds, such as leaves over the track.
        m_base(*chunk);
        const auto route = m_line.View();
        m_stage.StampStructures(*chunk, route, m_world);
        RailPopulator::StampRails(*chunk, route);
        RailPopulator::StampBufferStop(*chunk, route, true);
        RailPopulator::StampBufferStop(*chunk, route, false);
        // The chunks are held by pointer, so a reference returned earlier stays valid when the
        // list grows.
        m_chunks.emplace_back(c, std::move(chunk));
        return *m_chunks.back().second;
    }

    std::uint16_t At(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        // Rounding down keeps negative coordinates in the right chunk: x = -3018 is chunk -95 with
        // local x 22, as -95 * 32 + 22 = -3018.
        const ChunkCoord c{static_cast<std::int32_t>(Core::FloorDiv(x, 32)),
                           static_cast<std::int32_t>(Core::FloorDiv(y, 32)),
                           static_cast<std::int32_t>(Core::FloorDiv(z, 32))};
        return ChunkAt(c).Get(static_cast<int>(Core::FloorMod(x, 32)), static_cast<int>(Core::FloorMod(y, 32)),
                              static_cast<int>(Core::FloorMod(z, 32)));
    }

    const RailPopulator& Stage() const { return m_stage; }

private:
    const SupportLine& m_line;
    const SmallWorld& m_world;
    std::function<void(Chunk32&)> m_base;
    RailPopulator m_stage{PopulatorNetwork()};
    std::vector<std::pair<ChunkCoord, std::unique_ptr<Chunk32>>> m_chunks;
};

// One voxel the stage should leave: where, and what.
struct PopulatedVoxel {
    const char* Name;
    std::int64_t X, Y, Z;
    // 0 states that the voxel must be air, which is how the tables check the limits of a structure
    // as well as its body.
    std::uint16_t Material;
};

void ExpectVoxels(Stamped& s, std::span<const PopulatedVoxel> voxels, const std::string& where = {})
{
    for (const PopulatedVoxel& v : voxels)
        EXPECT_EQ(s.At(v.X, v.Y, v.Z), v.Material) << where << v.Name << " at (" << v.X << ", " << v.Y << ", " << v.Z << ")";
}

TEST(RailPopulatorTest, ANullNetworkIsAnArgumentError)
{
    // Both the message and the parameter name are part of what is expected.
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { RailPopulator stage(nullptr); }, "Value cannot be null.",
                                                       "network");
}

TEST(RailPopulatorTest, WritesStayInTheChunkAndOnlyMaterialsClearIsEmpty)
{
    // The chunk {1, -1, 2} thus covers x 32 ... 63, y -32 ... -1 and z 64 ... 95. The cases step
    // just over these limits, or hit the last voxel with (63, -1, 95). The clipped column -40 ...
    // -30 leaves y -32, -31 and -30, hence 3. The local column takes local x and z but world y: -5
    // ... 100 leaves -5 ... -1, hence 5.
    const Core::Worlds::VoxelCoord origin{32, -32, 64};
    struct Case {
        const char* Name;
        std::function<void(Chunk32&)> Write;
        bool Empty;
        std::int32_t Written; // voxels that hold concrete afterwards
    };
    const Case cases[] = {
        {"air voxel", [&](Chunk32& c) { RailPopulator::SetWorld(c, origin, 40, -20, 70, 0); }, true, 0},
        {"air column", [&](Chunk32& c) { RailPopulator::FillColumn(c, origin, 40, 70, -40, 40, 0); }, true, 0},
        {"voxel outside", [&](Chunk32& c) { RailPopulator::SetWorld(c, origin, 64, -20, 70, Ids::Concrete); }, true, 0},
        {"column beside", [&](Chunk32& c) { RailPopulator::FillColumn(c, origin, 40, 63, -40, 40, Ids::Concrete); },
         true, 0},
        {"reversed column", [&](Chunk32& c) { RailPopulator::FillColumn(c, origin, 40, 70, -10, -11, Ids::Concrete); },
         true, 0},
        {"material voxel", [&](Chunk32& c) { RailPopulator::SetWorld(c, origin, 63, -1, 95, Ids::Concrete); }, false, 1},
        {"clipped column", [&](Chunk32& c) { RailPopulator::FillColumn(c, origin, 40, 70, -40, -30, Ids::Concrete); },
         false, 3},
        {"local column", [&](Chunk32& c) { RailPopulator::FillColumnLocal(c, origin, 31, 0, -5, 100, Ids::Concrete); },
         false, 5},
        {"local column outside", [&](Chunk32& c) { RailPopulator::FillColumnLocal(c, origin, 32, 0, -5, 0, Ids::Concrete); },
         true, 0},
    };
    for (const Case& c : cases) {
        Chunk32 chunk({1, -1, 2});
        c.Write(chunk);
        // The flag and the voxels are checked separately, because writing air or missing the chunk
        // must leave the flag set, and a real write must clear it.
        EXPECT_EQ(chunk.IsEmpty, c.Empty) << c.Name;
        std::int32_t concrete = 0;
        for (const std::uint16_t v : chunk.Voxels)
            concrete += v == Ids::Concrete ? 1 : 0;
        EXPECT_EQ(concrete, c.Written) << c.Name;
    }
    // The canopy carve takes trunks and leaves and nothing else.
    Chunk32 chunk({1, -1, 2});
    const std::uint16_t column[] = {Ids::TreeTrunk, Ids::TreeLeaves, Ids::Stone, Ids::TreeLeaves, Ids::Concrete};
    for (int y = 0; y < 5; ++y)
        chunk.Set(3, y, 4, column[y]);
    // x and z are local here while the heights are world ones: -32 ... -29 are local y 0 ... 3.
    // The stone at 2 is inside the range and stays, and the concrete at 4 lies above it.
    RailPopulator::CarveCanopy(chunk, origin, 3, 4, -32, -29);
    EXPECT_EQ(chunk.Get(3, 0, 4), 0);
    EXPECT_EQ(chunk.Get(3, 1, 4), 0);
    EXPECT_EQ(chunk.Get(3, 2, 4), Ids::Stone);
    EXPECT_EQ(chunk.Get(3, 3, 4), 0);
    EXPECT_EQ(chunk.Get(3, 4, 4), Ids::Concrete);
    chunk.Set(3, 5, 4, Ids::TreeTrunk);
    // This variant takes world x and z: 35 and 68 are local 3 and 4, and height -27 is local y 5,
    // where the trunk was just put.
    RailPopulator::CarveCanopyWorld(chunk, origin, 35, 68, -27, -27);
    EXPECT_EQ(chunk.Get(3, 5, 4), 0);
    // Stone and concrete are still in the chunk, so carving may not mark it empty.
    EXPECT_FALSE(chunk.IsEmpty);
}

// The track bed at z 2 ... 29, rails at z 7, 11, 21, 25; over flat ground at 0.
TEST(RailPopulatorTest, ADeckSixAboveTheGroundIsAViaductAndFiveAnEmbankment)
{
    const SmallWorld world;
    {
        // With d = 6 the slab is d - 1 and d, the rails and the parapet stand at d + 1. Column x =
        // 10 lies off the support slots, which are 6 wide and 32 apart, so the space under the
        // slab is open there.
        const SupportLine viaduct(6);
        Stamped s(viaduct, world);
        const PopulatedVoxel voxels[] = {
            {"slab", 10, 5, 16, Ids::Concrete},   {"deck", 10, 6, 16, Ids::Concrete},
            {"under the slab", 10, 4, 16, 0},     {"rail", 10, 7, 11, Ids::Rail},
            {"rail", 10, 7, 25, Ids::Rail},       {"between rails", 10, 7, 16, 0},
            {"parapet", 10, 7, 2, Ids::Concrete}, {"parapet", 10, 7, 29, Ids::Concrete},
            {"parapet top", 10, 8, 2, 0},         {"beside the bed", 10, 6, 1, 0},
        };
        ExpectVoxels(s, voxels, "viaduct: ");
    }
    {
        // With d = 5 ballast fills from the ground up to the deck. The fence has posts at d + 1 on
        // some columns, at x = 12 but not at 10, and an unbroken rail at d + 2.
        const SupportLine embankment(5);
        Stamped s(embankment, world);
        const PopulatedVoxel voxels[] = {
            {"fill", 10, 1, 16, Ids::Ballast},    {"bed", 10, 5, 16, Ids::Ballast},
            {"rail", 10, 6, 7, Ids::Rail},        {"over the bed", 10, 6, 16, 0},
            {"fence post", 12, 6, 2, Ids::RailFence}, {"no post", 10, 6, 2, 0},
            {"fence rail", 10, 7, 2, Ids::RailFence}, {"fence rail", 11, 7, 29, Ids::RailFence},
            {"edge bed", 10, 5, 29, Ids::Ballast},
        };
        ExpectVoxels(s, voxels, "embankment: ");
    }
}

TEST(RailPopulatorTest, BallastFillsUnderTheTrackEvenOverGroundAndTreesLeaveTheHeadroom)
{
    // Ground at 8 over a deck at 6: the bed is laid into the ground under the two tracks only,
    // the leaves over the deck go and the cutting is not yet deep enough for walls.
    SmallWorld world;
    world.GroundAt = [](std::int64_t, std::int64_t) { return 8; };
    const SupportLine line(6);
    // The base writes by local coordinates. Every voxel asked below lies in chunk (0, 0, 0), where
    // local and world coordinates are the same.
    Stamped s(line, world, [](Chunk32& c) {
        for (int z = 0; z < 32; ++z)
            for (int x = 0; x < 32; ++x) {
                for (int y = 0; y <= 8; ++y)
                    c.Set(x, y, z, Ids::Stone);
                // Written after the stone, which would otherwise cover it. It sits 6 below the
                // deck, to show that ballast reaches down through water under the bed.
                c.Set(x, 0, z, Ids::Water);
                c.Set(x, 30, z, Ids::TreeLeaves);
                c.Set(x, 31, z, Ids::Glass);
            }
    });
    // The tracks are centred at z 9 and 23, midway between their rails. At z 16 and z 2 the deck
    // level keeps the stone of the base, while above the deck the bed's whole width is cleared.
    // The leaves at z 1 stay, as the bed begins at z 2.
    const PopulatedVoxel voxels[] = {
        {"under a track", 5, 6, 9, Ids::Ballast}, {"track centre", 5, 6, 23, Ids::Ballast},
        {"between tracks", 5, 6, 16, Ids::Stone}, {"edge", 5, 6, 2, Ids::Stone},
        {"headroom", 5, 8, 16, 0},                {"leaves cleared", 5, 30, 16, 0},
        {"glass kept", 5, 31, 16, Ids::Glass},    {"water below turns", 5, 0, 16, Ids::Ballast},
        {"bed side", 5, 7, 2, 0},                 {"outside the bed", 5, 30, 1, Ids::TreeLeaves},
    };
    ExpectVoxels(s, voxels);
}

TEST(RailPopulatorTest, ALevelCrossingHasAsphaltNoFenceAndSignalsBeforeAndAfterTheRoad)
{
    SmallWorld world;
    // The road covers x 12 ... 19, so the signals belong at 10 and 11 before it and at 20 and 21
    // after it, on both edges of the bed. With d = 3 a pole is 4 ... 6 and its lamp 7 and 8. The
    // fence resumes 3 off the road, at 9 and 22.
    world.Road = [](std::int64_t x, std::int64_t) { return x >= 12 && x <= 19; };
    const SupportLine line(3);
    Stamped s(line, world);
    const PopulatedVoxel voxels[] = {
        {"road rises", 15, 1, 16, Ids::Asphalt}, {"road at the deck", 15, 3, 16, Ids::Asphalt},
        {"road edge", 15, 3, 2, Ids::Asphalt},   {"no fence on the road", 15, 5, 2, 0},
        {"no post on the road", 16, 4, 2, 0},    {"rail over the road", 15, 4, 11, Ids::Rail},
        {"pole 2 before", 10, 4, 2, Ids::Metal}, {"pole top", 10, 6, 2, Ids::Metal},
        {"lamp", 10, 7, 2, Ids::SignRed},        {"lamp top", 10, 8, 2, Ids::SignRed},
        {"over the lamp", 10, 9, 2, 0},          {"pole 1 before", 11, 4, 29, Ids::Metal},
        {"pole 1 after", 20, 4, 2, Ids::Metal},  {"lamp 2 after", 21, 8, 29, Ids::SignRed},
        {"fence 3 before", 9, 5, 2, Ids::RailFence}, {"fence 3 after", 22, 5, 29, Ids::RailFence},
        {"no signal mid-bed", 10, 4, 16, 0},
    };
    ExpectVoxels(s, voxels);
}

TEST(RailPopulatorTest, NoParapetFenceOrSignalInPlatformWindowsOrOnAnotherDeck)
{
    struct Case {
        const char* Name;
        std::int32_t Level;
        // For the fence the rail at d + 2 is read, not the posts at d + 1, because posts stand
        // only on some columns and their absence would prove nothing.
        std::uint16_t Edge; // what the free edge gets at d + 2 (fence) or d + 1 (parapet)
        std::int64_t EdgeY;
    };
    const Case cases[] = {{"embankment", 3, Ids::RailFence, 5}, {"viaduct", 20, Ids::Concrete, 21}};
    for (const Case& c : cases) {
        const SmallWorld world;
        // A stop on leg 0 at 200: its window is 134 ... 266 (on the viaduct its stair tower's landing
        // stands at 264 ... 269 beside the edge at z = 2). F's window reaches -2781.
        SupportLine line(c.Level);
        // Leg 0, position 200; the window reaches 66 to each side. Both limits are read at z = 29,
        // at 134 just inside and at 133 just outside.
        line.Stops = {{0, 200, false, 0, false}};
        Stamped s(line, world);
        const PopulatedVoxel voxels[] = {
            {"in the stop window", 250, c.EdgeY, 29, 0},  {"in the stop window", 134, c.EdgeY, 29, 0},
            {"outside it", 270, c.EdgeY, 2, c.Edge},      {"outside it", 133, c.EdgeY, 29, c.Edge},
            {"in F's window", -2781, c.EdgeY, 2, 0},      {"outside F's", -2780, c.EdgeY, 2, c.Edge},
        };
        ExpectVoxels(s, voxels, std::string(c.Name) + ": ");
    }
    // An L: leg 1 runs south at x = 400 from z = 16; its edge at x = 386 lies on leg 0's deck
    // band (z 2 ... 29) up to x = 3011, so it takes no fence there, and one further south.
    const SmallWorld world;
    // The bed reaches from 14 below a leg's cross coordinate to 13 above it: z 2 ... 29 for leg 0
    // and x 386 ... 413 for leg 1. At z = 20 the edge x = 386 is therefore still on leg 0's bed,
    // and at z = 40 it is clear of it.
    const SupportLine corner(3, {{true, -3004, 400, 16}, {false, 16, 3004, 400}});
    Stamped s(corner, world);
    const PopulatedVoxel voxels[] = {
        {"leg 1 edge on leg 0's deck", 386, 5, 20, 0},
        {"leg 1 edge south of it", 386, 5, 40, Ids::RailFence},
        {"leg 0 edge before it", 380, 5, 2, Ids::RailFence},
    };
    ExpectVoxels(s, voxels, "corner: ");
}

TEST(RailPopulatorTest, TunnelsHaveLightsEvery16OverTheTrackCentresAndPortalsASecondRoof)
{
    // Deck at 4; the hill is 30 high from x = 64 on: a portal at 64 ... 67 (the line 4 before
    // it lies in the open), a tunnel beyond.
    SmallWorld world;
    // The hill exists only as a height, and the chunks start as air. A 0 in the table for x = 96
    // thus means that the stage put nothing there, not that it dug through rock.
    world.GroundAt = [](std::int64_t x, std::int64_t) { return x >= 64 ? 30 : 0; };
    const SupportLine line(4);
    Stamped s(line, world);
    // With d = 4 the headroom ends at d + 17 = 21, the roof is at 22 and the portal's second roof
    // at 23. Lights replace roof voxels at x = 64 and 96, both multiples of 16, and only over the
    // track centres z 9 and 23.
    const PopulatedVoxel voxels[] = {
        {"light over a track centre", 96, 22, 9, Ids::TunnelLight},
        {"light over the other", 96, 22, 23, Ids::TunnelLight},
        {"roof between", 96, 22, 16, Ids::Concrete},
        {"roof off the pitch", 97, 22, 9, Ids::Concrete},
        {"headroom", 96, 21, 9, 0},
        {"no second roof inside", 96, 23, 16, 0},
        {"side wall", 96, 5, 2, Ids::Concrete},
        {"side wall top", 96, 22, 29, Ids::Concrete},
        {"portal roof", 65, 22, 16, Ids::Concrete},
        {"portal second roof", 65, 23, 16, Ids::Concrete},
        {"portal wall top", 67, 23, 2, Ids::Concrete},
        {"past the portal", 68, 23, 16, 0},
        {"light at the portal", 64, 22, 23, Ids::TunnelLight},
        {"open track before", 63, 22, 16, 0},
    };
    ExpectVoxels(s, voxels);
}

TEST(RailPopulatorTest, ACuttingHasSideWallsUpToTheGroundAndSignalsAtRoads)
{
    // Ground 10 over a deck at 4: walls up to 10, no roof; a road across at x = 40 ... 43 puts
    // signals on the walls' edges 1 and 2 before and after it.
    SmallWorld world;
    world.GroundAt = [](std::int64_t, std::int64_t) { return 10; };
    world.Road = [](std::int64_t x, std::int64_t) { return x >= 40 && x <= 43; };
    const SupportLine line(4);
    Stamped s(line, world);
    // The road at 40 ... 43 puts signals at 38 and 39, 44 and 45, where they take the place of the
    // wall's concrete. At 37, 3 off the road, the wall is whole. Height 22 is where a tunnel of
    // this deck level would have its roof.
    const PopulatedVoxel voxels[] = {
        {"wall", 34, 10, 2, Ids::Concrete},   {"over the wall", 34, 11, 2, 0},
        {"no roof", 34, 22, 16, 0},           {"open above", 34, 11, 16, 0},
        {"signal pole", 38, 5, 2, Ids::Metal}, {"signal lamp", 45, 9, 29, Ids::SignRed},
        {"plain wall 3 off", 37, 9, 2, Ids::Concrete},
    };
    ExpectVoxels(s, voxels);
}

TEST(RailPopulatorTest, ABlockedPylonBecomesAPortalThenASlidPairOnePylonOrNone)
{
    // A viaduct deck at 30 over flat ground; the slot m = 32 covers x 32 ... 37 and the pylon
    // E -5 ... 4 (z 11 ... 20).
    struct Case {
        const char* Name;
        std::function<bool(std::int64_t, std::int64_t)> Blocked; // by a building
        bool ByRoad;
        Plan Expected;
    };
    // Blocks a range of offsets from the line's centre z = 16 over a range of x, both inclusive.
    const auto across = [](std::int64_t lo, std::int64_t hi, std::int64_t x0, std::int64_t x1) {
        return [=](std::int64_t x, std::int64_t z) { return x >= x0 && x <= x1 && z - 16 >= lo && z - 16 <= hi; };
    };
    // Expected plans list the kind, the portal's leg offset and the starts of the pylons before
    // and after. Offsets up to 20 blocked put the legs at 21, up to 43 at 44; at 44 blocked no
    // portal fits and the support slides. Blocked x 32 ... 36 leaves pylons at 26 ... 31 and 37
    // ... 42, right beside the obstacle. With x blocked from -200 no place before is found within
    // the search, and the plan stays Slid even if both sides are Missing.
    const Case cases[] = {
        {"clear", [](std::int64_t, std::int64_t) { return false; }, false, {Kind::Pylon, 0, 0, 0}},
        {"one column", across(0, 0, 34, 34), false, {Kind::Portal, 8, 0, 0}},
        {"a road", across(-3, 2, 32, 37), true, {Kind::Portal, 8, 0, 0}},
        {"legs at 21", across(-20, 20, 30, 40), false, {Kind::Portal, 21, 0, 0}},
        {"legs at 44", across(-43, 43, 30, 40), false, {Kind::Portal, 44, 0, 0}},
        {"slides both ways", across(-44, 44, 32, 36), false, {Kind::Slid, 0, 26, 37}},
        {"slides after only", across(-44, 44, -200, 37), false, {Kind::Slid, 0, Missing, 38}},
        {"slides nowhere", across(-44, 44, -200, 200), false, {Kind::Slid, 0, Missing, Missing}},
    };
    const SupportLine line(30);
    for (const Case& c : cases) {
        // Each case gets a new world. The conditional below picks which of its two predicates is
        // replaced, so the same obstacle can be a road or a building.
        SmallWorld world;
        (c.ByRoad ? world.Road : world.Building) = c.Blocked;
        Stamped s(line, world);
        EXPECT_EQ(s.Stage().SupportPlanAt(line.View(), world, 0, 32), c.Expected) << c.Name;
    }
    // Another route's deck under this one blocks the slot; one far above it does not.
    for (const auto& [top, expected] : std::vector<std::pair<std::int32_t, Kind>>{{30, Kind::Portal}, {31, Kind::Pylon}}) {
        SmallWorld world;
        // The return type has to be spelled out, as the two returns have different types.
        world.OtherDeck = [top](std::int64_t x, std::int64_t z) -> std::optional<std::int32_t> {
            if (x == 33 && z == 16)
                return top;
            return std::nullopt;
        };
        Stamped s(line, world);
        EXPECT_EQ(s.Stage().SupportPlanAt(line.View(), world, 0, 32).Kind, expected) << "other deck at " << top;
    }
    // The printed form shows Missing as the plain number.
    EXPECT_EQ((Plan{Kind::Slid, 0, Missing, 38}).ToString(),
              "SupportPlan { Kind = Slid, PortalD = 0, NegA = -9223372036854775808, PosA = 38 }");
}

TEST(RailPopulatorTest, SupportsStandWhereTheirPlansSay)
{
    const SupportLine line(30);
    // An obstacle centred on the line: `reach` counts to each side of z = 16, so 0 blocks a single
    // row.
    const auto block = [](std::int64_t x0, std::int64_t x1, std::int64_t reach) {
        return [=](std::int64_t x, std::int64_t z) { return x >= x0 && x <= x1 && std::abs(z - 16) <= reach; };
    };
    {
        const SmallWorld world;
        Stamped s(line, world);
        // The pylon fills x 32 ... 37, z 11 ... 20 and y 1 ... 28, from just over the ground to
        // just under the slab. The voxels are its corners and their neighbours.
        const PopulatedVoxel voxels[] = {
            {"pylon foot", 32, 1, 11, Ids::Concrete}, {"pylon top", 37, 28, 20, Ids::Concrete},
            {"under the slab", 37, 28, 21, 0},       {"between slots", 40, 20, 16, 0},
            {"next pylon", 64, 10, 16, Ids::Concrete}, {"slab", 40, 29, 16, Ids::Concrete},
        };
        ExpectVoxels(s, voxels, "pylon: ");
    }
    {
        SmallWorld world;
        // One blocked column gives a portal with leg offset 8: one leg begins at z = 16 + 8 = 24
        // and ends at 27. The beam that joins the legs is 27 and 28 high, and under it the
        // obstacle's column stays free.
        world.Building = block(34, 34, 0);
        Stamped s(line, world);
        const PopulatedVoxel voxels[] = {
            {"portal leg", 33, 1, 24, Ids::Concrete}, {"portal leg top", 33, 27, 27, Ids::Concrete},
            {"other leg", 36, 10, 5, Ids::Concrete},  {"under the beam", 34, 26, 16, 0},
            {"beam", 34, 27, 16, Ids::Concrete},      {"beam", 34, 28, 5, Ids::Concrete},
            {"beside the leg", 33, 10, 23, 0},
        };
        ExpectVoxels(s, voxels, "portal: ");
    }
    {
        SmallWorld world;
        // The pylons slide to 26 ... 31 and 37 ... 42, so x = 26 and 42 are the outermost columns
        // of the pair. A beam then bridges the slot between them.
        world.Building = block(32, 36, 44);
        Stamped s(line, world);
        const PopulatedVoxel voxels[] = {
            {"pylon before", 26, 5, 16, Ids::Concrete}, {"pylon after", 42, 5, 16, Ids::Concrete},
            {"nothing in the slot", 34, 5, 16, 0},      {"beam over the slot", 34, 27, 16, Ids::Concrete},
        };
        ExpectVoxels(s, voxels, "slid pair: ");
    }
    {
        SmallWorld world;
        // Only the place after the slot is free, at 38 ... 43. A single pylon gets no beam, since
        // there is nothing to join it to.
        world.Building = block(-200, 37, 44);
        Stamped s(line, world);
        const PopulatedVoxel voxels[] = {
            {"pylon after", 40, 5, 16, Ids::Concrete},
            {"no beam", 34, 27, 16, 0},
            {"nothing before", 20, 5, 16, 0},
        };
        ExpectVoxels(s, voxels, "one pylon: ");
    }
}

TEST(RailPopulatorTest, NoSupportInAHumpsBandOrABridgeSpan)
{
    struct Case {
        std::int64_t M;
        bool InBand;
    };
    // A hump at 100: the band reaches from slot 80 (its end at 85) to slot 114.
    const std::vector<DeckHump> humps{{0, 100, 40}, {1, 500, 40}};
    for (const Case c : {Case{79, false}, Case{80, true}, Case{100, true}, Case{114, true}, Case{115, false},
                         Case{495, false}})
        EXPECT_EQ(RailPopulator::InCrossingBand(humps, 0, c.M), c.InBand) << c.M;
    // Here the slot's start alone decides, with both limits included: slot 999 is outside although
    // its columns run on to 1004. Position 400 lies in the other span's range, but that span is on
    // leg 1.
    const std::vector<Span> spans{{0, 1000, 2000, 1056, 1760}, {1, 0, 500, 32, 480}};
    for (const Case c : {Case{999, false}, Case{1000, true}, Case{2000, true}, Case{2001, false}, Case{400, false}})
        EXPECT_EQ(RailPopulator::InBridgeSpan(spans, 0, c.M), c.InBand) << c.M;

    const SmallWorld world;
    SupportLine line(30);
    // Slot 96 falls in the band 80 ... 114. The hump's own piers stand at 87 ... 92 and 108 ...
    // 113, so they do not fill the column checked at 96.
    line.Humps = {{0, 100, 30}};
    // The span 160 ... 400 suppresses the slots at both 160 and 224; 416 is the first slot after
    // it.
    line.Spans = {{0, 160, 400, 192, 352}};
    Stamped s(line, world);
    const PopulatedVoxel voxels[] = {
        {"pylon before the band", 64, 5, 16, Ids::Concrete}, {"none in the band", 96, 5, 16, 0},
        {"pylon after it", 128, 5, 16, Ids::Concrete},       {"none in the span", 160, 5, 16, 0},
        {"none in the span", 224, 5, 16, 0},                 {"pylon after the span", 416, 5, 16, Ids::Concrete},
    };
    ExpectVoxels(s, voxels);
}

TEST(RailPopulatorTest, CrossingPiersStand8To64FromTheirHumpInsideTheLeg)
{
    struct Case {
        const char* Name;
        std::int64_t A1;
        std::function<bool(std::int64_t, std::int64_t)> Building;
        std::int64_t Before, After;
    };
    const auto none = [](std::int64_t, std::int64_t) { return false; };
    // A pier is 6 wide and its distance counts from the side facing the hump: 87 ... 92 and 108
    // ... 113 are both 8 from 100. The farthest places are 31 ... 36 and 164 ... 169, at 64. A
    // building that covers 31 and 169 leaves neither side a place; one that stops at 37 and 163
    // leaves exactly these. A pier may stand up to 14 past the leg's end: 113 fits an end at 99
    // but not at 98.
    const Case cases[] = {
        {"clear", 3004, none, 87, 108},
        {"blocked near", 3004, [](std::int64_t x, std::int64_t) { return x >= 80 && x <= 120; }, 74, 121},
        {"blocked to 64", 3004, [](std::int64_t x, std::int64_t) { return x >= 31 && x <= 169; }, Missing, Missing},
        {"just clear at 64", 3004, [](std::int64_t x, std::int64_t) { return x >= 37 && x <= 163; }, 31, 164},
        {"leg ends just past the pier", 99, none, 87, 108},
        {"leg ends too soon", 98, none, 87, Missing},
    };
    for (const Case& c : cases) {
        SmallWorld world;
        world.Building = c.Building;
        const SupportLine line(30, {{true, -3004, c.A1, 16}});
        Stamped s(line, world);
        const DeckHump hump{0, 100, 30};
        // The last argument is the direction along the leg, -1 before the hump and 1 after it.
        EXPECT_EQ(s.Stage().FindCrossingPierAnchor(line.View(), world, hump, -1), c.Before) << c.Name;
        EXPECT_EQ(s.Stage().FindCrossingPierAnchor(line.View(), world, hump, 1), c.After) << c.Name;
    }
    // A pier fills the whole bed under the deck slab.
    const SmallWorld world;
    SupportLine line(30);
    line.Humps = {{0, 100, 30}};
    Stamped s(line, world);
    // Unlike a pylon, which is 10 wide across the line, a pier takes all of z 2 ... 29. It too
    // ends at 28, under the slab.
    const PopulatedVoxel voxels[] = {
        {"pier", 87, 1, 2, Ids::Concrete},     {"pier", 92, 28, 29, Ids::Concrete},
        {"pier after", 108, 14, 16, Ids::Concrete}, {"under the hump", 100, 10, 16, 0},
        {"beside the pier", 93, 10, 16, 0},    {"outside the bed", 87, 10, 1, 0},
    };
    ExpectVoxels(s, voxels);
}

TEST(RailPopulatorTest, BridgeTowersStand32OverTheDeckWithCablesAndHangers)
{
    // Towers at 32 and 672 (centres 35 and 675) over a deck at 30: tops at 62; the cables at
    // z 1 and 30 sag to 38 mid-span.
    struct CableCase {
        std::int64_t TopA, TopB, Q, Y;
    };
    const Span span{0, 0, 2000, 32, 672};
    // At 51, 16 along a span of 640, a parabola with a sag of 24 drops 2.34, which counts as 2 and
    // gives 60. The last case shows that chord and sag are cut to whole numbers separately: at 356
    // the chord has risen 16.05, to 46, the sag is just under 24 and counts as 23, and 46 - 23 =
    // 23. Cutting only the final result would give 22.
    const CableCase cables[] = {
        {62, 62, 35, 62},  {62, 62, 355, 38}, {62, 62, 675, 62}, {62, 62, 51, 60},
        {62, 30, 36, 62}, // the chord falls 32 over 640: truncated to 0 after one voxel
        {30, 62, 356, 23},
    };
    for (const CableCase& c : cables)
        EXPECT_EQ(RailPopulator::CableY(span, c.TopA, c.TopB, c.Q), c.Y) << c.TopA << " " << c.TopB << " " << c.Q;

    SmallWorld world;
    // A single road column under a tower leg: that column must stay free while its neighbour at x
    // = 32 is still built.
    world.Road = [](std::int64_t x, std::int64_t z) { return x == 33 && z == 1; };
    SupportLine line(30);
    line.Spans = {span};
    Stamped s(line, world);
    // The beam joins the tower's legs at 61 and 62, high over the rails. Hangers start from the
    // tower's centre at 35 and follow every 16, at 51, 67 and so on, from d + 1 = 31 up to just
    // under the cable: at 51 the cable is at 60, so the hanger ends at 59.
    const PopulatedVoxel voxels[] = {
        {"tower leg", 32, 1, 1, Ids::Concrete},        {"tower leg top", 32, 62, 30, Ids::Concrete},
        {"over the tower", 32, 63, 30, 0},             {"no leg on the road", 33, 10, 1, 0},
        {"cross beam", 34, 61, 16, Ids::Concrete},     {"cross beam", 34, 62, 2, Ids::Concrete},
        {"under the beam", 34, 60, 16, 0},             {"track under the tower", 34, 31, 7, Ids::Rail},
        {"cable past the tower", 38, 62, 1, Ids::Metal}, {"cable steps down", 42, 61, 1, Ids::Metal},
        {"cable mid-span", 355, 38, 30, Ids::Metal},   {"under the cable", 355, 37, 16, 0},
        {"hanger foot", 51, 31, 1, Ids::Metal},        {"hanger top", 51, 59, 30, Ids::Metal},
        {"cable over the hanger", 51, 60, 30, Ids::Metal}, {"no hanger off the pitch", 52, 40, 1, 0},
        {"hanger 16 on", 67, 40, 30, Ids::Metal},      {"far tower leg", 675, 40, 1, Ids::Concrete},
        {"no support in the span", 96, 10, 16, 0},
    };
    ExpectVoxels(s, voxels);
    // With the far tower at 676 the last hanger on the pitch, at 675, stands within 6 of it.
    SupportLine shorter(30);
    // The far tower's centre moves to 679. The hanger at 35 + 40 * 16 = 675 is then only 4 from it
    // and is left out, while the one at 659, 20 away, stays.
    shorter.Spans = {{0, 0, 2000, 32, 676}};
    Stamped t(shorter, world);
    const PopulatedVoxel near[] = {{"hanger 20 from the tower", 659, 40, 30, Ids::Metal},
                                   {"none 4 from it", 675, 40, 30, 0}};
    ExpectVoxels(t, near, "shorter span: ");
}

TEST(RailPopulatorTest, BufferStopsCloseTheTrackBeyondBothEnds)
{
    // F at x = -2900 with its platform side +1: the stop stands at -3018 ... -3015, S's at 3015
    // ... 3018.
    const SmallWorld world;
    // The leg is drawn out to 3030 so that it runs on past both stops.
    const SupportLine line(5, {{true, -3030, 3030, 16}});
    Stamped s(line, world);
    // With d = 5 the two outer rows span the whole bed at 6 and 7. The two inner rows are
    // narrower, z 5 ... 26, and the first of them carries the red lamps at 8. Rails are still
    // there at -3014, one column before the stop. The stop at S mirrors this one.
    const PopulatedVoxel voxels[] = {
        {"end row", -3018, 6, 2, Ids::Concrete},     {"end row top", -3017, 7, 29, Ids::Concrete},
        {"over it", -3018, 8, 16, 0},                {"lamp row", -3016, 8, 5, Ids::SignRed},
        {"lamp row edge", -3015, 7, 26, Ids::Concrete}, {"narrow", -3015, 7, 27, 0},
        {"before it", -3014, 6, 11, Ids::Rail},      {"S end row", 3018, 6, 2, Ids::Concrete},
        {"S lamp row", 3016, 8, 16, Ids::SignRed},   {"S before it", 3014, 7, 16, 0},
    };
    ExpectVoxels(s, voxels);
}

// The spawn city's trunk line east runs on a viaduct at z = -2116, its deck 36 at x = 3200: the
// chunk over it gets its rails, and a chunk more than 34 above every deck of the routes there
// gets nothing, empty as it came.
TEST(RailPopulatorTest, AChunkMoreThan34AboveEveryDeckIsLeftAlone)
{
    const auto network = PopulatorNetwork();
    const RailPopulator stage(network);
    // Starting from the lowest value lets the assertion below fail if no route crosses the area,
    // instead of going on with a meaningless height.
    std::int32_t top = std::numeric_limits<std::int32_t>::min();
    for (const RouteGeomPtr& g : network->RoutesIntersecting(3200, -2144, 3231, -2113))
        top = std::max(top, RouteGeom::MaxDeckTop(*network->ProfileFor(*g), *network->HumpsFor(*g)));
    ASSERT_GE(top, 36);
    // This chunk covers x 3200 ... 3231, y 32 ... 63 and z -2144 ... -2113, the same area the
    // routes were asked for.
    Chunk32 deck({100, 1, -67});
    stage.Populate(deck);
    EXPECT_FALSE(deck.IsEmpty);
    // The rail is 9 off the centre line, as z 7 is from 16 in the small world, and one above the
    // deck. Subtracting the chunk's corner gives local y 5 and z 19.
    EXPECT_EQ(deck.Get(0, 37 - 32, -2116 - 9 + 2144), Ids::Rail);
    EXPECT_EQ(deck.Get(0, 36 - 32, -2116 + 2144), Ids::Concrete);
    // The lowest chunk whose bottom is at least 35 above the highest deck; adding 31 makes the
    // division round up. With top = 36 the limit is 71, and (71 + 31) / 32 gives chunk 3, whose
    // bottom is at 96.
    const auto above = static_cast<std::int32_t>(Core::FloorDiv(std::int64_t{top} + 35 + 31, 32));
    for (const std::int32_t cy : {above, above + 3}) {
        Chunk32 sky({100, cy, -67});
        stage.Populate(sky);
        // The flag alone would not reveal voxels written without clearing it, so the contents are
        // checked too.
        EXPECT_TRUE(sky.IsEmpty) << cy;
        EXPECT_TRUE(std::all_of(sky.Voxels.begin(), sky.Voxels.end(), [](std::uint16_t v) { return v == 0; })) << cy;
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
