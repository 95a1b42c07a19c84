#include "client/rendering/VehicleRenderer.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <set>
#include <vector>

#include <glm/vec4.hpp>
#include <gtest/gtest.h>

#include "client/rendering/VehicleModels.hpp"

namespace {

using Kestrelmoor::Client::Rendering::VehicleDoorSlot;
using Kestrelmoor::Client::Rendering::VehicleModels;
using Kestrelmoor::Client::Rendering::VehicleRenderer;

glm::vec3 Apply(const glm::mat4& m, const glm::vec3& p)
{
    return glm::vec3(m * glm::vec4(p, 1.0f));
}

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-4f) << what;
    EXPECT_NEAR(actual.y, expected.y, 1e-4f) << what;
    EXPECT_NEAR(actual.z, expected.z, 1e-4f) << what;
}

// The model set keys never call into GL.
TEST(VehicleRendererPoseTest, SetKeysPickTheModelOfEachKindBodyAndVariant)
{
    std::set<std::uint32_t> carKeys;
    for (std::uint64_t key = 0; key < 64; ++key) {
        const std::uint32_t set = VehicleRenderer::SetKey(7, key, 0);
        EXPECT_EQ(set, 256u + static_cast<std::uint32_t>(VehicleModels::CarVariantOf(key))) << key;
        carKeys.insert(set);
        // The same key always gives the same body.
        EXPECT_EQ(VehicleRenderer::SetKey(7, key, 3), set);
    }
    EXPECT_EQ(carKeys, (std::set<std::uint32_t>{256, 257, 258}));
    struct Case {
        int Kind;
        std::uint8_t Variant;
        std::uint32_t Key;
    };
    for (const Case& c : std::array<Case, 8>{
             {{2, 7, 519}, {2, 1, 513}, {2, 255, 767}, {2, 0, 2}, {3, 9, 3}, {4, 0, 4}, {6, 1, 6}, {8, 2, 8}}})
        EXPECT_EQ(VehicleRenderer::SetKey(c.Kind, 12345, c.Variant), c.Key) << c.Kind << " " << int{c.Variant};
}

TEST(VehicleRendererPoseTest, EachKeyHasOneStableAccentOfTheTwelve)
{
    const std::array<std::uint32_t, 12> table{0xE74C3C, 0xF39C12, 0xF1C40F, 0x2ECC71, 0x1ABC9C, 0x3498DB,
                                              0x9B59B6, 0xE91E63, 0xFF7043, 0x8BC34A, 0x00BCD4, 0x5C6BC0};
    std::set<std::uint32_t> seen;
    for (std::uint64_t key = 0; key < 500; ++key) {
        const glm::vec3 c = VehicleRenderer::AccentColorOf(key);
        const auto rgb = static_cast<std::uint32_t>(std::lround(c.r * 255)) << 16 |
                         static_cast<std::uint32_t>(std::lround(c.g * 255)) << 8 |
                         static_cast<std::uint32_t>(std::lround(c.b * 255));
        EXPECT_NE(std::find(table.begin(), table.end(), rgb), table.end()) << key;
        EXPECT_EQ(VehicleRenderer::AccentColorOf(key), c) << key;
        seen.insert(rgb);
    }
    EXPECT_EQ(seen.size(), 12u);
    // Keys at the far end of the unsigned range work too.
    EXPECT_EQ(VehicleRenderer::AccentColorOf(~0ull), VehicleRenderer::AccentColorOf(~0ull));
}

TEST(VehicleRendererPoseTest, FadeGrowsFromHalfHeightAndIsClamped)
{
    struct Case {
        float Fade;
        float Height; // of a point 10 voxels up
    };
    for (const Case& c : std::array<Case, 6>{
             {{0.0f, 5.0f}, {0.5f, 7.5f}, {1.0f, 10.0f}, {2.0f, 10.0f}, {-1.0f, 5.0f}, {0.25f, 6.25f}}}) {
        const glm::mat4 m = VehicleRenderer::ModelMatrix({0, 0, 0}, 0.0f, 0.0f, c.Fade);
        ExpectNear(Apply(m, {1, 10, 2}), {1, c.Height, 2}, "fade");
    }
}

TEST(VehicleRendererPoseTest, PitchThenYawThenPosition)
{
    const float pi = 3.14159265f;
    // Yaw turns the model's +z towards (sin yaw, 0, cos yaw).
    ExpectNear(Apply(VehicleRenderer::ModelMatrix({0, 0, 0}, pi / 2, 0, 1), {0, 0, 1}), {1, 0, 0}, "yaw +z");
    ExpectNear(Apply(VehicleRenderer::ModelMatrix({0, 0, 0}, pi / 2, 0, 1), {1, 0, 0}), {0, 0, -1}, "yaw +x");
    // A positive pitch lowers the +z end.
    ExpectNear(Apply(VehicleRenderer::ModelMatrix({0, 0, 0}, 0, pi / 2, 1), {0, 0, 1}), {0, -1, 0}, "pitch");
    // Pitch first, then yaw, then the move; the half-height scale comes before all.
    const glm::mat4 m = VehicleRenderer::ModelMatrix({10, 20, 30}, pi / 2, pi / 2, 0);
    ExpectNear(Apply(m, {0, 2, 0}), {10 + 1, 20, 30}, "all, up");
    ExpectNear(Apply(m, {0, 0, 1}), {10, 20 - 1, 30}, "all, along");
}

TEST(VehicleRendererPoseTest, LeavesSlideByTheirSidesOpening)
{
    const std::vector<VehicleDoorSlot> doors = VehicleModels::BuildTrain().Doors;
    ASSERT_EQ(doors.size(), 4u);
    const glm::mat4 vehicle = VehicleRenderer::ModelMatrix({0, 0, 0}, 0, 0, 1);
    std::vector<glm::mat4> leaves;

    // Door side +1 half open: the -x leaves stay at ZMin, the +x leaves slide 2 voxels.
    VehicleRenderer::LeafTransforms(vehicle, doors, 0.5f, 1, leaves);
    ASSERT_EQ(leaves.size(), 4u);
    const std::array<glm::vec3, 4> halfOpen{{{-5.8f, 2, -18}, {5.2f, 2, -16}, {-5.8f, 2, 14}, {5.2f, 2, 16}}};
    for (std::size_t i = 0; i < 4; ++i)
        ExpectNear(Apply(leaves[i], {0, 0, 0}), halfOpen[i], "half open, side +1");

    // Fully open on +x: those leaves have slid into the wall and are not drawn.
    VehicleRenderer::LeafTransforms(vehicle, doors, 1.0f, 1, leaves);
    ASSERT_EQ(leaves.size(), 2u);
    ExpectNear(Apply(leaves[0], {0, 0, 0}), {-5.8f, 2, -18}, "open, side +1");
    ExpectNear(Apply(leaves[1], {0, 0, 0}), {-5.8f, 2, 14}, "open, side +1");

    // Side -1: the mirror; side 0: every slot opens.
    VehicleRenderer::LeafTransforms(vehicle, doors, 0.5f, -1, leaves);
    ExpectNear(Apply(leaves[0], {0, 0, 0}), {-5.8f, 2, -16}, "side -1");
    ExpectNear(Apply(leaves[1], {0, 0, 0}), {5.2f, 2, -18}, "side -1");
    VehicleRenderer::LeafTransforms(vehicle, doors, 0.998f, 0, leaves);
    EXPECT_EQ(leaves.size(), 4u);
    VehicleRenderer::LeafTransforms(vehicle, doors, 0.999f, 0, leaves);
    EXPECT_TRUE(leaves.empty());

    // The leaf follows the vehicle's transform.
    const glm::mat4 moved = VehicleRenderer::ModelMatrix({100, 0, 0}, 0, 0, 1);
    VehicleRenderer::LeafTransforms(moved, doors, 0.0f, 0, leaves);
    ExpectNear(Apply(leaves[1], {0.3f, 0, 0}), {105.5f, 2, -18}, "leaf centred on the wall");
}

} // namespace
