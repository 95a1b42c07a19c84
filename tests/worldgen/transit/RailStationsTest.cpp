/*
 * Checks the stations the rail stage writes, voxel by voxel. Most tests build one straight route
 * at a chosen deck level, set what the station is told about its surroundings, and read voxels
 * through a small cache that stamps a chunk when it is first asked for. Route, stops and
 * surroundings must therefore be complete before the first read. Tables of named voxels then
 * compare the result, with material 0 wherever a part must be absent. The last test looks for a
 * terminal, a through hub and a stop in a generated world and expects the same measures there.
 */
#include "worldgen/transit/RailPopulator.hpp"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/SharedOutdoorWorld.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/transit/StationGeometry.hpp"

namespace Kestrelmoor::WorldGen::Transit {
namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;
using Core::Worlds::ChunkCoord;
using Member = RailNetworkGen::ComplexMember;
using Pred = std::function<bool(std::int64_t, std::int64_t)>;

const Pred Nowhere = [](std::int64_t, std::int64_t) { return false; };

// What a station sees around it: flat ground at 0 unless told otherwise, roads and buildings
// where the predicates say, and the network's answers about the station as the test sets them.
struct StationWorld final : RailPopulator::Surroundings {
    std::function<std::int32_t(std::int64_t, std::int64_t)> GroundAt = [](std::int64_t, std::int64_t) { return 0; };
    Pred Road = Nowhere;
    Pred Building = Nowhere;
    // One answer for both ends of the route: true gives terminals, false through hubs. The chunk
    // cache reads it too, to decide on buffer stops.
    bool Terminus = true;
    // Another platform group beyond the half towards +dir, towards -dir.
    bool GroupPlus = false;
    bool GroupMinus = false;
    // The terminal next door on that side, given with its half because the way it ends decides how
    // much is shared. Empty means the side is free.
    std::optional<Member> NeighbourPlus;
    std::optional<Member> NeighbourMinus;
    // Handed out only for the stop whose leg and along match it; see TryGetHostSpec.
    std::optional<RailHostSpec> Host;
    RailNetworkGen::HostResolution Resolution;
    RailNetworkGen::InterchangeMatch Partner;

    std::int32_t Ground(std::int64_t x, std::int64_t z) const override { return GroundAt(x, z); }
    std::uint16_t RoadSurface(std::int64_t x, std::int64_t z) const override { return Road(x, z) ? Ids::Asphalt : 0; }
    bool BuildingAt(std::int64_t x, std::int64_t z) const override { return Building(x, z); }
    bool EnvelopeBlocksBand(const RouteGeom&, std::int64_t, std::int64_t, std::int32_t, std::int32_t) const override
    {
        // No band is ever blocked in this world, so a part missing from the tables is missing for
        // some other reason.
        return false;
    }
    bool IsServiceTerminus(const RouteGeom&, bool) const override { return Terminus; }
    bool HubGroupBeyond(const StationHalf&, std::int32_t dir) const override
    {
        return dir > 0 ? GroupPlus : GroupMinus;
    }
    std::optional<Member> TerminalNeighbor(const StationHalf&, std::int32_t dir) const override
    {
        return dir > 0 ? NeighbourPlus : NeighbourMinus;
    }
    bool TryGetHostSpec(const RouteGeom&, std::int32_t leg, std::int64_t along, RailHostSpec& host) const override
    {
        // A miss also clears the output, so a caller reusing one record cannot read the previous
        // stop's host.
        if (!Host || Host->Leg != leg || Host->Anchor != along) {
            host = {};
            return false;
        }
        host = *Host;
        return true;
    }
    RailNetworkGen::HostResolution HostResolve(const RouteGeom&, const RailHostSpec&) const override
    {
        return Resolution;
    }
    RailNetworkGen::InterchangeMatch InterchangePartner(const RouteGeom&, const RouteStop&) const override
    {
        return Partner;
    }
};

// Only the anchor's x and the tower end vary. The tests also use it for the neighbours' halves,
// where the rest of the fields keep their defaults.
StationHalf EndHalf(std::int64_t x, std::int32_t towerEnd)
{
    StationHalf h;
    h.AnchorX = x;
    h.AnchorZ = 16;
    h.AlongX = true;
    h.Side = 1;
    h.TowerEnd = towerEnd;
    return h;
}

// One route along X at z = 16 from -3004 to 3004, its deck at one level; F stands at x = -2900
// (its overrun towards -X, its towers towards +X), S at 2900. The stations stand a level higher,
// on the deck. Line colour 2: yellow.
struct StationLine {
    RouteGeom Geom;
    RouteProfile Profile;
    std::vector<RouteStop> Stops;

    // Takes the deck's level, not the platform's: 10 here puts the platforms at 11.
    explicit StationLine(std::int32_t level, bool town = false) : Geom(MakeGeom(town)), Profile(LevelProfile(level)) {}

    static RouteGeom MakeGeom(bool town)
    {
        RouteGeom g;
        g.F = EndHalf(-2900, 1);
        g.S = EndHalf(2900, -1);
        g.F.Town = g.S.Town = town;
        // One leg carries the whole route, reaching 104 columns past each anchor, so the tracks
        // have room to run on behind the stations.
        g.Legs = std::make_shared<const std::vector<RouteLeg>>(std::vector<RouteLeg>{{true, -3004, 3004, 16}});
        g.Order = {5, 7, 2};
        g.Line.ColorIndex = 2;
        // Comes after the legs and both halves because it is worked out from them.
        g.Bounds = RouteGeom::ComputeBounds(*g.Legs, g.F, g.S);
        return g;
    }
    static RouteProfile LevelProfile(std::int32_t level)
    {
        // The leg starts at FloorDiv(-3004, 64) = -47; plain division would cut it to -46. The
        // single level holds for the whole leg, and the last two arguments set both stations one
        // above it.
        return RouteProfile({Core::FloorDiv(-3004, 64)}, {{level}}, level + 1, level + 1);
    }

    // Put together anew at each call, so stops assigned after construction are included, provided
    // no chunk has been stamped yet.
    RailPopulator::Route View() const { return {Geom, Profile, {}, std::nullopt, {}, Stops}; }
};

std::shared_ptr<const RailNetworkGen> StationNetwork()
{
    // The returned pointer aims at the network but shares ownership of the whole outdoor world,
    // which keeps the world alive as long as a stage holds it.
    const auto outdoor = Outdoor::SharedOutdoorWorld(77);
    return {outdoor, &outdoor->RailGeometry()};
}

// The chunks the stage writes for one route through its three passes, each made on first ask.
class StationChunks {
public:
    // Keeps references only: line and world must outlive this object. Changing either after a
    // chunk was read leaves that chunk as it was, which is why the tests make a new one for each
    // case.
    StationChunks(const StationLine& line, const StationWorld& world) : m_line(line), m_world(world) {}

    std::uint16_t At(std::int64_t x, std::int64_t y, std::int64_t z)
    {
        // Floor division keeps negative positions right: x = -2900 lies in chunk -91 at local 12,
        // since -91 * 32 = -2912. Truncation would name chunk -90.
        const ChunkCoord c{static_cast<std::int32_t>(Core::FloorDiv(x, 32)),
                           static_cast<std::int32_t>(Core::FloorDiv(y, 32)),
                           static_cast<std::int32_t>(Core::FloorDiv(z, 32))};
        const Chunk32* chunk = nullptr;
        // A linear search will do, as a table touches few chunks. The pointer leads to the chunk
        // itself, not into the vector, so it stays good when the vector grows.
        for (const auto& [coord, held] : m_chunks)
            if (coord == c)
                chunk = held.get();
        if (!chunk) {
            auto fresh = std::make_unique<Chunk32>(c);
            const auto route = m_line.View();
            m_stage.StampStructures(*fresh, route, m_world);
            RailPopulator::StampRails(*fresh, route);
            // Whether an end gets a buffer stop is decided here and not in the stamping call. Both
            // ends are done alike, as Terminus answers for both.
            if (m_world.Terminus) {
                RailPopulator::StampBufferStop(*fresh, route, true);
                RailPopulator::StampBufferStop(*fresh, route, false);
            }
            chunk = fresh.get();
            m_chunks.emplace_back(c, std::move(fresh));
        }
        return chunk->Get(static_cast<int>(Core::FloorMod(x, 32)), static_cast<int>(Core::FloorMod(y, 32)),
                          static_cast<int>(Core::FloorMod(z, 32)));
    }

private:
    const StationLine& m_line;
    const StationWorld& m_world;
    RailPopulator m_stage{StationNetwork()};
    std::vector<std::pair<ChunkCoord, std::unique_ptr<Chunk32>>> m_chunks;
};

// Positions are world coordinates. Material 0 demands that nothing stands there, which is how the
// tables pin down where a part ends.
struct StationVoxel {
    const char* Name;
    std::int64_t X, Y, Z;
    std::uint16_t Material;
};

void ExpectStation(StationChunks& s, const std::vector<StationVoxel>& voxels, const std::string& where)
{
    // Goes on after a mismatch, so one run lists each wrong voxel of the table together with its
    // case and name.
    for (const StationVoxel& v : voxels)
        EXPECT_EQ(s.At(v.X, v.Y, v.Z), v.Material)
            << where << ": " << v.Name << " at (" << v.X << ", " << v.Y << ", " << v.Z << ")";
}

// Has to agree with the colour index 2 set in MakeGeom: stripes, end walls and portals are all
// expected in the line's colour.
constexpr std::uint16_t Yellow = Ids::SignYellow;

// ---- Terminals. F's frame: along i lies at x = -2900 - i, across b at z = 16 + b; its towers'
// along a at x = -2836 + a. The deck is at 10, the platforms at 11.

TEST(RailStationsTest, ATerminalHasPlatformsAShedAHeadHouseStepsTowersAndACrossover)
{
    StationWorld world;
    // Ground 4 lies 7 under the platforms, which leaves height for stair towers, front steps and
    // wall foundations at once.
    world.GroundAt = [](std::int64_t, std::int64_t) { return 4; };
    const StationLine line(10);
    StationChunks s(line, world);
    // Rows often come in pairs on either side of a boundary. The platform edge, for one, is
    // expected at x = -2963 (i = 63) and plain deck at -2964 (i = 64). Heights follow the platform
    // at 11: the shed's crown is 24 above it at 35, the house roof 25 above it at 36.
    const std::vector<StationVoxel> voxels{
        {"platform edge", -2900, 11, 30, Ids::PlatformEdge},
        {"edge on the other side", -2900, 11, 2, Ids::PlatformEdge},
        {"edge up to 63", -2963, 11, 30, Ids::PlatformEdge},
        {"plain deck from 64", -2964, 11, 30, Ids::PlatformDeck},
        {"platform slab", -2900, 9, 39, Ids::Concrete},
        {"platform's far end", -3018, 11, 39, Ids::PlatformDeck},
        {"the tower's landing at the platform's end", -2835, 11, 30, Ids::PlatformDeck},
        {"bench seat", -2906, 12, 38, Ids::FurnitureWood},
        {"bench back", -2909, 13, 39, Ids::WoodDark},
        {"between benches", -2905, 12, 38, 0},
        {"bench on the other side", -2922, 12, -6, Ids::FurnitureWood},
        {"roof crown at a rib", -2900, 35, 16, Ids::Metal},
        {"roof crown", -2905, 35, 16, Ids::Glass},
        {"under the crown", -2905, 34, 16, 0},
        {"eaves", -2905, 25, 42, Ids::Glass},
        {"eaves on the other side", -2905, 25, -10, Ids::Glass},
        {"wall plinth", -2905, 14, 42, Ids::Sandstone},
        {"wall glass", -2905, 15, 42, Ids::Glass},
        {"wall glass top", -2905, 24, 42, Ids::Glass},
        {"pier", -2916, 20, 42, Ids::Sandstone},
        {"pier foot on the ground", -2916, 5, 42, Ids::Sandstone},
        {"pier under the floor", -2916, 10, 42, Ids::Sandstone},
        {"shed floor", -2905, 11, 40, Ids::Concrete},
        {"no wall at the shed's end", -2965, 20, 42, 0},
        {"gable top", -2833, 35, 16, Ids::Sandstone},
        {"gable bottom", -2833, 32, 16, Ids::Sandstone},
        {"under the gable", -2833, 31, 16, 0},
        {"gable wall over the door", -2833, 24, 41, Ids::Sandstone},
        {"the tower's door through the gable", -2833, 15, 41, 0},
        {"gable wall on the ground", -2833, 5, 41, Ids::Sandstone},
        {"house floor", -3035, 11, 16, Ids::PlatformDeck},
        {"house slab", -3035, 10, 16, Ids::Concrete},
        {"house roof", -3035, 36, 16, Ids::RoofSlate},
        {"inside the house", -3035, 20, 20, 0},
        {"street door", -3050, 15, 16, 0},
        {"window over the door", -3050, 25, 16, Ids::Glass},
        {"front wall", -3050, 15, 26, Ids::Sandstone},
        {"front window", -3050, 20, 29, Ids::Glass},
        {"parapet", -3050, 37, 16, Ids::Sandstone},
        {"foundation", -3050, 5, 16, Ids::Sandstone},
        {"way in from the platform", -3019, 15, 34, 0},
        {"back wall", -3019, 15, 26, Ids::Sandstone},
        {"way in over the tracks", -3019, 20, 16, 0},
        {"over the tracks' way in", -3019, 26, 16, Ids::Glass},
        {"side window", -3035, 20, 45, Ids::Glass},
        {"side wall on the other side", -3035, 20, -13, Ids::Sandstone},
        {"departure board", -3022, 19, 16, Ids::ScreenDark},
        {"board frame", -3022, 19, 23, Ids::Metal},
        {"board leg", -3022, 13, 9, Ids::Metal},
        {"counter", -3047, 12, 25, Ids::CounterTop},
        {"till", -3047, 13, 29, Ids::Till},
        {"till on the other side", -3047, 13, 3, Ids::Till},
        {"concourse bench", -3029, 12, -4, Ids::FurnitureWood},
        {"ceiling light", -3031, 35, 28, Ids::TunnelLight},
        {"top step", -3051, 10, 16, Ids::StepStreet},
        {"under the step", -3051, 5, 16, Ids::Sandstone},
        {"over the step", -3051, 11, 16, 0},
        {"cheek wall", -3051, 12, 23, Ids::Sandstone},
        {"over the cheek wall", -3051, 13, 23, 0},
        {"last step", -3062, 5, 16, Ids::StepStreet},
        {"ground meets the steps", -3063, 5, 16, 0},
        {"tower roof", -2826, 24, 56, Ids::StationCanopy},
        {"tower roof on the other side", -2826, 24, -24, Ids::StationCanopy},
        {"tower floor", -2826, 4, 56, Ids::PlatformDeck},
        {"pillar", -2836, 5, 51, Ids::Concrete},
        {"pillar under the roof", -2836, 23, 51, Ids::Concrete},
        {"landing", -2834, 11, 36, Ids::PlatformDeck},
        {"over the landing", -2834, 23, 36, 0},
        {"first step up", -2808, 5, 51, Ids::StairStone},
        {"stair rail", -2808, 6, 56, Ids::Metal},
        {"top landing", -2832, 11, 54, Ids::PlatformDeck},
        {"under the top landing", -2832, 10, 54, Ids::Concrete},
        {"crossover between the tracks", -2770, 11, 16, Ids::Rail},
        {"crossover's other rail", -2770, 11, 20, Ids::Rail},
        {"beside the crossover", -2770, 11, 17, 0},
        {"before the crossover", -2789, 11, 16, 0},
        {"buffer stop", -3018, 12, 16, Ids::Concrete},
    };
    ExpectStation(s, voxels, "terminal");
}

TEST(RailStationsTest, NeighbouringTerminalsShareFloorsAndWallsAndTheMinusSideTakesTheDesks)
{
    // A neighbour ending the same way (its overrun towards -X like F's), or the other way.
    const Member same{true, EndHalf(-2900, 1)};
    // Its anchor is far from F's, yet the shared floor is still expected beside F: what counts is
    // which way the neighbour ends, not where this half says it stands.
    const Member opposite{false, EndHalf(2900, -1)};
    struct Case {
        const char* Name;
        std::optional<Member> Plus, Minus;
        // Near is read 5 along from the anchor and far 100 along, on +Side. Desks covers the
        // departure board and the tills.
        bool JoinedNear, JoinedFar, HouseWallPlus, Desks, JoinedMinus, HouseWallMinus;
    };
    // A neighbour ending the same way is joined over the full length, head house included, so the
    // wall between the houses goes. One ending the opposite way shares only the near part and both
    // houses keep their walls. Of two joined houses only the one towards -Side has desks: F keeps
    // them with the neighbour on +Side and loses them with it on -Side.
    const Case cases[] = {
        {"alone", std::nullopt, std::nullopt, false, false, true, true, false, true},
        {"same way on +Side", same, std::nullopt, true, true, false, true, false, true},
        {"opposite way on +Side", opposite, std::nullopt, true, false, true, true, false, true},
        {"same way on -Side", std::nullopt, same, false, false, true, false, true, false},
        {"opposite way on -Side", std::nullopt, opposite, false, false, true, true, true, true},
    };
    const StationLine line(10);
    for (const Case& c : cases) {
        StationWorld world;
        world.NeighbourPlus = c.Plus;
        world.NeighbourMinus = c.Minus;
        StationChunks s(line, world);
        // Turns a part that must not stand into material 0, so absence is checked as strictly as
        // presence.
        const auto pick = [](bool on, std::uint16_t m) { return on ? m : std::uint16_t{0}; };
        const std::vector<StationVoxel> voxels{
            {"shared floor near", -2905, 11, 44, pick(c.JoinedNear, Ids::PlatformDeck)},
            {"slab under it", -2905, 10, 48, pick(c.JoinedNear, Ids::Concrete)},
            {"glazed gap", -2905, 25, 44, pick(c.JoinedNear, Ids::Glass)},
            {"side wall near", -2905, 20, 42, pick(!c.JoinedNear, Ids::Glass)},
            {"shed floor beside the wall", -2905, 11, 41, c.JoinedNear ? Ids::PlatformDeck : Ids::Concrete},
            {"shared floor far", -3000, 11, 44, pick(c.JoinedFar, Ids::PlatformDeck)},
            {"side wall far", -3000, 20, 42, pick(!c.JoinedFar, Ids::Glass)},
            {"house wall", -3035, 20, 45, pick(c.HouseWallPlus, Ids::Glass)},
            {"board", -3022, 19, 16, pick(c.Desks, Ids::ScreenDark)},
            {"till", -3047, 13, 29, pick(c.Desks, Ids::Till)},
            {"shared floor on -Side", -2905, 11, -12, pick(c.JoinedMinus, Ids::PlatformDeck)},
            {"house wall on -Side", -3035, 20, -13, pick(c.HouseWallMinus, Ids::Sandstone)},
        };
        ExpectStation(s, voxels, c.Name);
    }
}

TEST(RailStationsTest, FrontStepsRunDownToTheGroundAndNotOverRoadsOrBuildings)
{
    // k along from the anchor (the front at 150), b across; the steps fall one level every two
    // along from 10 at k = 151.
    const auto k = [](std::int64_t x) { return -2900 - x; };
    struct Case {
        const char* Name;
        std::function<std::int32_t(std::int64_t, std::int64_t)> Ground;
        Pred Road, Building;
        std::int64_t LastStep; // 0: no steps
    };
    // Ignores the position and gives the same height everywhere.
    const auto flat = [](std::int32_t g) { return [g](std::int64_t, std::int64_t) { return g; }; };
    // High at the probe (158), a pit at 0 beyond it, rising to 5 from 162 on (or never).
    const auto pit = [k](bool rises) {
        // Separates the height at the probe from the height the steps really run down to: 9 at 158
        // lets steps be built at all, while the ground after it decides where they end.
        return [k, rises](std::int64_t x, std::int64_t) {
            const std::int64_t at = k(x);
            if (at < 151)
                return 4;
            if (at == 158)
                return 9;
            return at >= 162 && rises ? 5 : 0;
        };
    };
    // Marks a single column in the station's own frame, b being z less the line's 16, so a case
    // can move an obstacle by one column.
    const auto near = [k](std::int64_t along, std::int64_t b) {
        return [k, along, b](std::int64_t x, std::int64_t z) { return k(x) == along && z - 16 == b; };
    };
    // On flat ground 4 the step at 162 is at 5 and the next would be level with the ground, so 162
    // is the last. Over the pit the steps go on to level 1 at 170. Ground 0 at the probe gives
    // none. Obstacles count along the full reach to 170, even where the steps end at 162, and
    // across as far as the cheek walls at 7: one column further out, at 171 or -8, they no longer
    // matter.
    const Case cases[] = {
        {"flat ground 4", flat(4), Nowhere, Nowhere, 162},
        {"ground rising to meet them", pit(true), Nowhere, Nowhere, 161},
        {"a pit down to 0", pit(false), Nowhere, Nowhere, 170},
        {"flat ground at 0", flat(0), Nowhere, Nowhere, 0},
        {"a road at their far end", flat(4), near(170, 0), Nowhere, 0},
        {"a road past them", flat(4), near(171, 0), Nowhere, 162},
        {"a building in a cheek wall", flat(4), Nowhere, near(151, -7), 0},
        {"a building beside them", flat(4), Nowhere, near(151, -8), 162},
    };
    const StationLine line(10);
    for (const Case& c : cases) {
        StationWorld world;
        world.GroundAt = c.Ground;
        world.Road = c.Road;
        world.Building = c.Building;
        StationChunks s(line, world);
        const bool any = c.LastStep != 0;
        // The steps and their side walls stand or fall together, so both are read even when none
        // are expected.
        std::vector<StationVoxel> voxels{{"top step", -3051, 10, 16, any ? Ids::StepStreet : std::uint16_t{0}},
                                         {"cheek wall", -3051, 12, 9, any ? Ids::Sandstone : std::uint16_t{0}}};
        if (any) {
            const std::int64_t x = -2900 - c.LastStep;
            // Whole-number division gives two columns per level: 151 is at 10, 161 and 162 are
            // both at 5.
            const std::int64_t y = 11 - (c.LastStep - 149) / 2;
            voxels.push_back({"last step", x, y, 16, Ids::StepStreet});
            // After an even column the next step would be one lower, after an odd one on the same
            // level. For 162 that means reading 163 at level 4, for 161 reading 162 at level 5.
            voxels.push_back({"none past it", x - 1, y - (c.LastStep % 2 == 0 ? 1 : 0), 16, 0});
        }
        ExpectStation(s, voxels, c.Name);
    }
}

TEST(RailStationsTest, StairTowersStandWhereNoGroupLiesBeyondAndThePlatformIsTwoUp)
{
    struct Case {
        const char* Name;
        std::int32_t Ground;
        bool GroupPlus;
        bool Hub;
        bool TowerPlus, TowerMinus;
        // The tower's floor takes the ground's height but not less than 1: ground 9 gives 9,
        // ground 0 gives 1. Where no tower stands the value is not used.
        std::int64_t Floor;
    };
    // The ground heights bracket two limits under a platform at 11. A terminal has towers over
    // ground 9 and none over 10; a through hub has them over 5 and none over 6. A group beyond
    // takes away the tower on its own side only.
    const Case cases[] = {
        {"alone over ground 0", 0, false, false, true, true, 1},
        {"platform 2 over the ground", 9, false, false, true, true, 9},
        {"platform 1 over the ground", 10, false, false, false, false, 0},
        {"a group beyond on +Side", 0, true, false, false, true, 1},
        {"through hub 6 over the ground", 5, false, true, true, true, 5},
        {"through hub 5 over the ground", 6, false, true, false, false, 0},
        {"through hub with a group beyond", 0, true, true, false, true, 1},
    };
    const StationLine line(10);
    for (const Case& c : cases) {
        StationWorld world;
        world.GroundAt = [g = c.Ground](std::int64_t, std::int64_t) { return g; };
        world.GroupPlus = c.GroupPlus;
        world.Terminus = !c.Hub;
        StationChunks s(line, world);
        const auto pick = [](bool on, std::uint16_t m) { return on ? m : std::uint16_t{0}; };
        std::vector<StationVoxel> voxels{
            {"roof on +Side", -2826, 24, 56, pick(c.TowerPlus, Ids::StationCanopy)},
            {"roof on -Side", -2826, 24, -24, pick(c.TowerMinus, Ids::StationCanopy)},
        };
        // Reading the floor on -Side is enough: in each case with a tower at all, one stands
        // there.
        if (c.TowerMinus)
            voxels.push_back({"floor", -2826, c.Floor, -24, Ids::PlatformDeck});
        ExpectStation(s, voxels, c.Name);
    }
}

TEST(RailStationsTest, ARouteEndThatIsNoTerminusGetsAThroughHub)
{
    // The hub's frame runs along +X from the anchor: along a at x = -2900 + a.
    struct Case {
        const char* Name;
        bool Groups;
    };
    const StationLine line(10);
    for (const Case c : {Case{"between no groups", false}, Case{"between two groups", true}}) {
        StationWorld world;
        world.Terminus = false;
        // Sets both sides together, so the table can read one value for +Side and -Side.
        world.GroupPlus = world.GroupMinus = c.Groups;
        StationChunks s(line, world);
        const auto pick = [](bool on, std::uint16_t m) { return on ? m : std::uint16_t{0}; };
        // The first rows make sure nothing of a terminal is left. Stripes are two wide and 32
        // apart: yellow at a = 0 and 32, plain at 2. The hall's floor is 19 and its roof 31 above
        // the platform, at 30 and 42. Between two groups the platform and hall floors run on
        // sideways, while the towers and the lower side of the end wall go.
        const std::vector<StationVoxel> voxels{
            {"no shed", -2905, 35, 16, 0},
            {"no head house", -3035, 36, 16, 0},
            {"no crossover", -2770, 11, 16, 0},
            {"platform stripe", -2900, 11, 35, Yellow},
            {"past the stripe", -2898, 11, 35, Ids::PlatformDeck},
            {"next stripe", -2868, 11, 35, Yellow},
            {"platform edge", -2900, 11, 30, Ids::PlatformEdge},
            {"platform's end", -2964, 11, 30, Ids::PlatformEdge},
            {"past the platform", -2965, 11, 30, 0},
            {"bench", -2894, 12, 38, Ids::FurnitureWood},
            {"hall slab", -2900, 29, 16, Ids::Concrete},
            {"hall floor", -2900, 30, 16, Ids::WoodFloor},
            {"hall roof", -2900, 42, 16, Ids::RoofSlate},
            {"under the hall", -2900, 28, 16, 0},
            {"hall window", -2895, 34, 42, Ids::Glass},
            {"under the window", -2895, 32, 42, Ids::BrickRed},
            {"rib in the wall", -2932, 34, 42, Ids::BrickRed},
            {"hall leg", -2932, 5, 42, Ids::BrickRed},
            {"no leg off the rib", -2930, 5, 42, 0},
            {"end wall", -2948, 34, 16, Ids::BrickRed},
            {"line colour on the end wall", -2948, 31, 16, Yellow},
            {"beside the colour", -2948, 31, 26, Ids::BrickRed},
            {"end wall's foot", -2948, 28, 16, Ids::BrickRed},
            {"end wall down the side", -2948, 20, 41, pick(!c.Groups, Ids::BrickRed)},
            {"end wall's cap", -2948, 43, 16, Ids::BrickRed},
            {"towers", -2826, 24, 56, pick(!c.Groups, Ids::StationCanopy)},
            {"platform on to the next group", -2900, 11, 44, pick(c.Groups, Ids::PlatformDeck)},
            {"hall floor on to the next group", -2900, 30, 44, pick(c.Groups, Ids::WoodFloor)},
            {"on to the group on -Side", -2900, 11, -12, pick(c.Groups, Ids::PlatformDeck)},
        };
        ExpectStation(s, voxels, c.Name);
    }
}

TEST(RailStationsTest, TownHaltsHaveNoPlatformBenches)
{
    struct Case {
        const char* Name;
        bool Town, Terminus;
        // The same bench, 6 along from the anchor, in two frames: a terminal's runs towards -X and
        // gives -2906, a through hub's towards +X and gives -2894.
        std::int64_t BenchX;
    };
    // Pairs a town and a city station of either kind, so a missing bench can be put down to the
    // town alone.
    const Case cases[] = {
        {"terminal", false, true, -2906},
        {"town terminal", true, true, -2906},
        {"through hub", false, false, -2894},
        {"town through hub", true, false, -2894},
    };
    for (const Case& c : cases) {
        StationWorld world;
        world.Terminus = c.Terminus;
        const StationLine line(10, c.Town);
        StationChunks s(line, world);
        ExpectStation(s, {{"bench", c.BenchX, 12, 38, c.Town ? std::uint16_t{0} : Ids::FurnitureWood}}, c.Name);
    }
}

// ---- Stops. A stop at along 0 on the leg: along a lies at x = a, across b at z = 16 + b.

TEST(RailStationsTest, LowStopsTakeRampsHighOnesTowersAwayFromTheCrossing)
{
    struct Case {
        const char* Name;
        std::int32_t Ground;
        bool Interchange;
        // Where the crossing route meets this one, along the leg. It is given only in the cases
        // with an interchange.
        std::int64_t CrossAlong;
        std::vector<StationVoxel> Voxels;
    };
    // With the platform at 11, ground 6 is the last that takes ramps. They fall one level every
    // two along: from 10 at x = 64 to 7 at 71, and at 72 they would be level with the ground, so
    // nothing stands there. Ground 5 brings towers instead, and level ground needs neither. At an
    // interchange the tower takes the end away from the crossing: a crossing at 96 puts it at x =
    // -75, one at -96 at x = 74.
    const std::vector<Case> cases{
        {"5 over the ground",
         6,
         false,
         0,
         {{"ramp's top step", 64, 10, 30, Ids::StepStreet},
          {"fill under it", 64, 7, 30, Ids::Concrete},
          {"ramp step", 71, 7, 30, Ids::StepStreet},
          {"ramp meets the ground", 72, 6, 30, 0},
          {"ramp at the other end", -65, 10, 2, Ids::StepStreet},
          {"no tower", 74, 24, 56, 0}}},
        {"6 over the ground",
         5,
         false,
         0,
         {{"tower on +1", 74, 24, 56, Ids::StationCanopy},
          {"tower on -1", 74, 24, -24, Ids::StationCanopy},
          {"tower landing", 64, 10, 30, Ids::Concrete},
          {"no ramp", -65, 10, 30, 0}}},
        {"level with the ground", 11, false, 0, {{"no ramp", 64, 10, 30, 0}, {"no tower", 74, 24, 56, 0}}},
        {"crossing ahead",
         5,
         true,
         96,
         {{"tower behind", -75, 24, 56, Ids::StationCanopy}, {"none ahead", 74, 24, 56, 0}}},
        {"crossing behind",
         5,
         true,
         -96,
         {{"tower ahead", 74, 24, 56, Ids::StationCanopy}, {"none behind", -75, 24, 56, 0}}},
    };
    for (const Case& c : cases) {
        StationWorld world;
        world.GroundAt = [g = c.Ground](std::int64_t, std::int64_t) { return g; };
        StationLine line(10);
        // Has to be set before the first voxel is read, since a stamped chunk is not made again.
        line.Stops = {{0, 0, c.Interchange, c.CrossAlong, false}};
        StationChunks s(line, world);
        std::vector<StationVoxel> voxels = c.Voxels;
        // These rows hold at any ground height. They also tell a stop from a through hub, which
        // has the line's colour at this place on the end wall and stripes on its platform.
        voxels.push_back({"hall floor", 0, 30, 16, Ids::WoodFloor});
        voxels.push_back({"plain end wall", -48, 31, 16, Ids::BrickRed});
        voxels.push_back({"platform edge", 0, 11, 30, Ids::PlatformEdge});
        voxels.push_back({"no stripe", 0, 11, 35, Ids::PlatformDeck});
        ExpectStation(s, voxels, c.Name);
    }
}

TEST(RailStationsTest, AHostStopGetsPlatformsAndPortalsOnlyWhileItsDeckRunsLevel)
{
    // The building spans along -80 ... 80; deck and resolved deck top at 30.
    RailHostSpec host;
    // Leg and anchor have to equal those of the stop given below, or the test world answers that
    // there is no host.
    host.Leg = 0;
    host.Anchor = 0;
    host.AlongX = true;
    host.Cross = 16;
    host.AlongMin = -80;
    host.AlongMax = 80;
    struct Case {
        const char* Name;
        std::optional<RailHostSpec> Host;
        // Ok is whether the network finds the deck level through the building; Hosted is whether
        // the station is then built as one inside it.
        bool Ok;
        bool Hosted;
    };
    // Both a host record and a level deck are needed. If either is missing, the stop falls back to
    // the ordinary form with its own hall and towers.
    const Case cases[] = {
        {"resolves", host, true, true},
        {"deck not level through it", host, false, false},
        {"no host record", std::nullopt, true, false},
    };
    for (const Case& c : cases) {
        StationWorld world;
        world.Host = c.Host;
        world.Resolution = c.Ok ? RailNetworkGen::HostResolution{30, 2, true} : RailNetworkGen::HostResolution{};
        StationLine line(30);
        line.Stops = {{0, 0, false, 0, true}};
        StationChunks s(line, world);
        const auto pick = [](bool on, std::uint16_t m) { return on ? m : std::uint16_t{0}; };
        // The platform's edge and slab are expected in each case. What changes is the rest:
        // stripes and portals in the line's colour against a hall and towers. The portals stand at
        // the two ends of the span, -80 and 80, and x = 81 is already clear. Heights keep their
        // distance from the platform: the hall floor is at 31 + 19 = 50.
        const std::vector<StationVoxel> voxels{
            {"platform edge", 0, 31, 30, Ids::PlatformEdge},
            {"platform slab", 0, 29, 30, Ids::Concrete},
            {"stripe", 0, 31, 35, c.Hosted ? Yellow : Ids::PlatformDeck},
            {"portal post", -80, 35, 31, pick(c.Hosted, Yellow)},
            {"portal post on the other side", 80, 35, 1, pick(c.Hosted, Yellow)},
            {"lintel", 80, 48, 16, pick(c.Hosted, Yellow)},
            {"beside the portal", 81, 35, 31, 0},
            {"hall floor", 0, 50, 16, pick(!c.Hosted, Ids::WoodFloor)},
            {"towers", 74, 44, 56, pick(!c.Hosted, Ids::StationCanopy)},
        };
        ExpectStation(s, voxels, c.Name);
    }
}

TEST(RailStationsTest, TransferStairsLeadOnlyDownToTheCrossingRoutesPlatform)
{
    // The crossing route runs along Z at x = 96; its stop lies towards +Z.
    struct Case {
        const char* Name;
        bool Found;
        // The partner's platform level, to be held against this stop's own at 11.
        std::int32_t Level;
    };
    const Case cases[] = {{"partner 6 below", true, 5},
                          {"partner level", true, 11},
                          {"partner above", true, 12},
                          {"no partner", false, 5}};
    for (const Case& c : cases) {
        StationWorld world;
        // The match comes with no geometry, so the stairs have to follow from the partner's level
        // and stop. That stop is at 112 on a leg along Z and its crossing at 16, this line's z, so
        // it lies 96 towards +Z.
        world.Partner = {c.Found, nullptr, c.Found ? c.Level : 0,
                         c.Found ? RouteStop{0, 112, true, 16, false} : RouteStop{}};
        StationLine line(10);
        line.Stops = {{0, 0, true, 96, false}};
        StationChunks s(line, world);
        // Strictly below: a partner on the same level needs no stairs, and for a higher one none
        // are built from this side.
        const bool down = c.Found && c.Level < 11;
        const auto pick = [&](std::uint16_t m) { return down ? m : std::uint16_t{0}; };
        // The stair falls one level every two along Z: 11 at z = 40, 8 at 46, and from 52 on it is
        // down to 5, the partner's level, where the foot is platform deck. The railing round the
        // landing has to leave one gap, at z = 39, or nobody could get from the platform to the
        // stair.
        const std::vector<StationVoxel> voxels{
            {"landing", 70, 11, 32, pick(Ids::PlatformDeck)},
            {"landing slab", 70, 10, 32, pick(Ids::Concrete)},
            {"railing at the far end", 63, 12, 32, pick(Ids::QuayRailing)},
            {"railing by the track", 70, 12, 30, pick(Ids::QuayRailing)},
            {"railing towards the crossing", 81, 12, 38, pick(Ids::QuayRailing)},
            {"the way down", 81, 12, 39, 0},
            {"top step", 76, 11, 40, pick(Ids::StairStone)},
            {"step 6", 76, 8, 46, pick(Ids::StairStone)},
            {"fill under it", 76, 7, 46, pick(Ids::Concrete)},
            {"fill's foot", 76, 4, 46, pick(Ids::Concrete)},
            {"headroom", 76, 9, 46, 0},
            {"rail", 73, 9, 46, pick(Ids::QuayRailing)},
            {"rail on the other side", 81, 10, 46, pick(Ids::QuayRailing)},
            {"beside the stair", 82, 8, 46, 0},
            {"foot on the partner's level", 76, 5, 53, pick(Ids::PlatformDeck)},
        };
        ExpectStation(s, voxels, c.Name);
    }
}

// ---- The generated world.

// The voxel at a world position, through the whole chunk pipeline.
std::uint16_t GeneratedVoxel(const Generation::StandardWorld::Parts& parts, std::int64_t x, std::int64_t y,
                             std::int64_t z)
{
    // Split as in StationChunks::At, but the chunk comes from all stages together, so the expected
    // voxels must also survive what the others write.
    const ChunkCoord c{static_cast<std::int32_t>(Core::FloorDiv(x, 32)),
                       static_cast<std::int32_t>(Core::FloorDiv(y, 32)),
                       static_cast<std::int32_t>(Core::FloorDiv(z, 32))};
    return parts.Pipeline->GenerateChunk(c)->Get(static_cast<int>(Core::FloorMod(x, 32)),
                                                 static_cast<int>(Core::FloorMod(y, 32)),
                                                 static_cast<int>(Core::FloorMod(z, 32)));
}

// Around the spawn city of seed 77 the first terminal, through hub and intermediate stop of the
// routes there stand in the chunks the whole pipeline makes (the world holds no station inside a
// building: those are covered by the small world above).
TEST(RailStationsTest, TerminalsHubsAndStopsStandInTheGeneratedWorld)
{
    using G = StationGeometry;
    const auto parts = Generation::StandardWorld::Compose(77);
    const RailNetworkGen& net = *parts.RailNetwork;
    // AtF matters for the two kinds of route end and Stop for the intermediate stop; the field
    // that does not apply keeps a default.
    struct Found {
        RouteGeomPtr Geom;
        bool AtF = false;
        RouteStop Stop;
    };
    std::optional<Found> terminal, hub, stop;
    // Which stations turn up depends on the order of the list. That is why the checks below are
    // made relative to the level and frame of the one found, with no fixed coordinates.
    for (const RouteGeomPtr& g : net.RoutesIntersecting(-6000, -6000, 6000, 6000)) {
        if (net.EdgeCulled(*g))
            continue;
        for (const bool atF : {true, false}) {
            // A reference, so the assignment below fills the outer variable. The first end of
            // either kind wins and later ones are ignored.
            auto& slot = net.IsServiceTerminus(*g, atF) ? terminal : hub;
            if (!slot)
                slot = Found{g, atF, {}};
        }
        // Stops inside a building are passed over, because the checks below expect a hall of the
        // station's own.
        for (const RouteStop& s : *net.StopsFor(*g))
            if (!stop && !s.Host)
                stop = Found{g, false, s};
    }
    // All three are dereferenced below, so a missing kind has to end the test here.
    ASSERT_TRUE(terminal && hub && stop);
    const auto expect = [&](const char* what, const StationGeometry::Column2& at, std::int64_t y, std::uint16_t m) {
        EXPECT_EQ(GeneratedVoxel(parts, at.first, y, at.second), m)
            << what << " at (" << at.first << ", " << y << ", " << at.second << ")";
    };
    {
        const RouteGeom& g = *terminal->Geom;
        const StationHalf& h = terminal->AtF ? g.F : g.S;
        const std::int32_t p = terminal->AtF ? net.ProfileFor(g)->LevelF() : net.ProfileFor(g)->LevelS();
        // The shed and the head house lie on the overrun's side of the anchor, which may be either
        // direction in a generated world. The sign turns the offsets 5 and 135 the right way, to
        // the same spots as x = -2905 and -3035 in the small world.
        const std::int32_t o = G::OverrunSign(h, terminal->AtF);
        expect("terminal platform", G::Column(h, 0, 18), p, Ids::PlatformDeck);
        expect("terminal platform edge", G::Column(h, 0, -14), p, Ids::PlatformEdge);
        expect("trainshed crown", G::Column(h, o * 5, 0), p + 24, Ids::Glass);
        expect("head house roof", G::Column(h, o * 135, 0), p + 25, Ids::RoofSlate);
        expect("head house floor", G::Column(h, o * 135, 0), p, Ids::PlatformDeck);
    }
    {
        const RouteGeom& g = *hub->Geom;
        const StationHalf& h = hub->AtF ? g.F : g.S;
        const std::int32_t p = hub->AtF ? net.ProfileFor(g)->LevelF() : net.ProfileFor(g)->LevelS();
        // The line's colour is looked up here, as the hub found can belong to any line; the small
        // world's is fixed.
        expect("hub platform stripe", G::Column(h, 0, 19), p, RailPopulator::LineColor(g.Line.ColorIndex));
        expect("hub hall floor", G::Column(h, 0, 0), p + 19, Ids::WoodFloor);
        expect("hub hall roof", G::Column(h, 0, 0), p + 31, Ids::RoofSlate);
    }
    {
        const RouteGeom& g = *stop->Geom;
        const RouteLeg& leg = g.Leg(stop->Stop.Leg);
        // At gives the deck's level, so the platform is one more. The end levels used for the
        // terminal and the hub already are platform levels.
        const std::int32_t p = net.ProfileFor(g)->At(stop->Stop.Leg, stop->Stop.Along) + 1;
        expect("stop platform edge", G::StopColumn(leg, stop->Stop.Along, 0, 14), p, Ids::PlatformEdge);
        expect("stop hall floor", G::StopColumn(leg, stop->Stop.Along, 0, 0), p + 19, Ids::WoodFloor);
        // The foot of the hall's end wall: 17 over the platform, as y = 28 is over 11 in the small
        // world.
        expect("stop hall end wall", G::StopColumn(leg, stop->Stop.Along, -48, 0), p + 17, Ids::BrickRed);
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Transit
