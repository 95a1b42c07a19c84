#include "worldgen/generation/StandardWorld.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/ConcurrentAsk.hpp"
#include "fixtures/ModelDigest.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/PropStamp.hpp"
#include "worldgen/transit/BusStopPopulator.hpp"
#include "worldgen/transit/RailPopulator.hpp"
#include "worldgen/transit/SubwayPopulator.hpp"

namespace Kestrelmoor::WorldGen::Generation {
namespace {

using Core::Worlds::ChunkCoord;

constexpr std::uint64_t StandardWorldSeed = 77;

std::vector<ChunkCoord> Box(ChunkCoord min, ChunkCoord max)
{
    std::vector<ChunkCoord> chunks;
    for (std::int32_t x = min.X; x <= max.X; ++x)
        for (std::int32_t y = min.Y; y <= max.Y; ++y)
            for (std::int32_t z = min.Z; z <= max.Z; ++z)
                chunks.push_back({x, y, z});
    return chunks;
}

// The XXH64 of the lines "X Y Z checksum", as kestrelmoor-tool gen-chunks prints it.
std::string ChunksDigest(const std::vector<ChunkCoord>& chunks, const std::vector<std::uint64_t>& sums)
{
    std::string text;
    for (std::size_t i = 0; i < chunks.size(); ++i)
        text += fmt::format("{} {} {} {:016x}\n", chunks[i].X, chunks[i].Y, chunks[i].Z, sums[i]);
    return fmt::format("{:016x}", Core::Determinism::Checksum::Hash(
                                      std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())));
}

std::vector<std::uint64_t> Checksums(const Outdoor::WorldPipeline& pipeline, const std::vector<ChunkCoord>& chunks,
                                     int threads, std::uint64_t shuffle)
{
    return TestFixtures::AskSplitAcrossThreads<std::uint64_t>(chunks.size(), threads, shuffle, [&](std::size_t i) {
        return pipeline.GenerateChunk(chunks[i])->ComputeChecksum();
    });
}

TEST(StandardWorldTest, ComposeHandsOutItsParts)
{
    const StandardWorld::Parts parts = StandardWorld::Compose(StandardWorldSeed);
    ASSERT_TRUE(parts.Pipeline && parts.Outdoor && parts.Structures && parts.Themes && parts.BusNetwork &&
                parts.RailNetwork && parts.MetroNetwork);
    EXPECT_EQ(&parts.Pipeline->Outdoor(), parts.Outdoor.get());
    EXPECT_EQ(parts.Outdoor->Seed(), StandardWorldSeed);
    EXPECT_EQ(parts, parts);
    EXPECT_FALSE(parts == StandardWorld::Compose(StandardWorldSeed)) << "equality compares the objects";
    EXPECT_EQ(&parts.BusNetwork->Outdoor(), parts.Outdoor.get());
    EXPECT_EQ(parts.RailNetwork.get(), &parts.Outdoor->RailGeometry()) << "the outdoor world's one network";
    EXPECT_EQ(&parts.RailNetwork->Outdoor(), parts.Outdoor.get());
    EXPECT_EQ(parts.ToString(), "Parts { Pipeline = WorldPipeline, Outdoor = OutdoorWorld, "
                                "Structures = StructurePopulator, Themes = CityThemeProvider, "
                                "BusNetwork = BusNetworkGen, RailNetwork = RailNetworkGen, "
                                "MetroNetwork = SubwayNetworkGen }");
    EXPECT_EQ(parts.Structures->Seed(), StandardWorldSeed);
    // The terrain stage, which asks the structures stage where trees may stand, the structures,
    // the railway, the bus stops and the metro last; the structures stage keeps off the metro's
    // kiosks.
    ASSERT_EQ(parts.Pipeline->Stages().size(), 5u);
    EXPECT_EQ(parts.Pipeline->Stages()[0].get(), &parts.Pipeline->Terrain());
    EXPECT_EQ(parts.Pipeline->Terrain().FootprintQuery(), parts.Structures.get());
    EXPECT_EQ(parts.Pipeline->Stages()[1].get(), parts.Structures.get());
    const auto* railway = dynamic_cast<const Transit::RailPopulator*>(parts.Pipeline->Stages()[2].get());
    ASSERT_NE(railway, nullptr);
    EXPECT_EQ(&railway->Network(), parts.RailNetwork.get());
    const auto* busStops = dynamic_cast<const Transit::BusStopPopulator*>(parts.Pipeline->Stages()[3].get());
    ASSERT_NE(busStops, nullptr);
    EXPECT_EQ(&busStops->Network(), parts.BusNetwork.get());
    const auto* metro = dynamic_cast<const Transit::SubwayPopulator*>(parts.Pipeline->Stages()[4].get());
    ASSERT_NE(metro, nullptr);
    EXPECT_EQ(&metro->Network(), parts.MetroNetwork.get());
    EXPECT_EQ(&parts.MetroNetwork->Outdoor(), parts.Outdoor.get());
    const auto& clearances = parts.Structures->Rules().Clearances();
    // The rail network first, then the metro.
    ASSERT_EQ(clearances.size(), 2u);
    EXPECT_EQ(clearances[0].get(), static_cast<const Seams::IStructureClearance*>(parts.RailNetwork.get()));
    EXPECT_EQ(clearances[1].get(), static_cast<const Seams::IStructureClearance*>(parts.MetroNetwork.get()));
}

// The 16 x 4 x 16 chunks around the origin (the spawn city), a box in the city of Karton, the
// 3 x 3 x 3 chunks around Karton's bus stop at (13376, 28, 5014), at the end of the spur to its
// station, and a dense quarter of the spawn city west of the origin; the golden digests guard the
// whole (they are the digests kestrelmoor-tool gen-chunks prints for these boxes; re-record them
// from it when the world is meant to change). The bus-stop box and the dense quarter hold bus
// shelters. In the spawn city, its dense quarter and Karton (whose organic cells are built from the
// street planner's lots) trees keep off the buildings. Re-recorded when organic cells got their lot
// buildings (Karton), mega sites took their cells (the dense quarter) and city streets got their
// planter clusters (the spawn city, the dense quarter, the bus stop). The suburban block of cell
// (-8, -32) was added with the gardens (hedges, gates, paths, sheds, garages and their driveways).
// Re-recorded again when the structures stage began to stamp its buildings into the chunks (every
// box with buildings: all but the bus stop's). The last box holds the whole stamp box of a
// 24-storey tower of the spawn city, from its pad to the headroom over its roof. Re-recorded when
// buildings got their street doors, door frames, canopies, sign bands, guide stripes, courtyards,
// fire escapes and arcology features, and when they got their planned rooms and doors in place of
// one open hall per storey (the same boxes), and when the furnished rooms got their small props on
// counters, desks, shelves and tables (the same boxes). The bus stop's box was re-recorded when the
// railway stage came: the track of the spur to Karton's station reaches it, and again when stations
// came: the sheds of the town branches ending at Karton (x = 13356, 13412) cover it, and when hub
// concourses came: Karton's concourse stands over it.
struct ChunkBox {
    ChunkCoord Min, Max;
    const char* Golden;
    bool HasStop;
    bool TreesMoved;
};
constexpr ChunkBox ChunkBoxes[] = {
    {{-8, -1, -8}, {7, 2, 7}, "86fedc9cdc813b7f", false, true},
    {{352, -1, 150}, {359, 1, 157}, "8ec814bfd608406c", false, true},
    {{417, -1, 155}, {419, 1, 157}, "41f0af534cbee78a", true, false},
    {{-48, -1, -32}, {-37, 1, -21}, "f7eaff51c0f37f67", true, true},
    {{-64, 0, -256}, {-57, 1, -249}, "c763e4e40fec0e91", false, true},
    {{9, 0, 8}, {10, 15, 10}, "8c42f27d94b8c259", false, true},
};

// The boxes come out the same from one thread in order and from eight threads in two shuffled
// orders, from two compositions of the seed, and match their goldens.
TEST(StandardWorldConcurrencyTest, ChunksDoNotDependOnThreadsOrOrder)
{
    const StandardWorld::Parts one = StandardWorld::Compose(StandardWorldSeed);
    const StandardWorld::Parts two = StandardWorld::Compose(StandardWorldSeed);
    for (const ChunkBox& box : ChunkBoxes) {
        const auto chunks = Box(box.Min, box.Max);
        const auto inOrder = Checksums(*one.Pipeline, chunks, 1, 0);
        EXPECT_EQ(Checksums(*two.Pipeline, chunks, 8, 11), inOrder);
        EXPECT_EQ(Checksums(*two.Pipeline, chunks, 8, 12), inOrder);
        EXPECT_EQ(ChunksDigest(chunks, inOrder), box.Golden);
    }
}

// What shapes the same boxes: another seed gives other chunks; without the bus-stop stage the
// boxes with shelters come out otherwise, the others the same; without the footprint query the
// terrain plants other trees where trees keep off buildings.
TEST(StandardWorldTest, TheSeedAndEachStageShapeTheChunks)
{
    const StandardWorld::Parts one = StandardWorld::Compose(StandardWorldSeed);
    const StandardWorld::Parts other = StandardWorld::Compose(StandardWorldSeed + 1);
    for (const ChunkBox& box : ChunkBoxes) {
        const auto chunks = Box(box.Min, box.Max);
        const auto full = Checksums(*one.Pipeline, chunks, 8, 10);
        EXPECT_NE(Checksums(*other.Pipeline, chunks, 8, 13), full);
        const Outdoor::WorldPipeline withoutStops(one.Outdoor, {one.Structures, one.Pipeline->Stages()[2]});
        withoutStops.Terrain().SetFootprintQuery(one.Structures);
        EXPECT_EQ(Checksums(withoutStops, chunks, 8, 14) != full, box.HasStop);
        const Outdoor::WorldPipeline treesAnywhere(one.Outdoor, {one.Structures, one.Pipeline->Stages()[2]});
        EXPECT_EQ(Checksums(treesAnywhere, chunks, 8, 15) != Checksums(withoutStops, chunks, 8, 16), box.TreesMoved);
    }
}

// The spawn city's metro: the chunks around its north station (hall, passage, shaft, stairs and
// kiosk, from the tube's floor at -27 to over the street at 8) and around its north-west corner;
// the golden digests (those kestrelmoor-tool gen-chunks prints for these boxes) guard the whole.
// The station's box was re-recorded when the railway stage came: a town branch's track runs
// through it at z = -1724, and again when stations came: that branch's terminal at x = 263 stands
// in it.
struct MetroBox {
    ChunkCoord Min, Max;
    const char* Golden;
};
constexpr MetroBox MetroBoxes[] = {
    {{3, -1, -54}, {8, 0, -52}, "15af4b2ffc48e980"},
    {{-21, -1, -53}, {-18, -1, -50}, "f28354d2e30c1b09"},
};

// The metro boxes come out the same from one thread in order and from eight threads in two
// shuffled orders, from two compositions, and match their goldens.
TEST(StandardWorldConcurrencyTest, MetroChunksDoNotDependOnThreadsOrOrder)
{
    const StandardWorld::Parts one = StandardWorld::Compose(StandardWorldSeed);
    const StandardWorld::Parts two = StandardWorld::Compose(StandardWorldSeed);
    for (const MetroBox& box : MetroBoxes) {
        const auto chunks = Box(box.Min, box.Max);
        const auto inOrder = Checksums(*one.Pipeline, chunks, 1, 0);
        EXPECT_EQ(Checksums(*two.Pipeline, chunks, 8, 21), inOrder);
        EXPECT_EQ(Checksums(*two.Pipeline, chunks, 8, 22), inOrder);
        EXPECT_EQ(ChunksDigest(chunks, inOrder), box.Golden);
    }
}

// Without the metro stage the metro boxes come out otherwise; the north station's kiosk stands at
// the street, its canopy 13 over the street at 8.
TEST(StandardWorldTest, TheMetroStageShapesItsChunks)
{
    const StandardWorld::Parts one = StandardWorld::Compose(StandardWorldSeed);
    const Outdoor::WorldPipeline withoutMetro(one.Outdoor,
                                              {one.Structures, one.Pipeline->Stages()[2], one.Pipeline->Stages()[3]});
    withoutMetro.Terrain().SetFootprintQuery(one.Structures);
    for (const MetroBox& box : MetroBoxes) {
        const auto chunks = Box(box.Min, box.Max);
        EXPECT_NE(Checksums(withoutMetro, chunks, 8, 23), Checksums(*one.Pipeline, chunks, 8, 20));
    }
    const auto kiosk = one.Pipeline->GenerateChunk({6, 0, -54});
    const auto [x, z] = (*one.MetroNetwork->GeomFor(0, 0)->Stations)[0].Column(30, 35);
    EXPECT_EQ(kiosk->Get(static_cast<int>(x - 192), 21, static_cast<int>(z + 1728)),
              Core::Voxels::MaterialIds::StationCanopy);
}

// The railway: a viaduct with its pylons on the spawn city's trunk line east (seed 77, deck 36 at
// z = -2116), and on seed 78 the branch line's tunnel under the hill south of the spawn (x = 2576,
// deck 97), its portal where the line enters it (deck 155), and the first tower of the
// suspension bridge on the cross-country line east (x = 42304, deck 78, tower top 110); the
// golden digests (those kestrelmoor-tool gen-chunks prints for these boxes) guard the whole.
struct RailwayBox {
    std::uint64_t Seed;
    ChunkCoord Min, Max;
    const char* Golden;
};
constexpr RailwayBox RailwayBoxes[] = {
    {77, {100, 0, -67}, {101, 1, -66}, "93f20fcd4d48412a"},
    {78, {80, 2, 257}, {80, 4, 259}, "17997978c070221f"},
    {78, {80, 4, 220}, {80, 5, 223}, "10e701df8b9a160e"},
    {78, {1321, 0, -64}, {1323, 3, -63}, "155cfe96ebe86f59"},
};
constexpr std::uint64_t RailwaySeeds[] = {77, 78};

// The railway's stations (seed 77): Karton's hub (block (1, 0)), a through hub and seven terminals
// with their sheds, head houses, front steps and stair towers under the concourse over its eight
// lines (hub anchor (13440, 4992), level 49, from the ground to over the hall's roof at 81); the
// town halt (17, -11), two terminals side by side; and the stop at (18944, -2004) with its hall
// and two stair towers. The golden digests (those kestrelmoor-tool gen-chunks prints for these
// boxes) guard the whole.
struct StationBox {
    ChunkCoord Min, Max;
    const char* Golden;
};
constexpr StationBox StationBoxes[] = {
    {{412, 0, 147}, {428, 2, 164}, "ca6dc88997b695ce"},
    {{552, 0, -339}, {567, 1, -334}, "9ce1c4a0025d7196"},
    {{586, 0, -66}, {597, 1, -61}, "5d2a82b95afa8a45"},
};

// The railway boxes come out the same from one thread in order and from eight threads in two
// shuffled orders, from two compositions, and match their goldens.
TEST(StandardWorldConcurrencyTest, RailwayChunksDoNotDependOnThreadsOrOrder)
{
    for (const std::uint64_t seed : RailwaySeeds) {
        const StandardWorld::Parts one = StandardWorld::Compose(seed);
        const StandardWorld::Parts two = StandardWorld::Compose(seed);
        for (const RailwayBox& box : RailwayBoxes) {
            if (box.Seed != seed)
                continue;
            const auto chunks = Box(box.Min, box.Max);
            const auto inOrder = Checksums(*one.Pipeline, chunks, 1, 0);
            EXPECT_EQ(Checksums(*two.Pipeline, chunks, 8, 31), inOrder);
            EXPECT_EQ(Checksums(*two.Pipeline, chunks, 8, 32), inOrder);
            EXPECT_EQ(ChunksDigest(chunks, inOrder), box.Golden) << box.Min.ToString();
        }
    }
}

// The station boxes come out the same from one thread in order and from eight threads in two
// shuffled orders, from two compositions, and match their goldens.
TEST(StandardWorldConcurrencyTest, StationChunksDoNotDependOnThreadsOrOrder)
{
    const StandardWorld::Parts one = StandardWorld::Compose(StandardWorldSeed);
    const StandardWorld::Parts two = StandardWorld::Compose(StandardWorldSeed);
    for (const StationBox& box : StationBoxes) {
        const auto chunks = Box(box.Min, box.Max);
        const auto inOrder = Checksums(*one.Pipeline, chunks, 1, 0);
        EXPECT_EQ(Checksums(*two.Pipeline, chunks, 8, 41), inOrder);
        EXPECT_EQ(Checksums(*two.Pipeline, chunks, 8, 42), inOrder);
        EXPECT_EQ(ChunksDigest(chunks, inOrder), box.Golden) << box.Min.ToString();
    }
}

// Without the railway stage the railway and station boxes come out otherwise.
TEST(StandardWorldTest, TheRailwayStageShapesItsChunks)
{
    for (const std::uint64_t seed : RailwaySeeds) {
        const StandardWorld::Parts one = StandardWorld::Compose(seed);
        const auto stages = one.Pipeline->Stages();
        const Outdoor::WorldPipeline withoutRailway(one.Outdoor, {stages[1], stages[3], stages[4]});
        withoutRailway.Terrain().SetFootprintQuery(one.Structures);
        for (const RailwayBox& box : RailwayBoxes) {
            if (box.Seed != seed)
                continue;
            const auto chunks = Box(box.Min, box.Max);
            EXPECT_NE(Checksums(withoutRailway, chunks, 8, 33), Checksums(*one.Pipeline, chunks, 8, 30))
                << box.Min.ToString();
        }
        if (seed != StandardWorldSeed)
            continue;
        for (const StationBox& box : StationBoxes) {
            const auto chunks = Box(box.Min, box.Max);
            EXPECT_NE(Checksums(withoutRailway, chunks, 8, 43), Checksums(*one.Pipeline, chunks, 8, 40))
                << box.Min.ToString();
        }
    }
}

// The structures stage stamps its buildings into the chunks: half-way up the spawn city's 24-storey
// tower at (296, 290) the chunks hold its facade, its stair and its lift.
TEST(StandardWorldTest, BuildingsReachTheChunks)
{
    const StandardWorld::Parts parts = StandardWorld::Compose(StandardWorldSeed);
    std::int64_t stairs = 0, walls = 0, cage = 0;
    for (const ChunkCoord c : Box({9, 8, 9}, {10, 8, 10})) {
        const auto chunk = parts.Pipeline->GenerateChunk(c);
        for (const std::uint16_t v : chunk->Voxels) {
            stairs += v == Core::Voxels::MaterialIds::StairStone ? 1 : 0;
            cage += v == Core::Voxels::MaterialIds::LiftCage ? 1 : 0;
            walls += v == Core::Voxels::MaterialIds::Glass ? 1 : 0;
        }
    }
    EXPECT_GT(stairs, 0);
    EXPECT_GT(cage, 0);
    EXPECT_GT(walls, 0);
}

// What the building step made of one building, as far as the tests compare it.
struct FurnishedBuilding {
    std::string Digest;
    std::vector<Structures::PropPlacement> MicroProps;

    friend bool operator==(const FurnishedBuilding&, const FurnishedBuilding&) = default;
};

// Four buildings of the spawn's world through the whole building step (rooms, furniture, small props,
// stamp): the 24-storey tower at (296, 290), a house at (-2552, -8632), the mall at (-1788, -4856) and a
// four-storey shop with offices above at (-760, -1016). Two compositions, one thread and eight racing ones
// build the same models and summaries; every small prop of the summary stands in the model at its place;
// the golden model digests guard the whole (re-record one only when that building is meant to change).
TEST(StandardWorldConcurrencyTest, FurnishedBuildingsDoNotDependOnCompositionOrThreads)
{
    namespace M = Core::Voxels::MaterialIds;
    struct BuildingCase {
        const char* Name;
        std::int64_t ZoneX, ZoneZ;
        std::int32_t Index;
        Structures::BuildingArchetype Archetype;
        std::uint16_t Prop; // a small prop the building holds somewhere
        const char* Golden;
    };
    const BuildingCase cases[] = {
        {"tower", 1, 1, 0, Structures::BuildingArchetype::ApartmentTower, M::MicroKettle, "cd18b8358053e4b2"},
        {"house", -10, -34, 1, Structures::BuildingArchetype::SmallHouse, M::MicroKettle, "e8bdb158cc8afab7"},
        {"mall", -7, -19, 2, Structures::BuildingArchetype::Mall, M::MicroProduceCrate, "ccea3b406b23cffd"},
        {"office block", -3, -4, 0, Structures::BuildingArchetype::Shop, M::MicroKeyboard, "d2f5ad3290e7e3ed"},
    };
    const auto resolve = [&](const StandardWorld::Parts& parts, std::size_t i) {
        const BuildingCase& c = cases[i];
        const auto entry = parts.Structures->GetZoneEntry(c.ZoneX, c.ZoneZ);
        const auto built = parts.Structures->ResolveInterior(*entry, c.Index);
        return FurnishedBuilding{TestFixtures::ModelDigest(*built->Model), built->Info.MicroProps};
    };
    const StandardWorld::Parts one = StandardWorld::Compose(StandardWorldSeed);
    const StandardWorld::Parts two = StandardWorld::Compose(StandardWorldSeed);
    const auto alone = TestFixtures::AskSplitAcrossThreads<FurnishedBuilding>(
        std::size(cases), 1, 0, [&](std::size_t i) { return resolve(one, i); });
    const auto racing = TestFixtures::AskFromRacingThreads<FurnishedBuilding>(
        std::size(cases), 8, [&](std::size_t i) { return resolve(two, i); });
    for (const auto& answers : racing)
        EXPECT_EQ(answers, alone);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const BuildingCase& c = cases[i];
        const auto entry = one.Structures->GetZoneEntry(c.ZoneX, c.ZoneZ);
        const Structures::BuildingPlacement& p = *entry->Plan->Placements[static_cast<std::size_t>(c.Index)];
        ASSERT_EQ(p.Archetype, c.Archetype) << c.Name;
        const auto built = one.Structures->ResolveInterior(*entry, c.Index);
        EXPECT_EQ(alone[i].Digest, c.Golden) << c.Name;
        ASSERT_FALSE(built->Info.MicroProps.empty()) << c.Name;
        bool holds = false;
        for (const Structures::PropPlacement& prop : built->Info.MicroProps) {
            const std::uint16_t m = prop.Stamp->At(0, 0, 0);
            holds = holds || m == c.Prop;
            EXPECT_EQ(built->Model->GetWorld(p.OriginX + prop.X, prop.Y, p.OriginZ + prop.Z), m)
                << c.Name << " " << prop.ToString();
        }
        EXPECT_TRUE(holds) << c.Name << " holds no " << c.Prop;
    }
}

// A later stage overwrites what the terrain stage wrote, and every stage sees the chunk.
TEST(StandardWorldTest, StagesRunInOrderAfterTheTerrain)
{
    struct Marker final : IChunkPopulator {
        void Populate(Core::Voxels::Chunk32& chunk) const override
        {
            // Only where the terrain stage left stone; a stage before it would find air.
            if (chunk.Get(0, 0, 0) == Core::Voxels::MaterialIds::Stone)
                chunk.Set(0, 0, 0, Core::Voxels::MaterialIds::Glass);
        }
    };
    const StandardWorld::Parts parts = StandardWorld::Compose(StandardWorldSeed);
    const Outdoor::WorldPipeline pipeline(parts.Outdoor, {std::make_shared<Marker>()});
    const auto chunk = pipeline.GenerateChunk({0, -1, 0});
    EXPECT_EQ(chunk->Get(0, 0, 0), Core::Voxels::MaterialIds::Glass);
    EXPECT_EQ(chunk->Get(1, 0, 0), Core::Voxels::MaterialIds::Stone);
    const auto sky = pipeline.GenerateChunk({0, 30, 0});
    EXPECT_TRUE(sky->IsEmpty);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Generation
