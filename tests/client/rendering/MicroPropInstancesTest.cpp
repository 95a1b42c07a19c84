/*
 * Checks how micro props are collected from a chunk, turned, given a variant and keyed for their
 * models. A prop takes its rotation from an opaque wall beside it in the same chunk, or from a
 * hash of its world position when there is none. Collect applies this to the props of a chunk, and
 * the mesher stores the same list while it meshes the props as air. Expected world positions are
 * 32 times the chunk coordinate plus the local one.
 */
#include "client/rendering/MicroPropInstances.hpp"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/GreedyMesher.hpp"
#include "client/rendering/MicroPropRenderer.hpp"
#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/Chunk32.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "worldgen/structures/MicroPropCatalog.hpp"

namespace {

using Kestrelmoor::Client::Rendering::GreedyMesher;
using Kestrelmoor::Client::Rendering::MicroPropInstance;
using Kestrelmoor::Client::Rendering::MicroPropInstances;
using Kestrelmoor::Client::Rendering::MicroPropRenderer;
using Kestrelmoor::Core::Determinism::SeedDerivation;
using Kestrelmoor::Core::Voxels::Chunk32;
using Kestrelmoor::WorldGen::Structures::MicroPropCatalog;
namespace Ids = Kestrelmoor::Core::Voxels::MaterialIds;

// Recomputes the fallback rotation for a prop without a wall. The casts to unsigned make negative
// coordinates wrap, and the mask with 3 leaves a value from 0 to 3.
std::uint8_t HashedRotation(std::int64_t x, std::int64_t y, std::int64_t z)
{
    const std::uint64_t h = (static_cast<std::uint64_t>(x) * 40503u) ^ (static_cast<std::uint64_t>(y) * 570439u) ^
                            (static_cast<std::uint64_t>(z) * 1300237u);
    return static_cast<std::uint8_t>(SeedDerivation::Derive(h, "microyaw", 0) & 3u);
}

// A voxel placed beside the prop, at the same height, given as an offset in x and z.
struct Neighbour {
    int Dx, Dz;
    std::uint16_t Material;
};

TEST(MicroPropInstancesTest, RotationFacesAwayFromTheFirstOpaqueWall)
{
    struct Case {
        const char* Name;
        int X, Z;
        std::vector<Neighbour> Around;
        int Expected; // -1: the hashed rotation
    };
    // The walls are tried in the order -z, +x, +z, -x and give the rotations 2, 1, 0 and 3. With
    // walls at +x and +z the result is 1, because +x comes first. Glass, water and other props do
    // not count as walls, so the search goes on past them.
    const Case cases[] = {
        {"-z and +x walls: -z first", 5, 5, {{0, -1, Ids::Stone}, {1, 0, Ids::Stone}}, 2},
        {"+x wall", 5, 5, {{1, 0, Ids::Stone}, {0, 1, Ids::Stone}}, 1},
        {"+z wall", 5, 5, {{0, 1, Ids::Dirt}, {-1, 0, Ids::Stone}}, 0},
        {"-x wall", 5, 5, {{-1, 0, Ids::Stone}}, 3},
        {"glass only", 5, 5, {{0, -1, Ids::Glass}}, -1},
        {"water only", 5, 5, {{0, -1, Ids::Water}, {1, 0, Ids::Water}}, -1},
        {"another prop", 5, 5, {{0, -1, Ids::MicroMug}}, -1},
        {"glass, then a wall at -x", 5, 5, {{0, -1, Ids::Glass}, {-1, 0, Ids::Stone}}, 3},
        {"nothing", 5, 5, {}, -1},
        {"wall beyond the chunk's -z edge", 7, 0, {}, -1},
        {"wall beyond the chunk's +x edge, one at +z", 31, 9, {{0, 1, Ids::Stone}}, 0},
    };
    for (const Case& c : cases) {
        Chunk32 chunk({2, 1, -3});
        chunk.Set(c.X, 4, c.Z, Ids::MicroKettle);
        for (const Neighbour& n : c.Around)
            chunk.Set(c.X + n.Dx, 4, c.Z + n.Dz, n.Material);
        // The chunk at (2, 1, -3) starts at (64, 32, -96) in the world, so local height 4 is 36.
        // The hashed cases need these world values, not the local ones.
        const std::int64_t wx = 64 + c.X, wy = 36, wz = -96 + c.Z;
        const std::uint8_t expected =
            c.Expected >= 0 ? static_cast<std::uint8_t>(c.Expected) : HashedRotation(wx, wy, wz);
        // The rotation is tested by a direct call and again through Collect, which has to work out
        // the world position from the chunk itself.
        EXPECT_EQ(MicroPropInstances::RotationOf(chunk, c.X, 4, c.Z, wx, wy, wz), expected) << c.Name;
        const auto found = MicroPropInstances::Collect(chunk);
        // Searches by position because the list can hold a second prop, the mug in one of the
        // cases.
        const auto self = std::find_if(found.begin(), found.end(),
                                       [&c](const MicroPropInstance& p) { return p.X == c.X && p.Z == c.Z; });
        // Must stop the test when nothing is found, since the next check dereferences the
        // iterator.
        ASSERT_NE(self, found.end()) << c.Name;
        EXPECT_EQ(self->Rotation, expected) << c.Name;
    }
    // The hash really varies with the position, so the hashed cases above are not all one value.
    std::vector<int> seen(4, 0);
    // 32 positions along x have to produce each of the four rotations at least once.
    for (int x = 0; x < 32; ++x)
        ++seen[HashedRotation(x, 7, 3)];
    for (const int count : seen)
        EXPECT_GT(count, 0);
}

TEST(MicroPropInstancesTest, CollectListsPropsInYZXOrderWithTheirVariants)
{
    // The props are set in a mixed order, so the expected list shows that Collect sorts by
    // position: y is outermost, then z, then x. The book at (0, 0, 2) comes before the mug at (1,
    // 0, 2), and both come before the crate at y = 1. The stone is not listed.
    Chunk32 chunk({-1, 2, 3});
    chunk.Set(3, 1, 0, Ids::MicroProduceCrate);
    chunk.Set(1, 0, 2, Ids::MicroMug);
    chunk.Set(0, 0, 2, Ids::MicroBook);
    chunk.Set(31, 31, 31, Ids::MicroMug);
    chunk.Set(2, 0, 0, Ids::Stone);
    const auto found = MicroPropInstances::Collect(chunk);
    ASSERT_EQ(found.size(), 4u);
    const int expected[4][4] = {{0, 0, 2, Ids::MicroBook},
                                {1, 0, 2, Ids::MicroMug},
                                {3, 1, 0, Ids::MicroProduceCrate},
                                {31, 31, 31, Ids::MicroMug}};
    for (std::size_t i = 0; i < 4; ++i) {
        const MicroPropInstance& p = found[i];
        EXPECT_EQ((std::vector<int>{p.X, p.Y, p.Z, p.Material}),
                  (std::vector<int>{expected[i][0], expected[i][1], expected[i][2], expected[i][3]}));
        // World origin of chunk (-1, 2, 3): -32, 64, 96. The crate at local (3, 1, 0) is therefore
        // at (-29, 65, 96).
        const std::int64_t wx = -32 + p.X, wy = 64 + p.Y, wz = 96 + p.Z;
        EXPECT_EQ(p.Variant, MicroPropCatalog::VariantOf(p.Material, wx, wy, wz));
        EXPECT_EQ(p.Rotation, MicroPropInstances::RotationOf(chunk, p.X, p.Y, p.Z, wx, wy, wz));
    }
    // The stone beside the crate's layer faces nothing: (2, 0, 0) is not beside (3, 1, 0).
    EXPECT_EQ(found[2].Rotation, HashedRotation(-29, 65, 96));

    // Neither air nor a chunk full of stone contains a prop, so both give an empty list.
    Chunk32 empty({0, 0, 0});
    EXPECT_TRUE(MicroPropInstances::Collect(empty).empty());
    Chunk32 solid({0, 0, 0});
    for (int y = 0; y < 32; ++y)
        for (int z = 0; z < 32; ++z)
            for (int x = 0; x < 32; ++x)
                solid.Set(x, y, z, Ids::Stone);
    EXPECT_TRUE(MicroPropInstances::Collect(solid).empty());
}

TEST(MicroPropInstancesTest, TheMesherKeepsThePropsAndMeshesThemAsAir)
{
    Kestrelmoor::TestFixtures::FixedChunkSource source(false);
    // Both chunks have the same coordinate and the same stone floor, six voxels deep. They differ
    // only at the props, so a difference between the meshes can come only from those.
    auto withProps = std::make_shared<Chunk32>(Kestrelmoor::Core::Worlds::ChunkCoord{1, 0, 1});
    auto withAir = std::make_shared<Chunk32>(Kestrelmoor::Core::Worlds::ChunkCoord{1, 0, 1});
    for (int z = 0; z < 32; ++z)
        for (int x = 0; x < 32; ++x)
            for (int y = 0; y < 6; ++y) {
                withProps->Set(x, y, z, Ids::Stone);
                withAir->Set(x, y, z, Ids::Stone);
            }
    withProps->Set(4, 6, 4, Ids::MicroKettle);
    withProps->Set(5, 6, 4, Ids::MicroMonitor);
    withProps->Set(9, 3, 9, Ids::MicroCandle); // buried in stone: its neighbours show faces toward it
    // The buried candle needs a matching hole here. The other two props stand above the floor,
    // where this chunk already has air.
    withAir->Set(9, 3, 9, 0);
    const auto props = GreedyMesher::Mesh(*withProps, source);
    const auto air = GreedyMesher::Mesh(*withAir, source);
    EXPECT_EQ(props->MicroProps, MicroPropInstances::Collect(*withProps));
    EXPECT_EQ(props->MicroProps.size(), 3u);
    EXPECT_TRUE(air->MicroProps.empty());
    // Vertices include the corner values, so equality also shows that props darken nothing around
    // them.
    EXPECT_EQ(props->OpaqueVertices, air->OpaqueVertices);
    EXPECT_EQ(props->OpaqueIndices, air->OpaqueIndices);
    EXPECT_EQ(props->TransparentIndices, air->TransparentIndices);
}

TEST(MicroPropInstancesTest, ModelKeysPackTheVariantInTheLowBits)
{
    // The key is the material times 8 plus the variant: 197 * 8 + 2 = 1578 and 192 * 8 = 1536.
    // Variants from 0 to 7 therefore fit without running into the next material.
    EXPECT_EQ(MicroPropRenderer::KeyOf(197, 2), 1578u);
    EXPECT_EQ(MicroPropRenderer::KeyOf(192, 0), 1536u);
    EXPECT_NE(MicroPropRenderer::KeyOf(197, 1), MicroPropRenderer::KeyOf(197, 2));
}

} // namespace
