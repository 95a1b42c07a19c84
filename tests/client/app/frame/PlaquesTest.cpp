/*
 * Exercises the search for a plaque near the player and the text on it. PlaqueChunks serves
 * hand-set voxels to the search and counts requests that would generate a chunk; the search has to
 * get by with chunks that are ready. The dedications are checked as a fixed function of seed and
 * column, then for their shape over a spread of columns.
 */
#include "client/app/frame/Plaques.hpp"

#include <algorithm>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/IChunkSource.hpp"
#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Voxels::Chunk32;
using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;

// Chunks at hand only where a voxel was set; counts every generating request, which the plaque
// search must never make.
class PlaqueChunks : public World::IChunkSource {
public:
    void Set(std::int64_t x, std::int64_t y, std::int64_t z, std::uint16_t material)
    {
        // Shift and mask round towards minus infinity, so negative positions land in the right
        // chunk: x = -6 gives chunk -1 and local x 26.
        const ChunkCoord coord{static_cast<std::int32_t>(x >> 5), static_cast<std::int32_t>(y >> 5),
                               static_cast<std::int32_t>(z >> 5)};
        auto& chunk = m_chunks[coord];
        if (!chunk)
            chunk = std::make_shared<Chunk32>(coord);
        chunk->Set(static_cast<int>(x & 31), static_cast<int>(y & 31), static_cast<int>(z & 31), material);
    }

    Chunk32Ptr TryGetChunk(const ChunkCoord&) override
    {
        ++Generated;
        return nullptr;
    }
    bool IsSolidAt(std::int64_t, std::int64_t, std::int64_t) override { return false; }
    Chunk32Ptr TryGetChunkIfReady(const ChunkCoord& coord) override
    {
        const auto found = m_chunks.find(coord);
        return found == m_chunks.end() ? nullptr : found->second;
    }

    int Generated = 0;

private:
    std::map<ChunkCoord, Chunk32Ptr> m_chunks;
};

constexpr std::uint16_t Brass = Core::Voxels::MaterialIds::PlaqueBrass;

TEST(PlaquesTest, TheLowestDyThenDzThenDxPlaqueIsReadAcrossChunkEdges)
{
    using P = std::array<std::int64_t, 3>;
    struct Case {
        const char* Name;
        glm::vec3 Feet;
        std::vector<P> Plaques;
        std::optional<P> Read;
    };
    // Offsets are taken from the floored feet, and dy is compared first, then dz, then dx. In the
    // fourth case the feet floor to (-1, -1, -32), so (4, -3, -32) is at dy -2 and wins over dy 0.
    // Cut towards zero, the feet would be at y 0 and that plaque at dy -3, which the last case
    // shows to be outside the box.
    const Case cases[] = {
        {"lower dy wins over nearer", {0.5f, 10.0f, 0.5f}, {{0, 11, 0}, {5, 8, 5}}, P{5, 8, 5}},
        {"then lower dz", {0.5f, 10.0f, 0.5f}, {{-5, 10, 2}, {5, 10, -1}}, P{5, 10, -1}},
        {"then lower dx", {0.5f, 10.0f, 0.5f}, {{3, 10, 0}, {-2, 10, 0}}, P{-2, 10, 0}},
        {"feet floored below zero", {-0.5f, -0.25f, -31.5f}, {{-6, -1, -32}, {4, -3, -32}}, P{4, -3, -32}},
        {"outside the box", {0.5f, 10.0f, 0.5f}, {{6, 10, 0}, {0, 7, 0}, {0, 15, 0}, {0, 10, -6}}, std::nullopt},
    };
    for (const Case& c : cases) {
        PlaqueChunks chunks;
        chunks.Set(0, 10, 0, 3); // a chunk with other material around the feet
        for (const P& p : c.Plaques)
            chunks.Set(p[0], p[1], p[2], Brass);
        EXPECT_EQ(Plaques::FindNearbyPlaque(chunks, c.Feet), c.Read) << c.Name;
        EXPECT_EQ(chunks.Generated, 0) << c.Name;
    }
}

TEST(PlaquesTest, ADedicationIsFixedPerSeedAndColumn)
{
    const std::string text = Plaques::PlaqueDedication(5, 100, 200);
    EXPECT_EQ(text, Plaques::PlaqueDedication(5, 100, 200));
    // Pinned: every client must read this plaque alike.
    EXPECT_EQ(text, "\xC2\xAB ERECTED 1890 \xE2\x80\x94 PROFESSOR NYLIN HARTHAM, FRIEND OF THE PARKS \xC2\xBB");
    // Another column or another seed reads differently.
    EXPECT_NE(text, Plaques::PlaqueDedication(5, 200, 100));
    EXPECT_NE(text, Plaques::PlaqueDedication(6, 100, 200));
}

TEST(PlaquesTest, EveryDedicationHasTheFormAndAYearFrom1780To2019)
{
    const std::vector<std::string> titles = {"MAYOR",  "ALDERMAN", "CAPTAIN", "PROFESSOR",
                                             "DOCTOR", "FOUNDER",  "ENGINEER"};
    // 27 columns from -40 to 38, with z running the other way, so both coordinates take both
    // signs.
    for (std::int64_t x = -40; x < 40; x += 3) {
        const std::string text = Plaques::PlaqueDedication(-77, x, 1 - x);
        ASSERT_EQ(text.rfind("\xC2\xAB ERECTED ", 0), 0u) << text;
        ASSERT_GE(text.size(), 3u);
        EXPECT_EQ(text.substr(text.size() - 3), " \xC2\xBB") << text;
        // Offsets count bytes, not characters: the opening mark takes two and " ERECTED " nine, so
        // the year starts at 11; the dash takes three, so with its two spaces the rest starts at
        // 20.
        const int year = std::stoi(text.substr(11, 4));
        EXPECT_GE(year, 1780);
        EXPECT_LE(year, 2019);
        EXPECT_EQ(text.substr(15, 5), " \xE2\x80\x94 ") << text;
        const std::string rest = text.substr(20);
        EXPECT_TRUE(std::any_of(titles.begin(), titles.end(), [&](const std::string& t) {
            return rest.rfind(t + " ", 0) == 0;
        })) << text;
        for (const char ch : rest)
            EXPECT_FALSE(ch >= 'a' && ch <= 'z') << text;
    }
}

} // namespace
} // namespace Kestrelmoor::Client
