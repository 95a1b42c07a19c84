/*
 * Checks how EmissiveLights turns the glowing voxels of a chunk into a short list of point lights,
 * and how a renderer's candidates are then ranked. Collect drops lamps that are not exposed, pools
 * the others per 8x8x8 cell, and puts room lights ahead of those clusters under a limit of 12.
 * RadiusFor and ColorOf supply the radius and colour that the pooled results are compared with.
 * SelectNearest works on a separate candidate type and needs no chunk. Each test builds its own
 * chunk or candidate list, so nothing carries over.
 */
#include "client/rendering/EmissiveLights.hpp"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Core::Voxels::Chunk32;
namespace Ids = Core::Voxels::MaterialIds;

// Hands the caller a chunk of its own on the heap. The tests rely on a new chunk holding no lights
// and leaving a lamp placed in it exposed.
std::unique_ptr<Chunk32> NewEmissiveChunk()
{
    return std::make_unique<Chunk32>();
}

TEST(EmissiveLightsTest, EmptyAndBuriedChunksHaveNoLights)
{
    EXPECT_TRUE(EmissiveLights::Collect(*NewEmissiveChunk()).empty());
    auto chunk = NewEmissiveChunk();
    // A 3x3x3 stone block whose centre is then replaced by the lamp, so all six of its face
    // neighbours are opaque.
    for (int y = 4; y <= 6; ++y)
        for (int z = 4; z <= 6; ++z)
            for (int x = 4; x <= 6; ++x)
                chunk->Set(x, y, z, Ids::Stone);
    chunk->Set(5, 5, 5, Ids::LampLight);
    EXPECT_FALSE(EmissiveLights::IsExposed(*chunk, 5, 5, 5));
    EXPECT_TRUE(EmissiveLights::Collect(*chunk).empty());
    // Glass in front of it exposes it.
    chunk->Set(5, 6, 5, Ids::Glass);
    EXPECT_TRUE(EmissiveLights::IsExposed(*chunk, 5, 5, 5));
    EXPECT_EQ(EmissiveLights::Collect(*chunk).size(), 1u);
}

// A lamp on the chunk's edge counts as exposed even with stone on its five inner sides, because
// IsExposed sees only this chunk and treats the outside as open. The opposite rule would lose
// lamps that shine into the next chunk.
TEST(EmissiveLightsTest, ChunkBoundaryCountsAsExposed)
{
    auto chunk = NewEmissiveChunk();
    for (int y = 0; y <= 1; ++y)
        for (int z = 0; z <= 1; ++z)
            for (int x = 0; x <= 1; ++x)
                chunk->Set(x, y, z, Ids::Stone);
    // Replaces one stone of the 2x2x2 block. The block covers +X, -Y and -Z; the +Y and +Z
    // neighbours lie beyond it and are set separately.
    chunk->Set(0, 1, 1, Ids::TunnelLight);
    // Every neighbour inside the chunk is stone, but -X lies outside it.
    chunk->Set(0, 2, 1, Ids::Stone);
    chunk->Set(0, 1, 2, Ids::Stone);
    EXPECT_TRUE(EmissiveLights::IsExposed(*chunk, 0, 1, 1));
    EXPECT_EQ(EmissiveLights::Collect(*chunk).size(), 1u);
}

TEST(EmissiveLightsTest, OneLampIsOneLightAtItsCentre)
{
    auto chunk = NewEmissiveChunk();
    chunk->Set(9, 3, 20, Ids::LampLight);
    const auto lights = EmissiveLights::Collect(*chunk);
    ASSERT_EQ(lights.size(), 1u);
    // Voxel 9 spans 9 to 10, so its centre is 9.5. Halves are exact in a float, which allows plain
    // equality here.
    EXPECT_EQ(lights[0].LocalPos, glm::vec3(9.5f, 3.5f, 20.5f));
    EXPECT_FLOAT_EQ(lights[0].Radius, 13.2f);
    EXPECT_FALSE(lights[0].RoomLight);
    EXPECT_EQ(lights[0].Color, EmissiveLights::ColorOf(0xFFE59AFFu));
}

TEST(EmissiveLightsTest, SixteenLampsInACellPoolIntoOneLight)
{
    auto chunk = NewEmissiveChunk();
    // Two lamp colours in one 8x8x8 cell, eight each, spaced so that each is exposed.
    for (int i = 0; i < 16; ++i)
        chunk->Set(16 + 2 * (i % 4), 8 + 2 * (i / 4 % 2), 24 + 2 * (i / 8), i % 2 ? Ids::LampLight : Ids::TunnelLight);
    const auto lights = EmissiveLights::Collect(*chunk);
    ASSERT_EQ(lights.size(), 1u);
    EXPECT_FLOAT_EQ(lights[0].Radius, 19.8f);
    // The light sits at the mean of the lamp centres, not at the cell's centre: the mean x is 19,
    // plus half a voxel gives 19.5, whereas the cell's middle is 20.
    EXPECT_NEAR(lights[0].LocalPos.x, 16.0f + 3.0f + 0.5f, 1e-5f);
    EXPECT_NEAR(lights[0].LocalPos.y, 8.0f + 1.0f + 0.5f, 1e-5f);
    EXPECT_NEAR(lights[0].LocalPos.z, 24.0f + 1.0f + 0.5f, 1e-5f);
    // Eight lamps of each colour weigh equally, so the plain average of the two is expected. Both
    // have FF in red, so only green and blue can reveal a wrong mix.
    const glm::vec3 mean = (EmissiveLights::ColorOf(0xFFE59AFFu) + EmissiveLights::ColorOf(0xFFF2B0FFu)) * 0.5f;
    EXPECT_NEAR(lights[0].Color.y, mean.y, 1e-5f);
    EXPECT_NEAR(lights[0].Color.z, mean.z, 1e-5f);
}

// The radius is 11 + 2.2 x sqrt(count), capped at 30. For 16 lamps that is 11 + 8.8 = 19.8. The
// cap takes over between 74 lamps, about 29.9, and 75, about 30.05. Counts of zero or less have to
// be clamped before the root is taken.
TEST(EmissiveLightsTest, RadiusFor)
{
    EXPECT_FLOAT_EQ(EmissiveLights::RadiusFor(1), 13.2f);
    EXPECT_FLOAT_EQ(EmissiveLights::RadiusFor(16), 19.8f);
    EXPECT_FLOAT_EQ(EmissiveLights::RadiusFor(74), std::sqrt(74.0f) * 2.2f + 11.0f);
    EXPECT_FLOAT_EQ(EmissiveLights::RadiusFor(75), 30.0f);
    EXPECT_FLOAT_EQ(EmissiveLights::RadiusFor(0), 11.0f);
    EXPECT_FLOAT_EQ(EmissiveLights::RadiusFor(-5), 11.0f); // never NaN
}

// The packed colour holds red in the top byte, then green, blue and alpha: EF is 239 and C2 is
// 194, each divided by 255. Varying the low byte must leave the result unchanged.
TEST(EmissiveLightsTest, ColorOfIgnoresAlpha)
{
    for (const std::uint32_t alpha : {0x00u, 0x80u, 0xFFu}) {
        const glm::vec3 c = EmissiveLights::ColorOf(0xFFEFC200u | alpha);
        EXPECT_FLOAT_EQ(c.x, 1.0f);
        EXPECT_FLOAT_EQ(c.y, 239.0f / 255.0f);
        EXPECT_FLOAT_EQ(c.z, 194.0f / 255.0f);
    }
}

TEST(EmissiveLightsTest, RoomLightsComeFirstAndLeaveRoomForTheBiggestCluster)
{
    struct Case {
        int RoomLights;
        std::size_t Expected;
    };
    // 13 room lights exceed the limit, so 12 of them fill the list and both clusters drop out. 11
    // leave one slot, which goes to the two-lamp cluster while the single lamp is dropped.
    for (const Case c : {Case{13, 12}, Case{11, 12}}) {
        auto chunk = NewEmissiveChunk();
        // Room lights spread on row z = 30 of layer y = 30, every other x.
        for (int i = 0; i < c.RoomLights; ++i)
            chunk->Set(2 * i + 1, 30, 30, Ids::RoomLight);
        // A small cluster (1 lamp) at cell 0 and a bigger one (2 lamps) at cell 1.
        chunk->Set(1, 1, 1, Ids::LampLight);
        chunk->Set(9, 1, 1, Ids::LampLight);
        chunk->Set(11, 1, 1, Ids::LampLight);
        const auto lights = EmissiveLights::Collect(*chunk);
        ASSERT_EQ(lights.size(), c.Expected);
        const int rooms = std::min(c.RoomLights, 12);
        // Room lights are not pooled: those at x = 1, 3, 5 and 7 share a cell and still come out
        // as separate lights, in rising x and with a fixed radius of 17.
        for (int i = 0; i < rooms; ++i) {
            EXPECT_TRUE(lights[static_cast<std::size_t>(i)].RoomLight);
            EXPECT_EQ(lights[static_cast<std::size_t>(i)].LocalPos, glm::vec3(2 * i + 1.5f, 30.5f, 30.5f));
            EXPECT_FLOAT_EQ(lights[static_cast<std::size_t>(i)].Radius, 17.0f);
        }
        if (c.RoomLights == 11) {
            EXPECT_FALSE(lights[11].RoomLight);
            // The mean of x = 9 and 11 is 10, so 10.5 identifies the two-lamp cluster; the dropped
            // lamp would read 1.5.
            EXPECT_EQ(lights[11].LocalPos, glm::vec3(10.5f, 1.5f, 1.5f));
        }
    }
}

// Clusters of equal size are ordered by cell index, cx + 4 x cz + 16 x cy, which makes the result
// independent of the order of placement. For (1, 1, 25), cz = 25 / 8 = 3, so the index is 12.
TEST(EmissiveLightsTest, EqualClustersGoByCellIndex)
{
    auto chunk = NewEmissiveChunk();
    chunk->Set(1, 9, 1, Ids::LampLight);  // cell 16
    chunk->Set(9, 1, 1, Ids::LampLight);  // cell 1
    chunk->Set(1, 1, 25, Ids::LampLight); // cell 12
    const auto lights = EmissiveLights::Collect(*chunk);
    ASSERT_EQ(lights.size(), 3u);
    EXPECT_EQ(lights[0].LocalPos, glm::vec3(9.5f, 1.5f, 1.5f));
    EXPECT_EQ(lights[1].LocalPos, glm::vec3(1.5f, 1.5f, 25.5f));
    EXPECT_EQ(lights[2].LocalPos, glm::vec3(1.5f, 9.5f, 1.5f));
}

// The sort key is distance minus radius, with the smallest first, so a light whose sphere reaches
// past the origin beats a closer but weaker one. Positions are measured from the origin, as the
// call takes no eye position.
TEST(EmissiveLightsTest, SelectNearestRanksBySphereOfInfluence)
{
    const PointLightCandidate farBig{30.0f, {10.0f, 0.0f, 0.0f}, {1, 0, 0}};   // key -20
    const PointLightCandidate nearSmall{13.2f, {0.0f, 5.0f, 0.0f}, {0, 1, 0}}; // key -8.2
    const PointLightCandidate outside{11.0f, {0.0f, 0.0f, 40.0f}, {0, 0, 1}};  // key 29
    std::vector<PointLightCandidate> candidates{outside, nearSmall, farBig};
    // Starts with a stale entry to show that the call replaces the output and does not append to
    // it.
    std::vector<PointLightCandidate> selected{outside};
    EmissiveLights::SelectNearest(candidates, 32, selected);
    EXPECT_EQ(selected, (std::vector<PointLightCandidate>{farBig, nearSmall, outside}));
    EXPECT_EQ(candidates, selected); // sorted in place
    EmissiveLights::SelectNearest(candidates, 2, selected);
    EXPECT_EQ(selected, (std::vector<PointLightCandidate>{farBig, nearSmall}));
    // A negative limit acts like zero and still clears the previous result.
    EmissiveLights::SelectNearest(candidates, -1, selected);
    EXPECT_TRUE(selected.empty());

    // 10 voxels away with radius 30 (key -20) before 5 voxels away with radius 2 (key 3).
    const PointLightCandidate wide{30.0f, {0.0f, 0.0f, -10.0f}, {1, 1, 0}};
    const PointLightCandidate close{2.0f, {3.0f, 4.0f, 0.0f}, {0, 1, 1}};
    candidates = {close, wide};
    EmissiveLights::SelectNearest(candidates, 1, selected);
    EXPECT_EQ(selected, (std::vector<PointLightCandidate>{wide}));
}

// a and b share the key 10 - 5 = 5, so they must keep the order b, a, b in which they were
// gathered. The NaN radius gives a NaN key, which a bare less-than cannot order consistently; it
// has to rank last even though it was gathered first.
TEST(EmissiveLightsTest, SelectNearestKeepsTiesInGatheredOrderAndNaNLast)
{
    const PointLightCandidate a{5.0f, {10.0f, 0.0f, 0.0f}, {1, 0, 0}};
    const PointLightCandidate b{5.0f, {0.0f, 10.0f, 0.0f}, {0, 1, 0}};
    const PointLightCandidate broken{NAN, {0.0f, 0.0f, 0.0f}, {0, 0, 1}};
    std::vector<PointLightCandidate> candidates{broken, b, a, b};
    std::vector<PointLightCandidate> selected;
    EmissiveLights::SelectNearest(candidates, 3, selected);
    EXPECT_EQ(selected, (std::vector<PointLightCandidate>{b, a, b}));
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
