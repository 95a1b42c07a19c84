#include "client/scene/DoorAnimator.hpp"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/DenseTown.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"

namespace Kestrelmoor::Client::Scene {
namespace {

using WorldGen::Structures::BuildingArchetype;

const DoorPanel* PanelAt(const DoorAnimator& doors, const DoorInstance& door)
{
    const auto& panels = doors.Panels();
    const auto it = std::ranges::find_if(
        panels, [&](const DoorPanel& p) { return p.Base == door.Base && p.AlongZ == door.AlongZ; });
    return it == panels.end() ? nullptr : &*it;
}

glm::vec3 CentreOf(const DoorInstance& door)
{
    const float half = static_cast<float>(door.Width) / 2.0f;
    return door.Base + (door.AlongZ ? glm::vec3(0, 5, half) : glm::vec3(half, 5, 0));
}

// A door of the town's cell (0, 0), found by a first update there.
DoorInstance SomeDoor(DoorAnimator& doors)
{
    doors.Update({128, 40, 128}, {}, 0.0f);
    EXPECT_FALSE(doors.ActiveDoors().empty());
    return doors.ActiveDoors().front();
}

TEST(DoorAnimatorTest, EntrancesFollowThePlacements)
{
    const auto town = TestFixtures::DenseTownStructures();
    DoorAnimator doors(town);
    doors.CollectZone(0, 0, {0, 0, 0});
    std::vector<DoorInstance> expected;
    for (const auto& p : town->GetZoneEntry(0, 0)->Plan->Placements) {
        if (p->Ruined)
            continue;
        const auto local = p->EntranceDoorLocal();
        const bool hinged =
            p->Archetype == BuildingArchetype::SmallHouse || p->Archetype == BuildingArchetype::Bungalow ||
            p->Archetype == BuildingArchetype::TerraceRow || p->Archetype == BuildingArchetype::CornerPub;
        expected.push_back(
            {glm::vec3(static_cast<float>(p->OriginX + local.X), static_cast<float>(p->GroundY + 2),
                       static_cast<float>(p->OriginZ + local.Z)),
             p->EntranceSide == WorldGen::Wfc::Direction::East || p->EntranceSide == WorldGen::Wfc::Direction::West,
             !hinged, DoorAnimator::ColorOf(hinged ? Core::Voxels::MaterialIds::DoorWood : p->AccentMaterial), 5});
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(doors.ActiveDoors(), expected);
}

TEST(DoorAnimatorTest, ColoursAndFloorDivision)
{
    // "door_wood" is 0x8A5A33FF.
    EXPECT_EQ(DoorAnimator::ColorOf(Core::Voxels::MaterialIds::DoorWood),
              glm::vec3(138.0f / 255.0f, 90.0f / 255.0f, 51.0f / 255.0f));
    EXPECT_EQ(DoorAnimator::FloorDiv(-1, 256), -1);
    EXPECT_EQ(DoorAnimator::FloorDiv(-256, 256), -1);
    EXPECT_EQ(DoorAnimator::FloorDiv(511, 256), 1);
}

TEST(DoorAnimatorTest, PanelsReachNinetySixVoxels)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    const DoorInstance door = SomeDoor(doors);
    const glm::vec3 centre = CentreOf(door);
    doors.Update(centre, {}, 0.1f);
    ASSERT_NE(PanelAt(doors, door), nullptr);
    const std::optional<float> opened = doors.OpennessOf(door);
    ASSERT_TRUE(opened.has_value());

    doors.Update(centre + glm::vec3(0, 95, 0), {}, 0.0f);
    ASSERT_NE(PanelAt(doors, door), nullptr);
    EXPECT_EQ(PanelAt(doors, door)->Height, 10.0f);
    doors.Update(centre + glm::vec3(0, 97, 0), {}, 0.5f);
    EXPECT_EQ(PanelAt(doors, door), nullptr);
    // Out of reach the door keeps its opening.
    EXPECT_EQ(doors.OpennessOf(door), opened);
}

TEST(DoorAnimatorTest, OpensAndClosesInAFractionOfASecond)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    const DoorInstance door = SomeDoor(doors);
    const glm::vec3 centre = CentreOf(door);
    // 0.3125 s in five steps: 0.2 each, open exactly at the fifth.
    const float dt = 0.3125f / 5.0f;
    const glm::vec3 near = centre + glm::vec3(0, 0, 7.9f);
    for (int i = 1; i <= 5; ++i) {
        doors.Update(near, {}, dt);
        ASSERT_NE(PanelAt(doors, door), nullptr);
        if (i < 5) {
            EXPECT_NEAR(PanelAt(doors, door)->Open01, 0.2f * static_cast<float>(i), 1e-5f) << i;
        }
    }
    EXPECT_EQ(PanelAt(doors, door)->Open01, 1.0f);
    // Closing: 0.3 s leaves it ajar, 0.3125 s shuts it.
    const glm::vec3 away = centre + glm::vec3(0, 0, 8.5f);
    doors.Update(away, {}, 0.3f);
    EXPECT_NEAR(PanelAt(doors, door)->Open01, 0.04f, 1e-5f);
    doors.Update(near, {}, 1.0f);
    doors.Update(away, {}, 0.3125f);
    EXPECT_EQ(PanelAt(doors, door)->Open01, 0.0f);
    EXPECT_EQ(doors.OpennessOf(door), 0.0f);
}

TEST(DoorAnimatorTest, AnActorOpensADoorWhileThePlayerIsFar)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    const DoorInstance door = SomeDoor(doors);
    const glm::vec3 centre = CentreOf(door);
    const glm::vec3 player = centre + glm::vec3(60, 0, 0);
    const std::vector<glm::vec3> actors{centre + glm::vec3(40, 0, 0), centre + glm::vec3(3, 0, 2)};
    doors.Update(player, actors, 1.0f);
    ASSERT_NE(PanelAt(doors, door), nullptr);
    EXPECT_EQ(PanelAt(doors, door)->Open01, 1.0f);
    // Once the actor has walked on, it closes.
    doors.Update(player, std::span(actors).first(1), 1.0f);
    EXPECT_EQ(PanelAt(doors, door)->Open01, 0.0f);
}

TEST(DoorAnimatorTest, TheEntranceCacheEmptiesBeyondTwentyFourCells)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    doors.Update({10, 40, 10}, {}, 0.0f);
    EXPECT_EQ(doors.CachedZoneCount(), 9u);
    for (std::int64_t i = 0; i < 16; ++i)
        doors.CollectZone(100 + i, 0, {});
    EXPECT_EQ(doors.CachedZoneCount(), 25u);
    // A cell met again comes from the cache and clears nothing.
    doors.CollectZone(0, 0, {});
    EXPECT_EQ(doors.CachedZoneCount(), 25u);
    doors.CollectZone(200, 0, {});
    EXPECT_EQ(doors.CachedZoneCount(), 1u);
    EXPECT_TRUE(doors.IsZoneCached(200, 0));
    EXPECT_FALSE(doors.IsZoneCached(0, 0));
}

TEST(DoorAnimatorTest, ZonesAroundNegativeFeetFloorDown)
{
    DoorAnimator doors(TestFixtures::DenseTownStructures());
    // x = -0.5 truncates to column 0, in cell 0: cells -1 .. 1.
    doors.Update({-0.5f, 40, 10}, {}, 0.0f);
    EXPECT_TRUE(doors.IsZoneCached(1, 0));
    EXPECT_FALSE(doors.IsZoneCached(-2, 0));
    doors.Update({-1.5f, 40, -300}, {}, 0.0f);
    // Feet in cell (-1, -2): cells -2 .. 0 by -3 .. -1.
    for (std::int64_t zz = -3; zz <= -1; ++zz)
        for (std::int64_t zx = -2; zx <= 0; ++zx)
            EXPECT_TRUE(doors.IsZoneCached(zx, zz)) << zx << "," << zz;
    // Two cells, (-1, -1) and (0, -1), were met in both squares.
    EXPECT_EQ(doors.CachedZoneCount(), 16u);
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
