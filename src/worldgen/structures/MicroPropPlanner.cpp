/*
 * Puts small props on top of the furniture already placed in a room. Dress walks the room's
 * pieces, finds the usable top of each column with TopSurface, and fills those spots first with
 * the props the piece must have, then with random picks from the room's weighted pool. What counts
 * as a surface, what is required and what is in the pool come from tables built once and read
 * through SurfacesOf, RequiredFor and PoolFor. New props go to the end of the same list the
 * furniture is in. The random stream depends on the building seed, room and storey, so equal input
 * gives equal props.
 */
#include "worldgen/structures/MicroPropPlanner.hpp"

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/FurnishingPlanner.hpp"
#include "worldgen/structures/MicroPropCatalog.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace MicroPropPlannerDetail {

namespace M = Core::Voxels::MaterialIds;
using Entry = MicroPropPlanner::PoolEntry;
using Pool = std::vector<Entry>;
using Props = std::vector<std::uint16_t>;

// Which buildings a required-props line holds for.
enum class PubCase : std::uint8_t { Any, PubOnly, NotPub };

// Required lists props in the order they are set down, and a material may appear twice to be
// placed twice. The names here and in Surfaces are views, so they must refer to text that outlives
// the tables, such as string literals.
struct RequiredRow {
    std::string_view Stamp;
    PubCase Pub;
    Props Required;
};

// Lookup data indexed by stamp name or by room type. A room type without an entry keeps an empty
// list, which Dress takes to mean that nothing is required or nothing is picked at random.
struct Tables {
    std::unordered_map<std::string_view, Props> Surfaces;
    std::array<std::vector<RequiredRow>, RoomTypeCount> Required;
    std::array<Pool, RoomTypeCount> Pools;
    std::array<Pool, RoomTypeCount> LuxuryPools;
    Pool PubPool;
    Pool LuxuryPubPool;

    // Takes the pool by value, so the plain pool is left unchanged. An empty pool stays empty: a
    // room type that gets no random props does not gain vases and candles just because the
    // building is luxurious.
    static Pool WithLuxury(Pool pool)
    {
        if (!pool.empty()) {
            // A pool that already holds a vase then has two vase entries, and their weights add
            // up. The executive suite goes from a total of 10 to 13, and its vase from 2 in 10 to
            // 4 in 13.
            pool.push_back({2, M::MicroVase});
            pool.push_back({1, M::MicroCandle});
        }
        return pool;
    }

    Tables()
    {
        using enum RoomType;
        // A stamp should be listed in one call only, since emplace keeps the first entry for a key
        // and ignores later ones.
        const auto surface = [this](std::initializer_list<std::string_view> stamps, Props materials) {
            for (const std::string_view stamp : stamps)
                Surfaces.emplace(stamp, materials);
        };
        surface({"counter", "counter_till", "reception_desk"}, {M::CounterTop});
        surface({"kitchen_island", "boardroom_table", "executive_desk"}, {M::MarbleTop});
        surface({"table", "coffee_table", "dining_set"}, {M::FurnitureWood});
        surface({"meeting_table", "desk", "desk_row", "desk_monitor", "desk_cluster"}, {M::DeskTop});
        // Either material counts as a surface, so props can stand on bare table top as well as on
        // the goods lying on it.
        surface({"display_table"}, {M::DisplayTable, M::ProduceGoods});
        surface({"shelf"}, {M::ShelfStock});
        surface({"filing_run"}, {M::Metal});
        surface({"sink"}, {M::SinkSteel});
        surface({"bathtub"}, {M::BathCeramic});
        surface({"wardrobe"}, {M::Wardrobe});
        surface({"crate"}, {M::WoodDark});

        // Rows are appended in call order, and RequiredFor takes the first one that matches. Two
        // rows for the same room and stamp therefore only make sense when their pub cases exclude
        // each other, as with the two shopfront shelf rows. A room type that gets its first row
        // here must also be added to HasRequired.
        const auto required = [this](std::initializer_list<RoomType> types, std::string_view stamp, PubCase pub,
                                     Props props) {
            for (const RoomType type : types)
                Required[static_cast<std::size_t>(type)].push_back({stamp, pub, props});
        };
        const PubCase any = PubCase::Any;
        required({Living}, "coffee_table", any, {M::MicroRemote});
        required({Kitchen}, "counter", any, {M::MicroKettle, M::MicroToaster});
        required({Kitchen}, "kitchen_island", any, {M::MicroFruitBowl});
        // The first three usable columns of each dining set get a plate, a plate and a teacup;
        // further columns are left to the random pool.
        required({Kitchen, FoodCourt}, "dining_set", any, {M::MicroMealPlate, M::MicroMealPlate, M::MicroTeacup});
        required({Bathroom}, "sink", any, {M::MicroToothbrushes});
        required({Bathroom}, "bathtub", any, {M::MicroShampoo});
        required({Shopfront}, "counter_till", PubCase::PubOnly, {M::MicroBeerTaps, M::MicroPintGlass});
        required({Shopfront}, "shelf", PubCase::PubOnly, {M::MicroDartboard});
        required({Shopfront}, "shelf", PubCase::NotPub, {M::MicroPriceSign});
        required({Shopfront, ShopUnit}, "display_table", any, {M::MicroProduceCrate});
        required({ShopUnit}, "shelf", any, {M::MicroPriceSign});
        required({Office, OpenPlanOffice}, "filing_run", any, {M::MicroWhiteboard});
        required({ReadingRoom}, "table", any, {M::MicroBook, M::MicroReadingLamp});
        required({BreakRoom}, "dining_set", any, {M::MicroMealPlate, M::MicroMug});
        required({BreakRoom}, "counter", any, {M::MicroKettle, M::MicroMug});
        required({ExecutiveSuite}, "executive_desk", any, {M::MicroDeskPhone});
        required({ExecutiveSuite}, "filing_run", any, {M::MicroGlobe});

        // Assigns instead of appending, so a second call for the same room type would replace its
        // pool. In each entry the first number is a weight relative to the rest of that pool, not
        // a percentage.
        const auto pool = [this](std::initializer_list<RoomType> types, Pool entries) {
            for (const RoomType type : types)
                Pools[static_cast<std::size_t>(type)] = entries;
        };
        pool({Living}, {{3, M::MicroPhotoFrame},
                        {2, M::MicroVase},
                        {2, M::MicroClock},
                        {3, M::MicroBook},
                        {2, M::MicroTableLamp},
                        {2, M::MicroNewspaper}});
        pool({Kitchen}, {{3, M::MicroPan},
                         {3, M::MicroPlateStack},
                         {2, M::MicroCutleryBlock},
                         {3, M::MicroMug},
                         {2, M::MicroFruitBowl}});
        pool({Bedroom},
             {{3, M::MicroBook}, {2, M::MicroPhotoFrame}, {2, M::MicroClock}, {2, M::MicroToy}, {1, M::MicroLaundry}});
        pool({Bathroom}, {{4, M::MicroTowels}, {3, M::MicroShampoo}, {2, M::MicroToothbrushes}});
        pool({Lobby}, {{3, M::MicroVase}, {2, M::MicroPhotoFrame}, {3, M::MicroNewspaper}, {2, M::MicroDeskPhone}});
        pool({Flat, Studio}, {{2, M::MicroTv},
                              {2, M::MicroPhotoFrame},
                              {2, M::MicroClock},
                              {3, M::MicroBook},
                              {2, M::MicroMug},
                              {2, M::MicroTableLamp}});
        pool({Shopfront, ShopUnit}, {{3, M::MicroProduceCrate},
                                     {3, M::MicroGoodsJars},
                                     {2, M::MicroPriceSign},
                                     {2, M::MicroBasket},
                                     {2, M::MicroShoeBoxes},
                                     {1, M::MicroHangerRail}});
        pool({StockRoom},
             {{3, M::MicroGoodsJars}, {2, M::MicroShoeBoxes}, {2, M::MicroProduceCrate}, {1, M::MicroCans}});
        pool({Office, OpenPlanOffice, MeetingRoom, Reception}, {{4, M::MicroKeyboard},
                                                                {4, M::MicroPapers},
                                                                {3, M::MicroDeskPhone},
                                                                {3, M::MicroMug},
                                                                {2, M::MicroStapler},
                                                                {2, M::MicroDeskPlant},
                                                                {1, M::MicroMonitor}});
        pool({Hall}, {{3, M::MicroTeacup}, {2, M::MicroNapkins}, {2, M::MicroCandle}, {2, M::MicroNewspaper}});
        pool({Classroom}, {{3, M::MicroPapers}, {2, M::MicroBook}});
        pool({ReadingRoom}, {{5, M::MicroBook}, {3, M::MicroNewspaper}, {1, M::MicroGlobe}});
        pool({Stacks}, {{1, M::MicroBook}});
        pool({FoodCourt}, {{2, M::MicroTeapot},
                           {3, M::MicroNapkins},
                           {3, M::MicroCondiments},
                           {2, M::MicroCandle},
                           {2, M::MicroMenuStand},
                           {1, M::MicroCakeStand}});
        pool({BreakRoom}, {{4, M::MicroMug},
                           {2, M::MicroTeapot},
                           {2, M::MicroPlateStack},
                           {2, M::MicroNewspaper},
                           {1, M::MicroToaster}});
        pool({ExecutiveSuite, Boardroom}, {{3, M::MicroPapers},
                                           {2, M::MicroDeskPhone},
                                           {2, M::MicroDeskPlant},
                                           {1, M::MicroCondiments},
                                           {2, M::MicroVase}});
        // Kept apart from the pools by room type because it is chosen by the building: PoolFor
        // uses it for both shop room types of a corner pub.
        PubPool = {{5, M::MicroPintGlass}, {2, M::MicroBottle}, {2, M::MicroNewspaper}, {1, M::MicroCandle}};

        // Must follow all the pool calls, because the luxury versions are copies of the finished
        // plain ones.
        for (std::size_t i = 0; i < Pools.size(); ++i)
            LuxuryPools[i] = WithLuxury(Pools[i]);
        LuxuryPubPool = WithLuxury(PubPool);
    }
};

const Tables& TheTables()
{
    static const Tables tables;
    return tables;
}

std::size_t Slot(RoomType type)
{
    const auto i = static_cast<std::size_t>(type);
    // Guards the arrays indexed by room type, since an enum variable can hold a number that has no
    // enumerator.
    if (i >= static_cast<std::size_t>(RoomTypeCount))
        throw Core::ArgumentOutOfRangeError("No such room type.", "type", static_cast<std::int64_t>(i));
    return i;
}

bool IsShop(RoomType type)
{
    return type == RoomType::Shopfront || type == RoomType::ShopUnit;
}

} // namespace MicroPropPlannerDetail

void MicroPropPlanner::Dress(const BuildingPlacement& placement, const StoreyPlan& plan, const RoomInfo& room,
                             bool luxury, std::int32_t floorY, std::vector<PropPlacement>& placements,
                             std::int32_t from, std::int32_t to)
{
    // Looked up before anything is appended, so an invalid room type throws while the list is
    // still unchanged.
    const std::span<const PoolEntry> pool = PoolFor(room.Type, placement.Archetype, luxury);
    if (!HasRequired(room.Type) && pool.empty())
        return;
    // The furniture to dress is the half-open range from ... to; an empty range is allowed and
    // adds nothing.
    if (from < 0 || to < from || static_cast<std::size_t>(to) > placements.size())
        throw Core::ArgumentOutOfRangeError("The room's furniture is not in the list.", "to", to);
    // The room id fills the low bits and the storey starts at bit 16, so room 5 on storey 2 gives
    // 5 + 131072 = 131077. Ids below 65536 cannot run into the storey bits. Going through 32-bit
    // unsigned first stops a negative storey or id from spreading ones over the whole upper half
    // of the number.
    Core::Determinism::DeterministicRng random(Core::Determinism::SeedDerivation::Derive(
        static_cast<std::uint64_t>(placement.Seed), "microdress",
        static_cast<std::uint64_t>(static_cast<std::uint32_t>(room.Id)) |
            (static_cast<std::uint64_t>(static_cast<std::uint32_t>(plan.Storey)) << 16)));
    // Height limit counted from the first voxel above the floor. With a storey height of 5 the
    // limit is 4, so props may stand at floorY + 1 to floorY + 4, and floorY + 5 is refused.
    const std::int32_t ceiling = placement.StoreyHeight - 1;
    const std::int32_t max = MaxPerRoom(room.Type);
    const std::int32_t density = DensityFor(room.Type);
    // The sum of the weights is taken once here and handed to each WeightedPick, which relies on
    // it matching the pool.
    std::int32_t total = 0;
    for (const PoolEntry& entry : pool)
        total += entry.first;
    std::int32_t placed = 0;
    // The end is fixed before the loop, and props are appended at or beyond it, so they are never
    // treated as furniture to be dressed in turn. The order of the pieces matters: they share one
    // random stream and one cap.
    for (std::int32_t i = from; i < to; ++i) {
        // Copied: appending below may move the list.
        const PropPlacement piece = placements[static_cast<std::size_t>(i)];
        if (!piece.Stamp)
            throw Core::ArgumentError("A piece of furniture has no stamp.", "placements");
        const PropStamp& stamp = *piece.Stamp;
        const std::span<const std::uint16_t> surfaces = SurfacesOf(stamp.Name);
        // Chairs, beds or anything else without a listed surface is passed over without using up a
        // random number.
        if (surfaces.empty())
            continue;
        const std::span<const std::uint16_t> required = RequiredFor(room.Type, placement.Archetype, stamp.Name);
        // Starts again for each piece, so two sinks in one bathroom both get their toothbrushes.
        std::size_t next = 0;
        for (std::int32_t z = 0; z < stamp.SizeZ; ++z)
            for (std::int32_t x = 0; x < stamp.SizeX; ++x) {
                // The height is relative to the stamp, and -1 means that nothing can stand on this
                // column.
                const std::int32_t t = TopSurface(stamp, x, z, surfaces);
                if (t < 0)
                    continue;
                // One voxel above the surface: a piece at Y = 10 whose top voxel is at t = 0 gets
                // its prop at 11.
                const std::int32_t y = piece.Y + 1 + t;
                if (y - (floorY + 1) >= ceiling)
                    continue;
                // Required props claim the first usable columns, going along x and then z, with no
                // roll and without counting towards the room's cap. If the piece has fewer usable
                // columns than required props, the remaining ones are dropped.
                if (next < required.size()) {
                    // StampOf throws for a material outside the catalogue, so each id in the
                    // required rows and the pools must belong to a catalogue prop.
                    placements.push_back({MicroPropCatalog::StampOf(required[next]), piece.X + x, y, piece.Z + z});
                    ++next;
                } else if (placed < max && total != 0 && FurnishingPlanner::Rolls(random, density)) {
                    // The roll decides whether this column gets a prop, and a second draw decides
                    // which one. Once the cap is reached or the pool is empty, the condition stops
                    // before the roll and no more numbers are drawn. Reordering these tests would
                    // change the props chosen in later columns.
                    placements.push_back(
                        {MicroPropCatalog::StampOf(WeightedPick(pool, total, random)), piece.X + x, y, piece.Z + z});
                    ++placed;
                }
            }
    }
}

std::int32_t MicroPropPlanner::TopSurface(const PropStamp& stamp, std::int32_t x, std::int32_t z,
                                          std::span<const std::uint16_t> surfaces)
{
    // Searches downwards and lets the highest filled voxel decide. If that voxel is not a surface
    // material, the column is refused even when a surface lies beneath it, so a prop never ends up
    // inside something standing on a desk.
    for (std::int32_t y = stamp.SizeY - 1; y >= 0; --y) {
        const std::uint16_t m = stamp.At(x, y, z);
        if (m == 0)
            continue;
        for (const std::uint16_t surface : surfaces)
            if (m == surface)
                return y;
        return -1;
    }
    // The column is empty from top to bottom, as can happen at the edge of an irregular stamp.
    return -1;
}

std::uint16_t MicroPropPlanner::WeightedPick(std::span<const PoolEntry> pool, std::int32_t total,
                                             Core::Determinism::DeterministicRng& random)
{
    if (pool.empty())
        throw Core::ArgumentError("The pool is empty.", "pool");
    // The weights are subtracted in turn until the number drops below zero. In the bathroom pool
    // with weights 4, 3 and 2, a draw of 5 leaves 1 after the towels and -2 after the shampoo, so
    // shampoo is picked.
    std::int32_t r = random.NextInt(total);
    for (const PoolEntry& entry : pool) {
        r -= entry.first;
        if (r < 0)
            return entry.second;
    }
    // Reached only when the total passed in is larger than the sum of the weights; the last entry
    // then takes the excess.
    return pool.back().second;
}

std::span<const std::uint16_t> MicroPropPlanner::SurfacesOf(std::string_view stampName)
{
    const auto& surfaces = MicroPropPlannerDetail::TheTables().Surfaces;
    const auto it = surfaces.find(stampName);
    // An unlisted stamp is not an error: the empty result tells Dress to skip the piece.
    if (it == surfaces.end())
        return {};
    return it->second;
}

std::span<const std::uint16_t> MicroPropPlanner::RequiredFor(RoomType type, BuildingArchetype archetype,
                                                             std::string_view stampName)
{
    using namespace MicroPropPlannerDetail;
    const bool pub = archetype == BuildingArchetype::CornerPub;
    for (const RequiredRow& row : TheTables().Required[Slot(type)]) {
        if (row.Stamp != stampName)
            continue;
        // A row for the wrong kind of building is skipped and the search goes on. A shopfront
        // shelf thus gets a dartboard in a corner pub and a price sign elsewhere.
        if ((row.Pub == PubCase::PubOnly && !pub) || (row.Pub == PubCase::NotPub && pub))
            continue;
        return row.Required;
    }
    return {};
}

std::span<const MicroPropPlanner::PoolEntry> MicroPropPlanner::PoolFor(RoomType type, BuildingArchetype archetype,
                                                                       bool luxury)
{
    using namespace MicroPropPlannerDetail;
    const Tables& tables = TheTables();
    // Tested before the lookup by room type, so in a corner pub the ordinary shop pool is never
    // used. The returned view points into the static tables and stays valid.
    if (IsShop(type) && archetype == BuildingArchetype::CornerPub)
        return luxury ? tables.LuxuryPubPool : tables.PubPool;
    return luxury ? tables.LuxuryPools[Slot(type)] : tables.Pools[Slot(type)];
}

bool MicroPropPlanner::HasRequired(RoomType type)
{
    using enum RoomType;
    // Repeats by hand which room types have rows in the required table. Dress uses it to leave
    // early, so a type with required rows but no pool would get nothing if it were absent here.
    switch (type) {
    case Living:
    case Kitchen:
    case Bathroom:
    case Shopfront:
    case ShopUnit:
    case Office:
    case ReadingRoom:
    case FoodCourt:
    case OpenPlanOffice:
    case BreakRoom:
    case ExecutiveSuite: return true;
    default: return false;
    }
}

std::int32_t MicroPropPlanner::DensityFor(RoomType type)
{
    using enum RoomType;
    // The value is passed to FurnishingPlanner::Rolls for each column left after the required
    // props; a larger one fills more of them. It depends on the room type alone, so a pub's
    // shopfront uses 500 like any other shop.
    switch (type) {
    case Kitchen:
    case Bathroom:
    case FoodCourt: return 550;
    case Lobby:
    case Corridor:
    case Stacks: return 250;
    case Shopfront:
    case ShopUnit:
    case ReadingRoom: return 500;
    case Office:
    case OpenPlanOffice:
    case BreakRoom: return 450;
    default: return 400;
    }
}

std::int32_t MicroPropPlanner::MaxPerRoom(RoomType type)
{
    using enum RoomType;
    // Limits only the randomly picked props, over all the furniture of one Dress call. A kitchen
    // may therefore hold ten random props plus the required ones.
    switch (type) {
    case Corridor:
    case Stacks: return 3;
    case Shopfront:
    case ShopUnit:
    case FoodCourt:
    case OpenPlanOffice: return 16;
    default: return 10;
    }
}

} // namespace Kestrelmoor::WorldGen::Structures
