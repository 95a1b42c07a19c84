/*
 * Builds the mesh of every prop material from 192 to 241 and checks its bounds, its choice of
 * variant and its glow, then the plain cube that other materials get. The helpers read colour and
 * glow straight from the flat vertex array, one vertex per FloatsPerVertex floats, so they depend
 * on that layout. Bounds are in cells, eight to a voxel, with x and z centred on zero and y rising
 * from zero.
 */
#include "client/rendering/MicroPropModels.hpp"

#include <array>
#include <cstdint>
#include <set>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/VehicleMesh.hpp"

namespace {

using Kestrelmoor::Client::Rendering::MicroPropModels;
using Kestrelmoor::Client::Rendering::VehicleMesh;
using Rgb = std::array<float, 3>;

// Floats 6 to 8 of each vertex are its colour. The set merges repeats, so its size is the number
// of distinct colours in the mesh.
std::set<std::tuple<float, float, float>> ColoursOf(const VehicleMesh& mesh)
{
    std::set<std::tuple<float, float, float>> colours;
    // The bound asks for a whole vertex, so the three reads cannot run past the end, and an empty
    // mesh gives an empty set.
    for (std::size_t i = 0; i + VehicleMesh::FloatsPerVertex <= mesh.Vertices.size(); i += VehicleMesh::FloatsPerVertex)
        colours.emplace(mesh.Vertices[i + 6], mesh.Vertices[i + 7], mesh.Vertices[i + 8]);
    return colours;
}

// The floats are compared exactly, so an expected colour must be written as the same float value
// that the model uses.
bool HasColour(const VehicleMesh& mesh, const Rgb& c)
{
    return ColoursOf(mesh).contains({c[0], c[1], c[2]});
}

// Float 10 of each vertex holds the glow. Starting at 10 and stepping by a whole vertex keeps the
// index on that field.
bool HasEmissive(const VehicleMesh& mesh)
{
    for (std::size_t i = 10; i < mesh.Vertices.size(); i += VehicleMesh::FloatsPerVertex)
        if (mesh.Vertices[i] > 0.5f)
            return true;
    return false;
}

// The stamp size of every prop, in material order.
constexpr std::array<std::array<int, 3>, 50> StampSizes{{
    {8, 8, 8}, {7, 5, 5},   {6, 4, 10}, {6, 3, 6}, {4, 7, 4},   {5, 4, 4}, {6, 4, 6}, {6, 8, 6},  {9, 8, 3}, {8, 1, 3},
    {5, 3, 4}, {2, 2, 5},   {7, 2, 6},  {4, 6, 4}, {14, 10, 2}, {4, 2, 5}, {6, 7, 4}, {5, 7, 5},  {5, 1, 7}, {5, 3, 5},
    {7, 5, 5}, {6, 3, 6},   {3, 5, 3},  {4, 3, 2}, {3, 5, 3},   {5, 4, 2}, {6, 6, 6}, {12, 8, 3}, {2, 1, 4}, {5, 8, 5},
    {4, 5, 2}, {4, 7, 4},   {5, 6, 2},  {5, 5, 6}, {6, 6, 6},   {5, 4, 5}, {3, 5, 3}, {4, 5, 2},  {6, 5, 6}, {7, 5, 7},
    {5, 7, 2}, {14, 13, 4}, {6, 5, 4},  {7, 4, 3}, {2, 4, 2},   {5, 2, 3}, {3, 4, 3}, {8, 7, 3},  {7, 8, 2}, {6, 8, 6},
}};

TEST(MicroPropModelsTest, EveryModelLiesInsideItsStampAtEveryVariant)
{
    for (std::uint16_t material = 192; material <= 241; ++material) {
        // The table starts at material 192, so 206 reads entry 14, {14, 10, 2}. A new material
        // needs its entry at the matching place.
        const auto& size = StampSizes[material - 192u];
        for (std::int32_t variant = 0; variant < 8; ++variant) {
            const VehicleMesh mesh = MicroPropModels::Build(material, variant);
            // An empty mesh ends the test here, before its bounds are read.
            ASSERT_FALSE(mesh.Indices.empty()) << material;
            // A stamp 7 cells wide, as for material 193, allows x from -3.5 to 3.5; the division
            // by 2.0f keeps the half cell.
            EXPECT_GE(mesh.Min[0], -size[0] / 2.0f) << material;
            EXPECT_LE(mesh.Max[0], size[0] / 2.0f) << material;
            EXPECT_GE(mesh.Min[1], 0.0f) << material;
            EXPECT_LE(mesh.Max[1], static_cast<float>(size[1])) << material;
            EXPECT_GE(mesh.Min[2], -size[2] / 2.0f) << material;
            EXPECT_LE(mesh.Max[2], size[2] / 2.0f) << material;
        }
    }
    // The widest props span 14 cells: 1.75 voxels.
    for (const std::uint16_t wide : {206, 233}) {
        const VehicleMesh mesh = MicroPropModels::Build(wide, 0);
        // The loop above accepts a mesh narrower than its stamp; this one must fill the full
        // width, 14 / 8 = 1.75.
        EXPECT_FLOAT_EQ((mesh.Max[0] - mesh.Min[0]) / 8.0f, 1.75f);
    }
}

TEST(MicroPropModelsTest, VariantsPickTheirModelsAndUnknownVariantsTheLastBranch)
{
    EXPECT_EQ(MicroPropModels::Build(192, 0), MicroPropModels::Build(192, 5));
    struct Case {
        std::uint16_t Material;
        std::int32_t Variant;
        Rgb Colour;
    };
    // Variants without a branch of their own appear beside the one they share: 197 gives the same
    // colour for 0 and 3.
    const Case cases[] = {
        {197, 1, {0.30f, 0.50f, 0.78f}}, {197, 2, {0.36f, 0.62f, 0.40f}}, {197, 0, {0.80f, 0.34f, 0.28f}},
        {197, 3, {0.80f, 0.34f, 0.28f}}, {207, 1, {0.24f, 0.42f, 0.66f}}, {207, 7, {0.64f, 0.24f, 0.20f}},
        {231, 3, {0.86f, 0.72f, 0.44f}}, {231, 0, {0.82f, 0.26f, 0.22f}}, {222, 1, {0.20f, 0.20f, 0.22f}},
        {222, 0, {0.56f, 0.42f, 0.26f}}, {194, 1, {0.70f, 0.72f, 0.75f}}, {204, 1, {0.85f, 0.74f, 0.52f}},
    };
    for (const Case& c : cases)
        EXPECT_TRUE(HasColour(MicroPropModels::Build(c.Material, c.Variant), c.Colour))
            << c.Material << " variant " << c.Variant;
    // The lid and the folder belong to variant 1 only.
    EXPECT_FALSE(HasColour(MicroPropModels::Build(194, 0), {0.70f, 0.72f, 0.75f}));
    EXPECT_FALSE(HasColour(MicroPropModels::Build(204, 0), {0.85f, 0.74f, 0.52f}));
    // Comparing whole meshes is stricter than looking for one colour, since any difference in
    // geometry counts too.
    EXPECT_EQ(MicroPropModels::Build(197, 0), MicroPropModels::Build(197, 3));
    EXPECT_NE(MicroPropModels::Build(197, 0), MicroPropModels::Build(197, 1));
    EXPECT_NE(MicroPropModels::Build(225, 1), MicroPropModels::Build(225, 2));
    EXPECT_NE(MicroPropModels::Build(213, 1), MicroPropModels::Build(213, 0));
}

TEST(MicroPropModelsTest, OtherMaterialsGetAHalfVoxelCubeInTheirRegistryColour)
{
    // 242 is the first number past the prop range, so it guards the upper edge.
    for (const std::uint16_t material : {std::uint16_t{5}, std::uint16_t{3}, std::uint16_t{242}}) {
        const VehicleMesh mesh = MicroPropModels::Build(material, 0);
        EXPECT_EQ(mesh, MicroPropModels::Fallback(material));
        // Six faces with four vertices each, none shared between faces.
        EXPECT_EQ(mesh.VertexCount(), 24u);
        EXPECT_EQ(mesh.Min, (std::array<float, 3>{-2.0f, 0.0f, -2.0f}));
        EXPECT_EQ(mesh.Max, (std::array<float, 3>{2.0f, 4.0f, 2.0f}));
        EXPECT_EQ(ColoursOf(mesh).size(), 1u);
    }
    // Water is 0x4FC3F7C0: its alpha is ignored.
    EXPECT_TRUE(HasColour(MicroPropModels::Fallback(5), {0x4F / 255.0f, 0xC3 / 255.0f, 0xF7 / 255.0f}));
}

TEST(MicroPropModelsTest, OnlyScreensLampsAndTheCandleGlow)
{
    // The comparison works both ways: a listed material must glow at each variant from 0 to 3, and
    // an unlisted one at none of them.
    const std::set<std::uint16_t> glowing{200, 208, 216, 219, 221};
    for (std::uint16_t material = 192; material <= 241; ++material)
        for (std::int32_t variant = 0; variant < 4; ++variant)
            EXPECT_EQ(HasEmissive(MicroPropModels::Build(material, variant)), glowing.contains(material)) << material;
}

} // namespace
