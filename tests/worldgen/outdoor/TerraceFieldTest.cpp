/*
 * Checks terrace levels in two ways: the pure rounding functions against tables of hand-picked
 * heights, and the field's answers against the region, city, river and relief tiers of the same
 * stack. The field tests walk many cells or points and rebuild the expected level from those
 * tiers. Several walks count the cells that reached a branch and end by requiring a minimum, since
 * a loop that skipped everything would otherwise pass.
 */
#include "worldgen/outdoor/TerraceField.hpp"

#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/IntMath.hpp"
#include "fixtures/SharedOutdoorStack.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

constexpr std::uint64_t TerraceSeed = 77;

const OutdoorStack& TerraceStack()
{
    return SharedOutdoorStack(TerraceSeed);
}
const TerraceField& Terraces()
{
    return *TerraceStack().Terraces;
}

TEST(TerraceFieldTest, QuantizeSteps)
{
    constexpr std::int64_t Min = std::numeric_limits<std::int64_t>::min();
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    // Levels are 1 plus a multiple of 7 and the nearest one wins: 8 takes 5 ... 11, and 12 goes to
    // 15. Below zero the bands keep their width, so -3 goes to -6. For Max the nearest level is
    // 2^63, one past the 64-bit range, whose low 16 bits are 0, so the rounding must not overflow
    // on the way.
    const std::pair<std::int64_t, std::int16_t> levels[] = {
        {4, 1},
        {5, 8},
        {11, 8},
        {12, 15},
        {18, 15},
        {-2, 1},
        {-3, -6},
        {-9, -6},
        {-10, -13},
        {100, 99},
        // The ends of the 64-bit range: the exact level, narrowed to 16 bits.
        {Min, 2},
        {Min + 4, 2},
        {Max, 0},
        {Max - 2, 0},
        {Max - 7, -7},
    };
    for (auto [h, want] : levels)
        EXPECT_EQ(TerraceField::Quantize(h), want) << h;
    // District levels are 8 plus a multiple of 42, each covering 21 below to 20 above: 8 takes -13
    // ... 28 and 29 goes to 50. Min goes to Min + 16, which narrows to 16.
    const std::pair<std::int64_t, std::int16_t> districts[] = {
        {-14, -34}, {-13, 8},   {28, 8},   {29, 50}, {70, 50},      {71, 92},
        {-55, -34}, {-56, -76}, {Min, 16}, {Max, 0}, {Max - 12, 0},
    };
    for (auto [h, want] : districts)
        EXPECT_EQ(TerraceField::QuantizeDistrict(h), want) << h;
}

TEST(TerraceFieldTest, RampFraction)
{
    // The fraction climbs from 0 to 1024 over the 192 voxels between 416 and 608 and is flat
    // outside: 417 gives 1024 / 192 = 5 and 607 gives 191 * 1024 / 192 = 1018, both rounded down.
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {-5, 0}, {0, 0}, {416, 0}, {417, 5}, {512, 512}, {607, 1018}, {608, 1024}, {1023, 1024},
    };
    for (auto [t, want] : cases)
        EXPECT_EQ(TerraceField::RampFraction(t), want) << t;
}

TEST(TerraceFieldTest, SpawnLevels)
{
    // The spawn levels must not depend on the seed, so three seeds are held to the same numbers.
    for (std::uint64_t seed : {0ull, 77ull, 0xDEADBEEFull}) {
        const TerraceField& t = *SharedOutdoorStack(seed).Terraces;
        EXPECT_EQ(t.CityBase(0, 0), 8);
        EXPECT_FALSE(t.IsHillside(0, 0));
        for (auto [rx, rz] : {std::pair{-1, -1}, {-1, 0}, {0, -1}, {0, 0}}) {
            EXPECT_EQ(t.SettlementTarget(rx, rz), 8);
            EXPECT_TRUE(t.IsSettlementCell(rx, rz));
            EXPECT_EQ(t.RingCell(rx, rz), (TerraceField::RingValue{8, true}));
        }
        // Every zone cell of the four spawn region cells.
        for (std::int64_t zz = -8; zz < 8; ++zz)
            for (std::int64_t zx = -8; zx < 8; ++zx)
                EXPECT_EQ(t.TerraceAt(zx, zz), 8) << zx << "," << zz;
        // The origin is the corner where four region cells meet, midway between their centres, so
        // this reads a blend of four values, all 8.
        EXPECT_EQ(t.RingTargetAt(0, 0), 8);
        EXPECT_EQ(t.RingTargetAt(-512, 300), 8);
    }
}

// Zone cells get a terrace only in CityCore cells and in City cells outside a strong cone.
TEST(TerraceFieldTest, TerracesFollowTheRegionKinds)
{
    const RegionTier& regions = *TerraceStack().Regions;
    int terraced = 0, districtLevels = 0;
    // Zone cells are a quarter of a region cell wide, so a step of 3 still lands in every region
    // cell of the walked square.
    for (std::int64_t zz = -200; zz < 200; zz += 3)
        for (std::int64_t zx = -200; zx < 200; zx += 3) {
            const std::int64_t rx = zx >> 2, rz = zz >> 2;
            const std::int16_t level = Terraces().TerraceAt(zx, zz);
            EXPECT_EQ(level, Terraces().SolveCell(zx, zz));
            if (RegionTier::IsSpawnPinned(rx, rz))
                continue;
            const RegionKind kind = regions.GetCell(rx, rz).Kind;
            // A cone of exactly CityStrength already counts as strong and leaves a City cell
            // without a terrace; a CityCore cell has one at any strength.
            const bool strong = regions.CityConeAt(rx, rz).Strength >= TerraceField::CityStrength;
            const bool wanted = kind == RegionKind::CityCore || (kind == RegionKind::City && !strong);
            EXPECT_EQ(level != TerraceField::NoLevel, wanted) << zx << "," << zz;
            if (!wanted)
                continue;
            ++terraced;
            EXPECT_EQ(level, Terraces().SettlementTarget(rx, rz));
            // Levels lie on 7k + 8 (town and city levels) or 42k + 8 (districts, also 7k + 8).
            EXPECT_EQ(Core::FloorMod(level - 8, 7), 0) << zx << "," << zz;
            // 42 is a multiple of 7, so a district level passes the check above as well: 50 - 8 =
            // 42 fits both steps.
            districtLevels += Core::FloorMod(level - 8, 42) == 0;
        }
    EXPECT_GT(terraced, 50);
    EXPECT_GT(districtLevels, 0);
}

TEST(TerraceFieldTest, CitiesShareOneBaseUnlessOnAHillside)
{
    const CityGrid& cities = *TerraceStack().Cities;
    int flat = 0;
    for (std::int64_t bz = -8; bz <= 8; ++bz)
        for (std::int64_t bx = -8; bx <= 8; ++bx) {
            const CityInfo& city = cities.GetCity(bx, bz);
            // The origin's cell is left out even when it holds a city, because SpawnLevels holds
            // its base to 8 whatever the ground there is.
            if (!city.Exists || (bx == 0 && bz == 0)) {
                if (!city.Exists) {
                    EXPECT_EQ(Terraces().CityBase(bx, bz), 8);
                }
                continue;
            }
            EXPECT_EQ(Terraces().CityBase(bx, bz),
                      TerraceField::Quantize(Terraces().DampedNatural(city.CenterX, city.CenterZ)));
            const std::int64_t rx = city.CenterX >> 10, rz = city.CenterZ >> 10;
            if (!Terraces().IsHillside(bx, bz)) {
                ++flat;
                EXPECT_EQ(Terraces().SettlementTarget(rx, rz), Terraces().CityBase(bx, bz));
                // A cell two over on both axes must still have the base of the city's centre, not
                // a level from its own ground.
                EXPECT_EQ(Terraces().SettlementTarget(rx + 2, rz - 2), Terraces().CityBase(bx, bz));
            } else {
                // On a hillside the cell rounds the height at its own centre, not at the city's,
                // and to the coarser district step.
                EXPECT_EQ(Terraces().SettlementTarget(rx, rz),
                          TerraceField::QuantizeDistrict(Terraces().DampedNatural(rx * 1024 + 512, rz * 1024 + 512)));
            }
        }
    EXPECT_GT(flat, 0);
}

TEST(TerraceFieldTest, TownsSitOnOnePlateau)
{
    int towns = 0;
    for (std::int64_t tz = -12; tz < 12; ++tz)
        for (std::int64_t tx = -12; tx < 12; ++tx) {
            const TownInfo& town = TerraceStack().Cities->GetTown(tx, tz);
            if (!town.Exists)
                continue;
            ++towns;
            const std::int16_t plateau = Terraces().TownPlateauAt(town.CellX, town.CellZ);
            EXPECT_EQ(plateau, TerraceField::Quantize(
                                   Terraces().DampedNatural(town.CellX * 1024 + 512, town.CellZ * 1024 + 512)));
            // The target is held to the plateau only while the city cone is weaker than
            // CityStrength; from that strength on nothing is asked of it here.
            if (TerraceStack().Regions->CityConeAt(town.CellX, town.CellZ).Strength < TerraceField::CityStrength) {
                EXPECT_EQ(Terraces().SettlementTarget(town.CellX, town.CellZ), plateau);
            }
        }
    EXPECT_GT(towns, 10);
}

TEST(TerraceFieldTest, DampedNaturalStaysAboveRivers)
{
    int near = 0;
    for (std::int64_t i = 0; i < 5000; ++i) {
        const std::int64_t x = -40000 + (i * 7919) % 80000, z = -40000 + (i * 6007) % 80000;
        RiverSample river;
        const std::int32_t h = Terraces().DampedNatural(x, z);
        if (TerraceStack().Rivers->TrySample(x, z, 768, river)) {
            ++near;
            EXPECT_GE(h, river.WaterLevel + 6);
            // The river distance is capped at 512, so at 600 the relief is the same as with no
            // river near, yet the floor of water level plus 6 still applies.
            EXPECT_EQ(
                h, std::max(TerraceStack().Relief->Natural(x, z, std::min(river.Distance, 512)), river.WaterLevel + 6));
        } else {
            EXPECT_EQ(h, TerraceStack().Relief->Natural(x, z, 512));
        }
    }
    EXPECT_GT(near, 100);
}

// At a region cell's centre the ring target is that ring cell's value; the settled flag and the
// neighbour rule decide the ring cells.
TEST(TerraceFieldTest, RingCellsAndTargets)
{
    int settled = 0, borrowed = 0, natural = 0;
    for (std::int64_t rz = -40; rz < 40; ++rz)
        for (std::int64_t rx = -40; rx < 40; ++rx) {
            const TerraceField::RingValue ring = Terraces().RingCell(rx, rz);
            EXPECT_EQ(Terraces().RingTargetAt(rx * 1024 + 512, rz * 1024 + 512), ring.Target) << rx << "," << rz;
            EXPECT_EQ(ring.Settled, Terraces().IsSettlementCell(rx, rz));
            if (ring.Settled) {
                ++settled;
                EXPECT_EQ(ring.Target, Terraces().SettlementTarget(rx, rz));
                continue;
            }
            bool any = false;
            for (std::int64_t dz = -1; dz <= 1; ++dz)
                for (std::int64_t dx = -1; dx <= 1; ++dx)
                    any = any || Terraces().IsSettlementCell(rx + dx, rz + dz);
            if (any) {
                ++borrowed;
            } else {
                ++natural;
                // With no settled neighbour the ring keeps the plain damped height, not rounded to
                // a terrace step.
                EXPECT_EQ(ring.Target, Terraces().DampedNatural(rx * 1024 + 512, rz * 1024 + 512));
            }
        }
    EXPECT_GT(settled, 0);
    EXPECT_GT(borrowed, 0);
    EXPECT_GT(natural, 0);
}

// Ring cells are solved one by one when first asked: threads asking the same cells of a fresh
// field at once, each in its own order, all read what the cell's own rule gives.
TEST(TerraceFieldTest, RingCellsAskedByThreadsAtOnceReadTheirRule)
{
    // The shared field may have solved these cells already, so a new stack is needed to make the
    // threads meet on first requests.
    const OutdoorStack fresh(TerraceSeed);
    constexpr std::int64_t From = -20, To = 20;
    std::vector<std::thread> threads;
    // Each thread writes its own element, so no lock is needed, and the vector is read after the
    // joins.
    std::vector<int> wrong(4, 0);
    for (std::size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (std::int64_t i = From; i < To; ++i)
                for (std::int64_t j = From; j < To; ++j) {
                    // Thread t walks the square turned by t quarter turns.
                    const std::int64_t a = t % 2 == 0 ? i : From + To - 1 - i;
                    // From + To - 1 is -1, so -1 - j walks 19 ... -20 while j walks -20 ... 19,
                    // and each thread still visits all 1600 cells.
                    const std::int64_t b = t < 2 ? j : From + To - 1 - j;
                    const std::int64_t rx = t % 2 == 0 ? a : b, rz = t % 2 == 0 ? b : a;
                    // The rule comes packed, with the settled flag in bit 0 and the target above
                    // it: a settled 8 is 17, which splits into 17 >> 1 = 8 and 17 & 1 = 1.
                    const std::int32_t rule = Terraces().SolveRingCell(rx, rz);
                    const TerraceField::RingValue ring = fresh.Terraces->RingCell(rx, rz);
                    if (ring != TerraceField::RingValue{rule >> 1, (rule & 1) != 0})
                        ++wrong[t];
                }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

// Between two settled cells of different levels the target holds each level up to 416 voxels
// from the first centre and reaches the second from 608 on; next to an unsettled cell it blends.
TEST(TerraceFieldTest, RingTargetHoldsLevelsBetweenSettledCells)
{
    int pairs = 0, blends = 0;
    for (std::int64_t rz = -100; rz < 100; ++rz)
        for (std::int64_t rx = -100; rx < 100; ++rx) {
            const auto a = Terraces().RingCell(rx, rz), b = Terraces().RingCell(rx + 1, rz);
            if (a.Target == b.Target)
                continue;
            const std::int64_t x0 = rx * 1024 + 512, z0 = rz * 1024 + 512;
            if (a.Settled && b.Settled) {
                for (std::int64_t f : {0, 100, 416})
                    EXPECT_EQ(Terraces().RingTargetAt(x0 + f, z0), a.Target);
                for (std::int64_t f : {608, 900, 1023})
                    EXPECT_EQ(Terraces().RingTargetAt(x0 + f, z0), b.Target);
                ++pairs;
            } else {
                // Halfway the weights are equal and the shift rounds the mean down: targets 8 and
                // 15 give 23 >> 1 = 11.
                EXPECT_EQ(Terraces().RingTargetAt(x0 + 512, z0), (a.Target + b.Target) >> 1);
                ++blends;
            }
        }
    EXPECT_GT(pairs, 0);
    EXPECT_GT(blends, 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
