/*
 * Checks how small props are set on top of the furniture in a room, first through the planner's
 * lookups and then through whole runs of Dress. The lookups answer which materials of a piece
 * count as a surface, where a column's surface lies, which props a piece must carry and which ones
 * may be drawn at random. Dress combines them: required props take the first surface cells of a
 * piece, and the remaining cells get a density draw and a weighted pick until the room's cap.
 * Results are appended behind the furniture in the same list, so many assertions rely on that
 * order. Randomised checks use fixed seeds and therefore repeat exactly.
 */
#include "worldgen/structures/MicroPropPlanner.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "fixtures/StoreyPlanFixture.hpp"
#include "worldgen/structures/MicroPropCatalog.hpp"
#include "worldgen/structures/PropLibrary.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

namespace M = Core::Voxels::MaterialIds;
using Core::Determinism::DeterministicRng;
using TestFixtures::HandPlan;
using TestFixtures::PlacementRecipe;
using Entry = MicroPropPlanner::PoolEntry;
using Stamp = std::shared_ptr<const PropStamp>;

// One piece of furniture at footprint-local (x, z), standing on the floor unless lifted.
struct Piece {
    Stamp Of;
    std::int32_t X = 1;
    std::int32_t Z = 1;
    // Layers above the normal standing height, used to push a piece towards the ceiling.
    std::int32_t Lift = 0;
};

// A one-storey, one-module building holding one room of the type; Dress runs over the pieces.
struct Room {
    // Rooms are looked up by id, so the type list needs roomId + 1 entries: id 1 takes a list of
    // two and reads the second. Changing the id changes the random stream without changing the
    // type.
    explicit Room(RoomType type, BuildingArchetype archetype = BuildingArchetype::ApartmentTower, std::int64_t seed = 1,
                  std::int32_t roomId = 0)
        : P(Make(archetype, seed)),
          Plan(HandPlan(*P, 0, {roomId}, std::vector<RoomType>(static_cast<std::size_t>(roomId) + 1, type))),
          Info(Plan.Rooms[static_cast<std::size_t>(roomId)])
    {}

    static std::shared_ptr<const BuildingPlacement> Make(BuildingArchetype archetype, std::int64_t seed)
    {
        PlacementRecipe recipe;
        recipe.Seed = seed;
        recipe.Archetype = archetype;
        recipe.Storeys = 1;
        recipe.ModulesX = 1;
        recipe.ModulesZ = 1;
        return recipe.Make();
    }

    // The small props Dress appends after the pieces.
    std::vector<PropPlacement> Dress(const std::vector<Piece>& pieces, bool luxury = false) const
    {
        // The list is built afresh on each call, so one Room can be dressed repeatedly with
        // different furniture.
        std::vector<PropPlacement> list;
        for (const Piece& piece : pieces)
            list.push_back({piece.Of, piece.X, P->FloorY + 1 + piece.Lift, piece.Z});
        // The piece count is taken before the call because Dress appends to this same vector. It
        // serves both as the exclusive end of the range to dress and as the start of the returned
        // tail.
        const auto n = static_cast<std::int32_t>(list.size());
        MicroPropPlanner::Dress(*P, Plan, Info, luxury, P->FloorY, list, 0, n);
        return {list.begin() + n, list.end()};
    }

    // Declaration order matters: the constructor builds Plan from *P and copies Info out of
    // Plan.Rooms, and members are initialised in the order they are declared here.
    std::shared_ptr<const BuildingPlacement> P;
    StoreyPlan Plan;
    RoomInfo Info;
};

// Small props are one cell in size, so the cell at the origin identifies them.
std::uint16_t MaterialOf(const PropPlacement& prop)
{
    return prop.Stamp->At(0, 0, 0);
}

// The props that may turn up at random in a room type on an ordinary storey. Weights are dropped
// and repeated entries collapse, so this suits membership checks but not shares.
std::set<std::uint16_t> PoolProps(RoomType type, BuildingArchetype archetype = BuildingArchetype::ApartmentTower)
{
    std::set<std::uint16_t> props;
    for (const Entry& entry : MicroPropPlanner::PoolFor(type, archetype, false))
        props.insert(entry.second);
    return props;
}

TEST(MicroPropPlannerTest, TopSurfaceIsTheTopmostCellOfAColumnWhenItIsASurface)
{
    const std::vector<std::uint16_t> wood{M::FurnitureWood};
    struct Case {
        const char* What;
        std::vector<std::uint16_t> Column; // bottom to top
        std::int32_t Expected;
    };
    // The scan runs from the top down and skips air, which is 0; the first solid cell decides. In
    // wood, air, air it passes layers 2 and 1 and answers 0. In wood, air, stone it meets the
    // stone at layer 2 and answers -1, because the wood underneath is covered.
    const Case cases[] = {
        {"surface on top", {M::Stone, M::FurnitureWood}, 1},
        {"air above the surface", {M::FurnitureWood, 0, 0}, 0},
        {"another material on top", {M::FurnitureWood, M::Stone}, -1},
        {"another material over air over the surface", {M::FurnitureWood, 0, M::Stone}, -1},
        {"an empty column", {0, 0}, -1},
    };
    for (const Case& c : cases) {
        const auto height = static_cast<std::int32_t>(c.Column.size());
        const PropStamp stamp("column", 1, height, 1, c.Column);
        EXPECT_EQ(MicroPropPlanner::TopSurface(stamp, 0, 0, wood), c.Expected) << c.What;
    }
    // Library pieces: a counter's top layer, the empty corner and a chair of a dining set, the
    // screen of a desk with a monitor, the top shelf of a shelf.
    const auto counter = MicroPropPlanner::SurfacesOf("counter");
    EXPECT_EQ(MicroPropPlanner::TopSurface(*PropLibrary::Counter(), 2, 0, counter), 1);
    const auto dining = MicroPropPlanner::SurfacesOf("dining_set");
    EXPECT_EQ(MicroPropPlanner::TopSurface(*PropLibrary::DiningSet(), 2, 2, dining), 1);
    EXPECT_EQ(MicroPropPlanner::TopSurface(*PropLibrary::DiningSet(), 0, 0, dining), -1);
    EXPECT_EQ(MicroPropPlanner::TopSurface(*PropLibrary::DiningSet(), 2, 0, dining), -1);
    EXPECT_EQ(MicroPropPlanner::TopSurface(*PropLibrary::Shelf(), 1, 0, MicroPropPlanner::SurfacesOf("shelf")), 3);
    // With no surface materials nothing can match, so even a counter top gives -1.
    EXPECT_EQ(MicroPropPlanner::TopSurface(*PropLibrary::Counter(), 0, 0, {}), -1);
}

TEST(MicroPropPlannerTest, SurfacesByFurnitureName)
{
    // Some pieces share a material but not a role, so surfaces are keyed by name. The display
    // table is the one entry with two materials: bare table cells and cells already holding
    // produce both count.
    const std::map<std::string, std::vector<std::uint16_t>> expected{
        {"counter", {M::CounterTop}},
        {"counter_till", {M::CounterTop}},
        {"reception_desk", {M::CounterTop}},
        {"kitchen_island", {M::MarbleTop}},
        {"boardroom_table", {M::MarbleTop}},
        {"executive_desk", {M::MarbleTop}},
        {"table", {M::FurnitureWood}},
        {"coffee_table", {M::FurnitureWood}},
        {"dining_set", {M::FurnitureWood}},
        {"meeting_table", {M::DeskTop}},
        {"desk", {M::DeskTop}},
        {"desk_row", {M::DeskTop}},
        {"desk_monitor", {M::DeskTop}},
        {"desk_cluster", {M::DeskTop}},
        {"display_table", {M::DisplayTable, M::ProduceGoods}},
        {"shelf", {M::ShelfStock}},
        {"filing_run", {M::Metal}},
        {"sink", {M::SinkSteel}},
        {"bathtub", {M::BathCeramic}},
        {"wardrobe", {M::Wardrobe}},
        {"crate", {M::WoodDark}},
    };
    // Runs over the whole library, not over the map: a piece missing from the map must have no
    // surfaces, so giving a library piece a surface means adding it here as well.
    for (const PropLibrary::Stamp& stamp : PropLibrary::All()) {
        const auto surfaces = MicroPropPlanner::SurfacesOf(stamp->Name);
        const auto it = expected.find(stamp->Name);
        const std::vector<std::uint16_t> want = it == expected.end() ? std::vector<std::uint16_t>{} : it->second;
        EXPECT_EQ(std::vector<std::uint16_t>(surfaces.begin(), surfaces.end()), want) << stamp->Name;
    }
    // Small props are no surfaces themselves, so nothing gets stacked on them.
    EXPECT_TRUE(MicroPropPlanner::SurfacesOf("micro_kettle").empty());
}

// WeightedPick takes pairs of weight and prop, plus the total to draw below. The total is passed
// in and not summed from the pool, which is why totals that disagree with the weights have defined
// results here.
TEST(MicroPropPlannerTest, WeightedPickFollowsTheWeights)
{
    struct Case {
        const char* What;
        std::vector<Entry> Pool;
        std::int32_t Total;
        std::map<std::uint16_t, double> Share;
    };
    // For weights 3 and 2 with total 5, draws 0 to 2 give prop 1 and draws 3 and 4 give prop 2.
    // With total 3 only prop 1 can be reached. With total 100, draws 3 to 99 all end at the last
    // entry, which makes 0.97. Zero weights are skipped at the front and never reached at the
    // back, since the total there equals the sum.
    const Case cases[] = {
        {"three to two", {{3, 1}, {2, 2}}, 5, {{1, 0.6}, {2, 0.4}}},
        {"a total short of the weights never reaches the tail", {{3, 1}, {2, 2}}, 3, {{1, 1.0}}},
        {"a draw past the weights falls to the last", {{3, 1}, {2, 2}}, 100, {{1, 0.03}, {2, 0.97}}},
        {"a weight of 0 is never picked", {{0, 1}, {4, 2}, {0, 3}}, 4, {{2, 1.0}}},
        {"a one-prop pool", {{7, 9}}, 7, {{9, 1.0}}},
    };
    // With 20000 draws the standard deviation of a 0.6 share is about 0.0035, so the tolerance of
    // 0.015 leaves more than four of them.
    constexpr int Draws = 20000;
    for (const Case& c : cases) {
        DeterministicRng random(42);
        std::map<std::uint16_t, int> seen;
        for (int i = 0; i < Draws; ++i)
            ++seen[MicroPropPlanner::WeightedPick(c.Pool, c.Total, random)];
        std::set<std::uint16_t> picked, wanted;
        // Collected before the share loop, because seen[prop] below inserts a zero count for a
        // prop that was never drawn and would make it look picked.
        for (const auto& [prop, n] : seen)
            picked.insert(prop);
        for (const auto& [prop, share] : c.Share) {
            wanted.insert(prop);
            EXPECT_NEAR(static_cast<double>(seen[prop]) / Draws, share, 0.015) << c.What << ", prop " << prop;
        }
        EXPECT_EQ(picked, wanted) << c.What;
    }
    DeterministicRng random(1);
    // An empty pool has no last entry to fall back to, so the call must throw.
    EXPECT_THROW(MicroPropPlanner::WeightedPick({}, 3, random), Core::ArgumentError);
}

TEST(MicroPropPlannerTest, PoolsAndLuxury)
{
    using enum RoomType;
    // Copies the entries into a vector so that pools can be compared whole, including their order
    // and weights.
    const auto pool = [](RoomType type, BuildingArchetype archetype, bool luxury) {
        const auto entries = MicroPropPlanner::PoolFor(type, archetype, luxury);
        return std::vector<Entry>(entries.begin(), entries.end());
    };
    const BuildingArchetype tower = BuildingArchetype::ApartmentTower, pub = BuildingArchetype::CornerPub;
    // The weights add up to 14, so a photo frame is picked in 3 of 14 cases.
    const std::vector<Entry> living{{3, M::MicroPhotoFrame}, {2, M::MicroVase},      {2, M::MicroClock},
                                    {3, M::MicroBook},       {2, M::MicroTableLamp}, {2, M::MicroNewspaper}};
    EXPECT_EQ(pool(Living, tower, false), living);
    // A luxury penthouse living room: the six and then a vase and a candle.
    std::vector<Entry> luxury = living;
    // The second vase is a separate entry and is not merged with the first. The total rises to 17
    // and vases hold 4 of it.
    luxury.push_back({2, M::MicroVase});
    luxury.push_back({1, M::MicroCandle});
    EXPECT_EQ(pool(Living, tower, true), luxury);
    EXPECT_EQ(pool(Living, tower, true).size(), 8u);

    // The weights add up to 10, so half of the random props on a bar are pints.
    const std::vector<Entry> bar{
        {5, M::MicroPintGlass}, {2, M::MicroBottle}, {2, M::MicroNewspaper}, {1, M::MicroCandle}};
    // For the random pool the archetype decides, so both shop room types in a pub draw from the
    // bar. The required props below do not follow this rule.
    EXPECT_EQ(pool(Shopfront, pub, false), bar);
    EXPECT_EQ(pool(ShopUnit, pub, false), bar);
    // The same two luxury entries are appended to the four of the bar.
    EXPECT_EQ(pool(Shopfront, pub, true).size(), 6u);
    EXPECT_EQ(pool(Shopfront, BuildingArchetype::Shop, false).front(), (Entry{3, M::MicroProduceCrate}));
    EXPECT_EQ(pool(Stacks, tower, false), (std::vector<Entry>{{1, M::MicroBook}}));
    // These pairs of room types share a pool; a change to one side must reach the other.
    EXPECT_EQ(pool(Studio, tower, false), pool(Flat, tower, false));
    EXPECT_EQ(pool(Reception, tower, false), pool(Office, tower, false));
    EXPECT_EQ(pool(Boardroom, tower, false), pool(ExecutiveSuite, tower, false));
    // Types without props stay empty on luxury storeys too.
    for (const RoomType type : {Corridor, Core, Atrium, PlantFloor, GardenFloor, SkyLobby, Void}) {
        EXPECT_TRUE(pool(type, tower, false).empty()) << ToString(type);
        EXPECT_TRUE(pool(type, tower, true).empty()) << ToString(type);
    }
    // RoomTypeCount is one past the last valid type, so the cast makes the smallest value that
    // must be refused.
    EXPECT_THROW(MicroPropPlanner::PoolFor(static_cast<RoomType>(RoomTypeCount), tower, false),
                 Core::ArgumentOutOfRangeError);
}

TEST(MicroPropPlannerTest, RequiredPropsByRoomAndFurniture)
{
    using enum RoomType;
    using V = std::vector<std::uint16_t>;
    const BuildingArchetype tower = BuildingArchetype::ApartmentTower, pub = BuildingArchetype::CornerPub;
    struct Case {
        RoomType Type;
        BuildingArchetype Archetype;
        const char* Stamp;
        V Expected;
    };
    // The order in a list is the order of the cells that receive the props, and repeats are kept:
    // a kitchen dining set gets two plates and then a teacup. Room type and furniture decide
    // together, as with the sink, which needs nothing in a kitchen but toothbrushes in a bathroom.
    // In a pub only the shopfront gets taps and a dartboard; a shop unit there still gets a price
    // sign.
    const Case cases[] = {
        {Living, tower, "coffee_table", {M::MicroRemote}},
        {Kitchen, tower, "counter", {M::MicroKettle, M::MicroToaster}},
        {Kitchen, tower, "kitchen_island", {M::MicroFruitBowl}},
        {Kitchen, tower, "dining_set", {M::MicroMealPlate, M::MicroMealPlate, M::MicroTeacup}},
        {FoodCourt, tower, "dining_set", {M::MicroMealPlate, M::MicroMealPlate, M::MicroTeacup}},
        {Kitchen, tower, "sink", {}},
        {Bathroom, tower, "sink", {M::MicroToothbrushes}},
        {Bathroom, tower, "bathtub", {M::MicroShampoo}},
        {Shopfront, pub, "counter_till", {M::MicroBeerTaps, M::MicroPintGlass}},
        {Shopfront, BuildingArchetype::Shop, "counter_till", {}},
        {Shopfront, pub, "shelf", {M::MicroDartboard}},
        {Shopfront, BuildingArchetype::Shop, "shelf", {M::MicroPriceSign}},
        {ShopUnit, pub, "shelf", {M::MicroPriceSign}},
        {ShopUnit, BuildingArchetype::Shop, "counter_till", {}},
        {Shopfront, pub, "display_table", {M::MicroProduceCrate}},
        {ShopUnit, BuildingArchetype::Mall, "display_table", {M::MicroProduceCrate}},
        {Office, tower, "filing_run", {M::MicroWhiteboard}},
        {OpenPlanOffice, tower, "filing_run", {M::MicroWhiteboard}},
        {ReadingRoom, tower, "table", {M::MicroBook, M::MicroReadingLamp}},
        {BreakRoom, tower, "dining_set", {M::MicroMealPlate, M::MicroMug}},
        {BreakRoom, tower, "counter", {M::MicroKettle, M::MicroMug}},
        {ExecutiveSuite, tower, "executive_desk", {M::MicroDeskPhone}},
        {ExecutiveSuite, tower, "filing_run", {M::MicroGlobe}},
        {MeetingRoom, tower, "filing_run", {}},
        {Living, tower, "table", {}},
    };
    for (const Case& c : cases) {
        const auto props = MicroPropPlanner::RequiredFor(c.Type, c.Archetype, c.Stamp);
        // Compared as sequences, so swapping two required props fails even though the set is the
        // same.
        EXPECT_EQ(V(props.begin(), props.end()), c.Expected) << ToString(c.Type) << " " << c.Stamp;
    }
}

TEST(MicroPropPlannerTest, PerTypeSettings)
{
    using enum RoomType;
    // Density is the chance in 1000 that a free surface cell gets a random prop, and Max caps
    // those random props per room. Required tells whether the room type has required props on at
    // least some furniture.
    struct Case {
        RoomType Type;
        bool Required;
        std::int32_t Density;
        std::int32_t Max;
    };
    // The corridor has a density and a cap although its pool is empty, so these numbers alone do
    // not mean that props appear.
    const Case cases[] = {
        {Living, true, 400, 10},         {Kitchen, true, 550, 10},   {Bedroom, false, 400, 10},
        {Bathroom, true, 550, 10},       {Lobby, false, 250, 10},    {Corridor, false, 250, 3},
        {Stacks, false, 250, 3},         {Shopfront, true, 500, 16}, {ShopUnit, true, 500, 16},
        {ReadingRoom, true, 500, 10},    {FoodCourt, true, 550, 16}, {Office, true, 450, 10},
        {OpenPlanOffice, true, 450, 16}, {BreakRoom, true, 450, 10}, {ExecutiveSuite, true, 400, 10},
        {MeetingRoom, false, 400, 10},   {Hall, false, 400, 10},     {StockRoom, false, 400, 10},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MicroPropPlanner::HasRequired(c.Type), c.Required) << ToString(c.Type);
        EXPECT_EQ(MicroPropPlanner::DensityFor(c.Type), c.Density) << ToString(c.Type);
        EXPECT_EQ(MicroPropPlanner::MaxPerRoom(c.Type), c.Max) << ToString(c.Type);
    }
}

// A kitchen counter of three cells: the kettle, the toaster, then a kitchen prop at 550 in 1000.
TEST(MicroPropPlannerTest, AKitchenCounterGetsItsKettleToasterAndARandomThirdCell)
{
    const std::set<std::uint16_t> kitchen = PoolProps(RoomType::Kitchen);
    constexpr int Rooms = 2000;
    int filled = 0;
    std::set<std::uint16_t> third;
    // One building per seed gives 2000 independent streams for a single cell.
    for (std::int64_t seed = 1; seed <= Rooms; ++seed) {
        const Room room(RoomType::Kitchen, BuildingArchetype::ApartmentTower, seed);
        const auto props = room.Dress({{PropLibrary::Counter(), 5, 1}});
        // The counter stands at FloorY + 1 and fills two layers, so the first free layer above it
        // is two higher.
        const std::int32_t top = room.P->FloorY + 1 + 2;
        ASSERT_GE(props.size(), 2u);
        EXPECT_EQ(props[0], (PropPlacement{MicroPropCatalog::StampOf(M::MicroKettle), 5, top, 1}));
        EXPECT_EQ(props[1], (PropPlacement{MicroPropCatalog::StampOf(M::MicroToaster), 6, top, 1}));
        // Three cells are the upper limit. A missing third prop is a valid result and happens in
        // about 45 percent of the rooms.
        ASSERT_LE(props.size(), 3u);
        if (props.size() == 3) {
            ++filled;
            // The counter starts at x 5 and the required pair takes 5 and 6, which leaves 7 for
            // the random prop.
            EXPECT_EQ(std::tie(props[2].X, props[2].Y, props[2].Z), std::make_tuple(7, top, 1));
            third.insert(MaterialOf(props[2]));
        }
    }
    // About 1100 of the 2000 rooms should be filled. The standard deviation is near 0.011, so the
    // tolerance is roughly three of them.
    EXPECT_NEAR(static_cast<double>(filled) / Rooms, 0.55, 0.035);
    EXPECT_EQ(third, kitchen) << "every kitchen prop turns up, nothing else";
}

// The random stream is drawn only on cells where no required prop is due: a counter's random
// cells see the same draws as the first cells of a wardrobe, which requires nothing.
TEST(MicroPropPlannerTest, RequiredCellsTakeNoDraws)
{
    const Stamp counter = PropLibrary::Counter(), wardrobe = PropLibrary::Wardrobe();
    // The random outcome of each non-required cell in order: a prop or nothing.
    const auto randomCells = [](const Room& room, const std::vector<Piece>& pieces, std::size_t skip) {
        // Keyed by x and z, so that a cell left empty can be told from one that was filled; the
        // plain list from Dress does not show the gaps.
        std::map<std::pair<std::int32_t, std::int32_t>, std::uint16_t> at;
        for (const PropPlacement& prop : room.Dress(pieces))
            at[{prop.X, prop.Z}] = MaterialOf(prop);
        std::vector<std::optional<std::uint16_t>> cells;
        // Walks only x, as the pieces used here are treated as one cell deep, in the order in
        // which Dress visits their cells.
        for (const Piece& piece : pieces)
            for (std::int32_t x = 0; x < piece.Of->SizeX; ++x) {
                const auto it = at.find({piece.X + x, piece.Z});
                cells.push_back(it == at.end() ? std::nullopt : std::optional(it->second));
            }
        return std::vector<std::optional<std::uint16_t>>(cells.begin() + static_cast<std::ptrdiff_t>(skip),
                                                         cells.end());
    };
    int props = 0;
    for (std::int64_t seed = 1; seed <= 40; ++seed) {
        const Room room(RoomType::Kitchen, BuildingArchetype::ApartmentTower, seed);
        // The counter and the wardrobe give six cells; skipping the kettle and toaster leaves
        // four. If those two had consumed draws, the remaining cells would see a shifted stream
        // and differ from the plain run.
        const auto withCounter = randomCells(room, {{counter, 1, 1}, {wardrobe, 1, 3}}, 2);
        auto plain = randomCells(room, {{wardrobe, 1, 1}, {wardrobe, 1, 3}}, 0);
        // The two wardrobes give six outcomes, of which the first four line up with the four
        // random cells above. Six cells cannot reach the kitchen's cap of 10, so the cap does not
        // disturb the comparison.
        plain.resize(withCounter.size());
        EXPECT_EQ(withCounter, plain) << "seed " << seed;
        for (const auto& cell : plain)
            props += cell.has_value() ? 1 : 0;
    }
    // At 550 in 1000, 160 compared cells should give about 88 props. The bound rules out a match
    // between runs that are both empty.
    EXPECT_GT(props, 40) << "the comparison saw random props";
}

TEST(MicroPropPlannerTest, ABathroomWithoutSinkOrBathtubGetsOnlyRandomBathroomProps)
{
    const std::set<std::uint16_t> bathroom = PoolProps(RoomType::Bathroom);
    std::set<std::uint16_t> seen;
    for (std::int64_t seed = 1; seed <= 30; ++seed) {
        const Room room(RoomType::Bathroom, BuildingArchetype::ApartmentTower, seed);
        const auto props = room.Dress(
            {{PropLibrary::Toilet(), 1, 1}, {PropLibrary::Counter(), 4, 1}, {PropLibrary::Wardrobe(), 8, 1}});
        for (const PropPlacement& prop : props) {
            seen.insert(MaterialOf(prop));
            EXPECT_EQ(prop.Z, 1);
            // The counter covers x 4 to 6 with its props at FloorY + 3, and the taller wardrobe
            // covers x 8 to 10 with its props at FloorY + 6. A prop on the toilet would fit
            // neither.
            const bool onCounter = prop.X >= 4 && prop.X < 7 && prop.Y == room.P->FloorY + 3;
            const bool onWardrobe = prop.X >= 8 && prop.X < 11 && prop.Y == room.P->FloorY + 6;
            EXPECT_TRUE(onCounter || onWardrobe) << prop.ToString();
        }
        EXPECT_TRUE(room.Dress({{PropLibrary::Toilet(), 1, 1}}).empty()) << "a toilet takes no props";
    }
    // Equality works both ways: nothing from outside the pool appears, and 30 seeds are enough for
    // each pool entry to turn up.
    EXPECT_EQ(seen, bathroom);
}

TEST(MicroPropPlannerTest, FurnitureWithoutListedSurfacesGetsNothing)
{
    using enum RoomType;
    // None of these names has a listed surface, so the room type makes no difference, even where
    // it has required props.
    const std::vector<Piece> bare{{PropLibrary::Sofa(), 1, 1},
                                  {PropLibrary::Bed(), 1, 5},
                                  {PropLibrary::Lamp(), 9, 1},
                                  {PropLibrary::Fridge(), 12, 1},
                                  {PropLibrary::Toilet(), 14, 1}};
    for (const RoomType type : {Living, Kitchen, Bedroom, Bathroom, Office, Shopfront, Stacks}) {
        const Room room(type);
        EXPECT_TRUE(room.Dress(bare).empty()) << ToString(type);
    }
    // A listed surface in a room type with neither pool nor required props.
    const Room corridor(Corridor);
    EXPECT_TRUE(corridor.Dress({{PropLibrary::Counter(), 1, 1}, {PropLibrary::Shelf(), 1, 3}}).empty());
}

// A cell whose prop would stand at or above the ceiling layer (y - floor - 1 >= height - 1) is
// skipped; the counter is two layers tall, so its props stand at lift + 2 above the floor layer.
TEST(MicroPropPlannerTest, ASurfaceAtTheCeilingIsSkipped)
{
    const Room room(RoomType::Kitchen);
    const std::int32_t h = room.P->StoreyHeight;
    struct Case {
        std::int32_t Lift;
        std::size_t Props;
    };
    // For lift h - 4 the props stand at FloorY + h - 1, so y - floor - 1 is h - 2 and they are
    // kept. One layer higher it becomes h - 1, which is the ceiling layer, and the cell is skipped
    // for required and random props alike.
    const Case cases[] = {{h - 5, 2}, {h - 4, 2}, {h - 3, 0}, {h - 2, 0}};
    for (const Case& c : cases) {
        const auto props = room.Dress({{PropLibrary::Counter(), 1, 1, c.Lift}});
        // Only a lower bound, because the counter's third cell may hold a random prop. The zero
        // case is checked for emptiness separately.
        ASSERT_GE(props.size(), c.Props) << "lift " << c.Lift;
        for (std::size_t i = 0; i < c.Props; ++i)
            EXPECT_EQ(props[i].Y, room.P->FloorY + 1 + c.Lift + 2);
        if (c.Props == 0) {
            EXPECT_TRUE(props.empty()) << "lift " << c.Lift;
        }
    }
}

TEST(MicroPropPlannerTest, RandomPropsStopAtTheRoomsCapButRequiredOnesDoNot)
{
    using enum RoomType;
    // Forty shelves offer far more cells than the highest cap of 16, so the cap and not the lack
    // of space ends the random props.
    std::vector<Piece> shelves;
    for (std::int32_t z = 1; z <= 40; ++z)
        shelves.push_back({PropLibrary::Shelf(), 1, z});
    struct Case {
        RoomType Type;
        BuildingArchetype Archetype;
        std::size_t Required;
        std::size_t Random;
    };
    // A shopfront ends with 56 props: 40 required ones, one on each shelf, and 16 random ones. Had
    // the required props counted towards the cap, the random count would be 0.
    const Case cases[] = {
        {Stacks, BuildingArchetype::Library, 0, 3},        {Office, BuildingArchetype::Shop, 0, 10},
        {OpenPlanOffice, BuildingArchetype::Shop, 0, 16},  {Shopfront, BuildingArchetype::Shop, 40, 16},
        {Shopfront, BuildingArchetype::CornerPub, 40, 16},
    };
    for (const Case& c : cases) {
        const Room room(c.Type, c.Archetype);
        const auto props = room.Dress(shelves);
        const auto required = MicroPropPlanner::RequiredFor(c.Type, c.Archetype, "shelf");
        const std::set<std::uint16_t> pool = PoolProps(c.Type, c.Archetype);
        std::size_t onFirstCell = 0, random = 0;
        for (const PropPlacement& prop : props) {
            // One prop is required per shelf and takes its first cell, which is x 1. Where nothing
            // is required, that cell is open to random props and counts as such.
            if (prop.X == 1 && !required.empty()) {
                ++onFirstCell;
                EXPECT_EQ(MaterialOf(prop), required[0]) << ToString(c.Type);
            } else {
                ++random;
                EXPECT_TRUE(pool.contains(MaterialOf(prop))) << ToString(c.Type) << " " << prop.ToString();
            }
        }
        EXPECT_EQ(onFirstCell, c.Required) << ToString(c.Type);
        EXPECT_EQ(random, c.Random) << ToString(c.Type);
    }
}

TEST(MicroPropPlannerTest, APubsBarAndShelves)
{
    const Room bar(RoomType::Shopfront, BuildingArchetype::CornerPub);
    const auto props = bar.Dress({{PropLibrary::CounterTill(), 1, 1}, {PropLibrary::Shelf(), 1, 5}});
    ASSERT_GE(props.size(), 3u);
    // The till's top row: beer taps, then a pint, on the first two counter-top cells.
    std::vector<std::uint16_t> onTill, onShelf;
    // The two pieces stand at different z, so z separates their props. The order within a piece is
    // kept, which the index checks below need.
    for (const PropPlacement& prop : props)
        (prop.Z == 5 ? onShelf : onTill).push_back(MaterialOf(prop));
    ASSERT_GE(onTill.size(), 2u);
    EXPECT_EQ(onTill[0], M::MicroBeerTaps);
    EXPECT_EQ(onTill[1], M::MicroPintGlass);
    ASSERT_FALSE(onShelf.empty());
    EXPECT_EQ(onShelf[0], M::MicroDartboard);
    const std::set<std::uint16_t> pub = PoolProps(RoomType::Shopfront, BuildingArchetype::CornerPub);
    // The first two cells hold the required pair; from index 2 on only the random pool of the pub
    // may appear.
    for (std::size_t i = 2; i < onTill.size(); ++i)
        EXPECT_TRUE(pub.contains(onTill[i]));
}

TEST(MicroPropPlannerTest, OnlyTheRoomsRangeIsDressed)
{
    const Room room(RoomType::Kitchen);
    const std::int32_t y = room.P->FloorY + 1;
    std::vector<PropPlacement> list{
        {PropLibrary::Counter(), 1, y, 1}, {PropLibrary::Counter(), 1, y, 3}, {PropLibrary::Counter(), 1, y, 5}};
    // The last two arguments are a start and an exclusive end, so 1 and 2 select only the counter
    // at z 3.
    MicroPropPlanner::Dress(*room.P, room.Plan, room.Info, false, room.P->FloorY, list, 1, 2);
    // Three counters plus at least the kettle and toaster of the one that is dressed.
    ASSERT_GE(list.size(), 5u);
    for (std::size_t i = 3; i < list.size(); ++i)
        EXPECT_EQ(list[i].Z, 3) << list[i].ToString();
    std::vector<PropPlacement> small{{PropLibrary::Counter(), 1, y, 1}};
    // An end beyond the list and an end before the start are both refused.
    EXPECT_THROW(MicroPropPlanner::Dress(*room.P, room.Plan, room.Info, false, room.P->FloorY, small, 0, 2),
                 Core::ArgumentOutOfRangeError);
    EXPECT_THROW(MicroPropPlanner::Dress(*room.P, room.Plan, room.Info, false, room.P->FloorY, small, 1, 0),
                 Core::ArgumentOutOfRangeError);
    // A placement without a stamp inside the range raises an argument error.
    std::vector<PropPlacement> none{{nullptr, 1, y, 1}};
    EXPECT_THROW(MicroPropPlanner::Dress(*room.P, room.Plan, room.Info, false, room.P->FloorY, none, 0, 1),
                 Core::ArgumentError);
}

// The stream is the room's: another room id, storey or building seed draws other props; the same
// inputs always the same.
TEST(MicroPropPlannerTest, TheStreamFollowsTheBuildingAndTheRoom)
{
    // Six wardrobes give many random cells, which makes it very unlikely that two different
    // streams produce the same list.
    std::vector<Piece> pieces;
    for (std::int32_t z = 1; z <= 6; ++z)
        pieces.push_back({PropLibrary::Wardrobe(), 1, z});
    // A bedroom has no required props, so the whole result comes from the random stream and a
    // change of stream is not hidden behind fixed props.
    const Room base(RoomType::Bedroom, BuildingArchetype::ApartmentTower, 5, 0);
    const auto props = base.Dress(pieces);
    EXPECT_FALSE(props.empty());
    // A newly built room with the same inputs must match, so the result may not depend on earlier
    // calls or on object identity.
    EXPECT_EQ(Room(RoomType::Bedroom, BuildingArchetype::ApartmentTower, 5, 0).Dress(pieces), props);
    EXPECT_NE(Room(RoomType::Bedroom, BuildingArchetype::ApartmentTower, 6, 0).Dress(pieces), props);
    // Only the room id differs here; the type stays a bedroom because the fixture fills the type
    // list up to that id.
    EXPECT_NE(Room(RoomType::Bedroom, BuildingArchetype::ApartmentTower, 5, 1).Dress(pieces), props);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
