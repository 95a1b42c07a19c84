/*
 * Compares the text lines of the door report with two sources: the lifts the registry lists, and
 * the placements in the zone plans. Both tests compose the seed 1 world, spell out the expected
 * text themselves and match it with what the report returned. LiftPart holds the one spelling of a
 * lift that both share, so a change to the wording of a report line has to be repeated here.
 */
#include "client/app/vehicles/DoorReport.hpp"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "client/scene/LiftWorld.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/LiftLayout.hpp"

namespace Kestrelmoor::Client {
namespace {

using WorldGen::Structures::LiftRegistry;
using WorldGen::Structures::LiftLayout;

std::string LiftPart(const LiftLayout& lift)
{
    const glm::vec2 front = Scene::LiftWorld::ApertureFront(lift);
    return fmt::format("LIFT floors={} front=({},{})", lift.Floors, front.x, front.y);
}

std::vector<std::string> LiftParts(const std::vector<std::string>& lines)
{
    std::vector<std::string> parts;
    // Cutting at at + 1 drops the leading space, so a part starts with "LIFT" and runs to the end
    // of its line.
    for (const std::string& line : lines)
        if (const auto at = line.find(" LIFT "); at != std::string::npos)
            parts.push_back(line.substr(at + 1));
    // Sorted so that the order of the report does not matter; duplicates stay, so a lift reported
    // twice still shows.
    std::ranges::sort(parts);
    return parts;
}

// Seed 1 has tall buildings around the origin. The lifts the door report names there are the
// lifts the registry lists: radius 256 reaches exactly the report's 3 x 3 cells, and the lifts
// tool's 384 covers them.
TEST(DoorReportTest, LiftLinesNameTheRegistrysLifts)
{
    const auto world = WorldGen::Generation::StandardWorld::Compose(1);
    const AppState::Vec3 spawn{100.5f, 40, 30.25f};
    const std::vector<std::string> lines = DoorReport::Lines(*world.Structures, spawn);
    const std::vector<std::string> reported = LiftParts(lines);
    // Without this floor, two empty lists would compare equal below.
    ASSERT_GE(reported.size(), 3u);

    std::vector<std::string> near;
    for (const LiftLayout& lift : LiftRegistry::LiftsNear(*world.Structures, 100, 30, 256))
        near.push_back(LiftPart(lift));
    std::ranges::sort(near);
    EXPECT_EQ(reported, near);

    std::vector<std::string> wide;
    for (const LiftLayout& lift : LiftRegistry::LiftsNear(*world.Structures, 100, 30, 384))
        wide.push_back(LiftPart(lift));
    std::ranges::sort(wide);
    // std::ranges::includes needs both ranges sorted the same way.
    EXPECT_TRUE(std::ranges::includes(wide, reported));
}

TEST(DoorReportTest, OneLinePerBuildingOfTheNineCells)
{
    const auto world = WorldGen::Generation::StandardWorld::Compose(1);
    const std::vector<std::string> lines = DoorReport::Lines(*world.Structures, {-0.5f, 40, 511});
    // Cells -1 .. 0 hold x = -0.5; z = 511 lies in cell 1, so z runs 0 .. 2, the outer loop.
    std::vector<std::string> expected;
    for (std::int64_t zz = 0; zz <= 2; ++zz)
        for (std::int64_t zx = -2; zx <= 0; ++zx)
            for (const auto& p : world.Structures->GetZoneEntry(zx, zz)->Plan->Placements) {
                // The door position is local to the building, so the origin is added to get world
                // voxels.
                const auto door = p->EntranceDoorLocal();
                std::string line =
                    fmt::format("{} storeys={} entrance=({},{},{}) side={}", ToString(p->Archetype), p->Storeys,
                                p->OriginX + door.X, p->GroundY + 1, p->OriginZ + door.Z, ToString(p->EntranceSide));
                if (const auto lift = LiftLayout::FromPlacement(*p))
                    line += " " + LiftPart(*lift);
                expected.push_back(line);
            }
    ASSERT_FALSE(expected.empty());
    // No sorting here: the order of cells and placements is part of the check.
    EXPECT_EQ(lines, expected);
}

} // namespace
} // namespace Kestrelmoor::Client
