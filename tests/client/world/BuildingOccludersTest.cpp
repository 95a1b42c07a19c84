#include "client/world/BuildingOccluders.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using KeepCell = WorldGen::Structures::StructurePopulator::KeepPoint;

// Centre (0, 0, 0) and radius 8 cover voxels -256..287: zone cells -1, 0 and 1 on each axis, nine
// cells, whose shells come in order (z outer, x inner), glassy for the buildings of style 2.
TEST(BuildingOccludersTest, CollectsTheShellsOfTheCellsAroundTheCentre)
{
    const auto outdoor = std::make_shared<const WorldGen::Outdoor::OutdoorWorld>(77);
    const WorldGen::Structures::StructurePopulator structures(77, outdoor, nullptr);
    const auto occluders = BuildingOccluders::Collect(structures, {0, 0, 0}, 8);

    std::vector<KeepCell> cells;
    for (std::int64_t z = -1; z <= 1; ++z)
        for (std::int64_t x = -1; x <= 1; ++x)
            cells.push_back({x, z});
    std::vector<KeepCell> sorted = cells;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(structures.CachedZones(), sorted);

    std::vector<SightField::Occluder> expected;
    bool glassy = false;
    for (const auto& [x, z] : cells) {
        const auto& placements = structures.GetZoneEntry(x, z)->Plan->Placements;
        for (const auto& shell : structures.GetBuildingShells(x, z)) {
            const bool glass = placements.at(static_cast<std::size_t>(shell.Building))->Style == 2;
            glassy = glassy || glass;
            expected.push_back({shell.Bounds, glass});
        }
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_TRUE(glassy) << "the spawn city has glass towers";
    EXPECT_EQ(occluders, expected);

    // One chunk in the middle of cell (0, 0) reads that cell only.
    const WorldGen::Structures::StructurePopulator single(77, outdoor, nullptr);
    BuildingOccluders::Collect(single, {4, 0, 4}, 0);
    EXPECT_EQ(single.CachedZones(), (std::vector<KeepCell>{{0, 0}}));
}

} // namespace
} // namespace Kestrelmoor::Client::World
