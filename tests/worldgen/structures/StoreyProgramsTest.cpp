/*
 * Checks which program each storey of a building gets, over many seeds, heights and archetypes.
 * Most tests build a placement from a recipe, work out the expected storeys anew from the
 * building's seed, and compare them with the single queries and with the final answer of Of, where
 * the programs compete for a storey. The labels and salts of those draws must therefore match the
 * ones in StoreyPrograms. Where a test skips seeds or hopes for a rare draw, it counts the hits
 * and fails when there were none.
 */
#include "worldgen/structures/StoreyPrograms.hpp"

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "fixtures/PlacementFixture.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/RailCutout.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

using Core::Determinism::SeedDerivation;
using K = StoreyProgramKind;
using TestFixtures::PlacementRecipe;

// Builds a square grid and leaves the recipe's other fields at their defaults. Most tests pass 2
// modules to keep the plan small; the atrium tests pass 5.
std::shared_ptr<const BuildingPlacement> ProgramPlacement(BuildingArchetype archetype, std::uint8_t storeys,
                                                          std::int64_t seed, std::int32_t modules = 3)
{
    PlacementRecipe recipe;
    recipe.Archetype = archetype;
    recipe.Storeys = storeys;
    recipe.Seed = seed;
    recipe.ModulesX = modules;
    recipe.ModulesZ = modules;
    return recipe.Make();
}

// Returns the full 64-bit draw for a label and salt; the callers cut it down with a remainder or
// the lowest bit.
std::uint64_t StoreyDraw(const BuildingPlacement& p, const char* label, std::uint64_t salt)
{
    return SeedDerivation::Derive(static_cast<std::uint64_t>(p.Seed), label, salt);
}

// Compares every storey with the ground storey, so it is true for a building of one storey.
bool SameMaskOnEveryStorey(const BuildingPlacement& p)
{
    for (std::int32_t s = 1; s < p.Storeys; ++s)
        if (p.Massing.StoreyMask(s) != p.Massing.StoreyMask(0))
            return false;
    return true;
}

// The heights sit on both sides of each step: 5 storeys give no penthouse and 6 give one, 13 still
// give one and 14 give one or two.
TEST(StoreyProgramsTest, PenthouseStoreysByHeight)
{
    struct Case {
        BuildingArchetype Archetype;
        std::uint8_t Storeys;
        // Smallest and largest number of penthouse storeys over all forty seeds; both must really
        // occur.
        std::int32_t Min, Max;
    };
    const std::vector<Case> cases{
        {BuildingArchetype::ApartmentTower, 5, 0, 0},  {BuildingArchetype::ApartmentTower, 6, 1, 1},
        {BuildingArchetype::ApartmentTower, 13, 1, 1}, {BuildingArchetype::ApartmentTower, 14, 1, 2},
        {BuildingArchetype::ApartmentTower, 30, 1, 2}, {BuildingArchetype::Arcology, 20, 0, 0},
        {BuildingArchetype::Shop, 14, 0, 0},
    };
    for (const Case& c : cases) {
        std::set<std::int32_t> seen;
        for (std::int64_t seed = 1; seed <= 40; ++seed) {
            const auto p = ProgramPlacement(c.Archetype, c.Storeys, seed, 2);
            const std::int32_t n = StoreyPrograms::PenthouseStoreys(*p);
            seen.insert(n);
            // With a well, the atrium programs would take the upper storeys and the penthouse
            // check would mean nothing.
            ASSERT_FALSE(AtriumTowers::TryGetWell(*p).Found);
            // The penthouse fills the top n storeys: with 14 storeys and n = 2 these are storeys
            // 12 and 13.
            for (std::int32_t s = 0; s < c.Storeys; ++s)
                EXPECT_EQ(StoreyPrograms::Of(*p, s) == K::Penthouse, s >= c.Storeys - n && n > 0)
                    << ToString(c.Archetype) << " " << int{c.Storeys} << " storey " << s;
            if (c.Max == 2) {
                // The lowest bit of the draw picks between one and two.
                EXPECT_EQ(n, 1 + static_cast<std::int32_t>(StoreyDraw(*p, "vprogram", 0) & 1));
            }
        }
        // The set is ordered, so its ends are the extremes seen.
        EXPECT_EQ(*seen.begin(), c.Min) << int{c.Storeys};
        EXPECT_EQ(*seen.rbegin(), c.Max) << int{c.Storeys};
    }
}

// At twelve storeys the sky lobby, garden, offices and penthouse all occur together, so this test
// settles which one wins a storey.
TEST(StoreyProgramsTest, TwelveStoreyTowerSkyLobbyAndGarden)
{
    bool moved = false;
    for (std::int64_t seed = 1; seed <= 200; ++seed) {
        const auto p = ProgramPlacement(BuildingArchetype::ApartmentTower, 12, seed, 2);
        const std::int32_t sky = StoreyPrograms::SkyLobbyStorey(*p);
        // The remainder 0 to 2 plus 7 puts the lobby on storey 7, 8 or 9.
        EXPECT_EQ(sky, static_cast<std::int32_t>(StoreyDraw(*p, "skylobby", 0) % 3) + 7);
        // The garden is drawn from storeys 2 to 9, a range that includes all the lobby's storeys.
        const std::int32_t drawn = static_cast<std::int32_t>(StoreyDraw(*p, "gardenfloor", 0) % 8) + 2;
        const std::int32_t garden = StoreyPrograms::GardenStorey(*p);
        EXPECT_GE(garden, 2);
        EXPECT_LE(garden, 9);
        EXPECT_NE(garden, sky);
        // On a clash the garden moves one storey down: drawn 7 with the lobby on 7 gives 6. A
        // clash needs at least 7, so the move cannot take the garden below storey 2.
        EXPECT_EQ(garden, drawn == sky ? drawn - 1 : drawn) << seed;
        moved = moved || drawn == sky;
        // A storey that steps back may become a garden by its shape, as the shop test below shows,
        // which would upset the expected programs.
        ASSERT_TRUE(SameMaskOnEveryStorey(*p));
        EXPECT_EQ(StoreyPrograms::Of(*p, sky), K::SkyLobby);
        EXPECT_EQ(StoreyPrograms::Of(*p, garden), K::GardenFloor);
        EXPECT_EQ(StoreyPrograms::Of(*p, 11), K::Penthouse);
        EXPECT_EQ(StoreyPrograms::Of(*p, 0), K::Standard);
        // Two tower office storeys, open-plan first, where the lobby and garden leave them.
        const std::int32_t c = static_cast<std::int32_t>(StoreyDraw(*p, "towerband", 0) % 3);
        // The offices take storeys c + 1 and c + 2 and do not move aside. With c = 1 and the
        // garden on 3, storey 2 is open-plan and the segregated storey is lost.
        for (std::int32_t s = 1; s < 11; ++s) {
            if (s == sky || s == garden)
                continue;
            const K expected = s == c + 1 ? K::OpenPlanOffice : s == c + 2 ? K::SegregatedOffice : K::Standard;
            EXPECT_EQ(StoreyPrograms::Of(*p, s), expected) << seed << " storey " << s;
        }
    }
    EXPECT_TRUE(moved) << "no seed drew the garden onto the sky lobby";
}

// Covers the heights just around the limits: a garden from eight storeys on, but none at seven.
TEST(StoreyProgramsTest, TowersBelowTwelveStoreysHaveGardensButNoSkyLobby)
{
    for (std::int64_t seed = 1; seed <= 100; ++seed) {
        const auto eight = ProgramPlacement(BuildingArchetype::ApartmentTower, 8, seed, 2);
        EXPECT_EQ(StoreyPrograms::SkyLobbyStorey(*eight), -1);
        // Eight storeys give the range 2 to 5 where twelve gave 2 to 9; in both the divisor is the
        // height less 4.
        EXPECT_EQ(StoreyPrograms::GardenStorey(*eight),
                  static_cast<std::int32_t>(StoreyDraw(*eight, "gardenfloor", 0) % 4) + 2);
        EXPECT_EQ(StoreyPrograms::GardenStorey(*ProgramPlacement(BuildingArchetype::ApartmentTower, 7, seed, 2)), -1);
        // Tower offices start at ten storeys.
        const auto nine = ProgramPlacement(BuildingArchetype::ApartmentTower, 9, seed, 2);
        for (std::int32_t s = 0; s < 9; ++s) {
            const K kind = StoreyPrograms::Of(*nine, s);
            EXPECT_NE(kind, K::OpenPlanOffice);
            EXPECT_NE(kind, K::SegregatedOffice);
        }
    }
}

// A shop's offices fill all storeys above the ground, alternate between the two layouts and end in
// an executive storey.
TEST(StoreyProgramsTest, SevenStoreyShopOfficeBand)
{
    std::int32_t uniform = 0;
    for (std::int64_t seed = 1; seed <= 60; ++seed) {
        const auto p = ProgramPlacement(BuildingArchetype::Shop, 7, seed, 2);
        // Buildings that step back are left to the next test, since their gardens would break the
        // alternation.
        if (!SameMaskOnEveryStorey(*p))
            continue;
        ++uniform;
        EXPECT_EQ(StoreyPrograms::SkyLobbyStorey(*p), -1);
        EXPECT_EQ(StoreyPrograms::GardenStorey(*p), -1);
        // A band is its first storey and its count, so {1, 6} covers storeys 1 to 6.
        EXPECT_EQ(StoreyPrograms::OfficeBand(*p), (StoreyPrograms::Band{1, 6}));
        EXPECT_EQ(StoreyPrograms::Of(*p, 0), K::Standard);
        EXPECT_EQ(StoreyPrograms::Of(*p, 6), K::ExecutiveOffice);
        const bool phase = (StoreyDraw(*p, "vprogram", 1) & 1) != 0;
        for (std::int32_t s = 1; s < 6; ++s) {
            // The phase bit swaps the two kinds. When it is clear, storey 1 is open-plan and
            // storey 2 segregated; when it is set, storey 1 is segregated.
            const bool segregated = phase != ((s - 1) % 2 != 0);
            EXPECT_EQ(StoreyPrograms::Of(*p, s), segregated ? K::SegregatedOffice : K::OpenPlanOffice)
                << seed << " storey " << s;
        }
    }
    EXPECT_GT(uniform, 0);
}

// A seven-storey shop has offices on storeys 1 to 6, so a garden found there shows that stepping
// back outranks the office band.
TEST(StoreyProgramsTest, SetBackStoreyOfAShopIsAGarden)
{
    std::int32_t found = 0;
    for (std::int64_t seed = 1; seed <= 40; ++seed) {
        // Terraced shops of the first style step back on an upper storey.
        PlacementRecipe recipe;
        recipe.Archetype = BuildingArchetype::Shop;
        recipe.Storeys = 7;
        recipe.Style = 1;
        recipe.Seed = seed;
        recipe.ModulesX = 4;
        recipe.ModulesZ = 4;
        const auto p = recipe.Make();
        if (AtriumTowers::TryGetWell(*p).Found)
            continue;
        for (std::int32_t s = 1; s < 7; ++s) {
            const ModuleMask m = p->Massing.StoreyMask(s);
            const ModuleMask b = p->Massing.StoreyMask(s - 1);
            // A storey is set back when it has modules, lacks some of the storey below and has
            // none that jut out past it. Equal masks fail the second condition.
            const bool setBack = !m.IsEmpty() && !b.Subtract(m).IsEmpty() && m.Subtract(b).IsEmpty();
            EXPECT_EQ(StoreyPrograms::IsSetbackGardenStorey(*p, s), setBack);
            if (!setBack)
                continue;
            ++found;
            EXPECT_EQ(StoreyPrograms::Of(*p, s), K::GardenFloor) << seed << " storey " << s;
        }
    }
    EXPECT_GT(found, 0) << "no seed gave a set-back shop storey";
}

// Shops and civic halls use every storey above the ground, so four storeys give {1, 3}. Landmarks
// also leave out the top one, so six give {1, 4}.
TEST(StoreyProgramsTest, ShortBuildingsOfficeBands)
{
    struct Case {
        BuildingArchetype Archetype;
        std::uint8_t Storeys;
        StoreyPrograms::Band Band;
    };
    const std::vector<Case> cases{
        {BuildingArchetype::Shop, 1, {0, 0}},      {BuildingArchetype::Shop, 2, {1, 1}},
        {BuildingArchetype::CivicHall, 4, {1, 3}}, {BuildingArchetype::Landmark, 2, {0, 0}},
        {BuildingArchetype::Landmark, 3, {1, 1}},  {BuildingArchetype::Landmark, 6, {1, 4}},
        {BuildingArchetype::Library, 5, {0, 0}},
    };
    for (const Case& c : cases) {
        for (std::int64_t seed = 1; seed <= 16; ++seed) {
            const auto p = ProgramPlacement(c.Archetype, c.Storeys, seed, 2);
            EXPECT_EQ(StoreyPrograms::OfficeBand(*p), c.Band) << ToString(c.Archetype) << int{c.Storeys};
            for (std::int32_t s = 0; s < c.Storeys; ++s) {
                const K kind = StoreyPrograms::Of(*p, s);
                // The end is exclusive, so the band {0, 0} holds no storey at all.
                const bool inBand = s >= c.Band.Start && s < c.Band.Start + c.Band.Count;
                const bool office =
                    kind == K::OpenPlanOffice || kind == K::SegregatedOffice || kind == K::ExecutiveOffice;
                // Checked both ways: each storey in the band is some kind of office, and none
                // outside it is.
                EXPECT_EQ(office, inBand) << ToString(c.Archetype) << " storey " << s;
                // A band of one or two storeys is too short for an executive storey.
                if (c.Band.Count < 3) {
                    EXPECT_NE(kind, K::ExecutiveOffice);
                }
            }
        }
    }
}

// A cutout claims its flank storey and the one above, whatever program they had, and must leave
// the other storeys as they were.
TEST(StoreyProgramsTest, RailCutoutStoreysAreStationHalls)
{
    const auto cutoutAt = [](std::int32_t flank) {
        auto cutout = std::make_shared<RailCutout>();
        cutout->FlankStorey = flank;
        return cutout;
    };
    struct Case {
        BuildingArchetype Archetype;
        std::uint8_t Storeys;
        std::int32_t Flank;
    };
    const std::vector<Case> cases{
        {BuildingArchetype::ApartmentTower, 12, 3},
        {BuildingArchetype::ApartmentTower, 12, 10}, // over the penthouse
        {BuildingArchetype::Shop, 7, 0},             // over the ground storey and the first office
        {BuildingArchetype::Shop, 7, 6},             // the executive storey and one above the roof
    };
    for (const Case& c : cases) {
        PlacementRecipe recipe;
        recipe.Archetype = c.Archetype;
        recipe.Storeys = c.Storeys;
        recipe.ModulesX = 2;
        recipe.ModulesZ = 2;
        recipe.Cutout = cutoutAt(c.Flank);
        const auto p = recipe.Make();
        // The same building without the cutout. It takes the recipe's own seed, as a different one
        // would change the draws and with them the expected programs.
        const auto plain = ProgramPlacement(c.Archetype, c.Storeys, recipe.Seed, 2);
        for (std::int32_t s = 0; s < c.Storeys; ++s) {
            const K expected = s == c.Flank || s == c.Flank + 1 ? K::StationHall : StoreyPrograms::Of(*plain, s);
            EXPECT_EQ(StoreyPrograms::Of(*p, s), expected) << ToString(c.Archetype) << " storey " << s;
        }
    }
}

// In a tower with a well, storey 1 is the court and storeys 2 to 13 are galleries, so the sky
// lobby, garden and penthouse all give way.
TEST(StoreyProgramsTest, AtriumWellStoreysAboveTheGround)
{
    std::int32_t wells = 0;
    for (std::int64_t seed = 1; seed <= 60; ++seed) {
        const auto p = ProgramPlacement(BuildingArchetype::ApartmentTower, 14, seed, 5);
        if (!AtriumTowers::TryGetWell(*p).Found)
            continue;
        ++wells;
        EXPECT_EQ(StoreyPrograms::Of(*p, 0), K::Standard);
        EXPECT_EQ(StoreyPrograms::Of(*p, 1), K::AtriumCourt);
        for (std::int32_t s = 2; s < 14; ++s)
            EXPECT_EQ(StoreyPrograms::Of(*p, s), K::AtriumGallery) << seed << " storey " << s;
    }
    EXPECT_GT(wells, 0);
}

// Uses 16 storeys on a grid of 5, large enough for the upper programs to appear, and checks that
// none of them reaches down to the ground.
TEST(StoreyProgramsTest, GroundStoreyIsStandardForEveryArchetype)
{
    for (std::int32_t a = 0; a < BuildingArchetypeCount; ++a) {
        const auto archetype = static_cast<BuildingArchetype>(a);
        EXPECT_EQ(StoreyPrograms::SpectacleEligible(archetype),
                  archetype == BuildingArchetype::ApartmentTower || archetype == BuildingArchetype::Shop ||
                      archetype == BuildingArchetype::CivicHall || archetype == BuildingArchetype::Arcology);
        for (std::int64_t seed = 1; seed <= 8; ++seed) {
            const auto p = ProgramPlacement(archetype, 16, seed, 5);
            EXPECT_EQ(StoreyPrograms::Of(*p, 0), K::Standard) << ToString(archetype);
            // Storey 0 has no storey below it to step back from.
            EXPECT_FALSE(StoreyPrograms::IsSetbackGardenStorey(*p, 0));
            // Holds in one direction: an eligible archetype may still have neither storey, as the
            // seven-storey shop above shows.
            if (!StoreyPrograms::SpectacleEligible(archetype)) {
                EXPECT_EQ(StoreyPrograms::SkyLobbyStorey(*p), -1);
                EXPECT_EQ(StoreyPrograms::GardenStorey(*p), -1);
            }
        }
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
