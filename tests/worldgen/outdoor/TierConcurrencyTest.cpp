// The tiers answer the same cells whichever thread asks first and in whatever order: fresh tier
// stacks are asked for the same windows from one thread in row order and from eight threads in
// shuffled orders, and every answer must match.
#include <cstdint>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/Checksum.hpp"
#include "fixtures/ConcurrentAsk.hpp"
#include "worldgen/outdoor/ContinentTier.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

struct TierCell {
    bool Terrain;
    std::int64_t X;
    std::int64_t Z;
};

// Terrain windows (-4 ... 3)^2 and continent windows (-2 ... 1)^2, all 256 cells of each: the
// terrain windows reach continent cells of four continent windows through their halos.
std::vector<TierCell> TierCells()
{
    std::vector<TierCell> cells;
    for (std::int64_t z = -64; z < 64; ++z)
        for (std::int64_t x = -64; x < 64; ++x)
            cells.push_back({true, x, z});
    for (std::int64_t z = -32; z < 32; ++z)
        for (std::int64_t x = -32; x < 32; ++x)
            cells.push_back({false, x, z});
    return cells;
}

struct TierStack {
    std::shared_ptr<const ContinentTier> Continent;
    std::shared_ptr<const TerrainTier> Terrain;

    explicit TierStack(std::uint64_t seed)
        : Continent(std::make_shared<const ContinentTier>(seed)),
          Terrain(std::make_shared<const TerrainTier>(seed, Continent))
    {}

    // One answer as a 32-bit value: kind, rivers and height of a terrain cell; kind and climate
    // of a continent cell.
    std::uint32_t Ask(const TierCell& c) const
    {
        if (c.Terrain) {
            const TerrainCellInfo t = Terrain->GetCell(c.X, c.Z);
            return static_cast<std::uint32_t>(t.Kind) | std::uint32_t{t.Rivers} << 8 |
                   static_cast<std::uint32_t>(static_cast<std::uint16_t>(t.Height)) << 16;
        }
        const ContinentCellInfo k = Continent->GetCell(c.X, c.Z);
        return 0x80000000u | k.Kind | std::uint32_t{k.Climate} << 8;
    }
};

std::vector<std::uint32_t> AskSingleThreaded(std::uint64_t seed, const std::vector<TierCell>& cells)
{
    const TierStack stack(seed);
    std::vector<std::uint32_t> answers;
    for (const TierCell& c : cells)
        answers.push_back(stack.Ask(c));
    return answers;
}

constexpr std::uint64_t TierRaceSeed = 0x5EED0001;
constexpr int TierThreads = 8;

TEST(TierConcurrencyTest, EightThreadsSplittingAShuffledOrderAgreeWithOne)
{
    const auto cells = TierCells();
    const auto expected = AskSingleThreaded(TierRaceSeed, cells);
    for (std::uint64_t shuffle : {1u, 2u, 3u}) {
        const TierStack stack(TierRaceSeed);
        const auto answers = TestFixtures::AskSplitAcrossThreads<std::uint32_t>(
            cells.size(), TierThreads, shuffle, [&](std::size_t i) { return stack.Ask(cells[i]); });
        ASSERT_EQ(answers, expected) << "shuffle " << shuffle;
    }
}

TEST(TierConcurrencyTest, EightThreadsRacingForTheSameWindowsAgreeWithOne)
{
    const auto cells = TierCells();
    const auto expected = AskSingleThreaded(TierRaceSeed, cells);
    // Every thread asks every cell, each in its own order, some starting from the continent
    // cells and some from the terrain cells, so the same windows are computed concurrently.
    const TierStack stack(TierRaceSeed);
    const auto answers = TestFixtures::AskFromRacingThreads<std::uint32_t>(
        cells.size(), TierThreads, [&](std::size_t i) { return stack.Ask(cells[i]); });
    for (int t = 0; t < TierThreads; ++t)
        ASSERT_EQ(answers[static_cast<std::size_t>(t)], expected) << "thread " << t;
}

// Guards against silent change of the world: XXH64 of whole windows (terrain: kind, rivers and
// the little-endian height per cell; continent: the kind byte per cell; row order) for two seeds.
// Windows with several kinds and rivers were chosen (for seed 1 the origin lies in open water).
TEST(TierConcurrencyTest, GoldenWindowDigests)
{
    const auto terrainDigest = [](const TerrainTier::Cells& cells) {
        std::vector<std::uint8_t> bytes;
        for (const auto& c : cells) {
            const auto h = static_cast<std::uint16_t>(c.Height);
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c.Kind), c.Rivers, static_cast<std::uint8_t>(h & 0xFF),
                                       static_cast<std::uint8_t>(h >> 8)});
        }
        return Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(bytes), 0);
    };
    const auto continentDigest = [](const ContinentTier::Cells& cells) {
        return Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(cells.data(), cells.size()), 0);
    };
    struct Golden {
        std::uint64_t Seed;
        bool Terrain;
        std::int64_t Wx;
        std::int64_t Wz;
        std::uint64_t Digest;
    };
    const Golden golden[] = {
        {1, true, -2, -2, 0x2ebacd711d90e159ull},        {1, true, -2, -1, 0xe5602efda15e6738ull},
        {1, false, -1, 0, 0x04c00ce952ea062eull},        {0xC0FFEE, true, 0, 0, 0x6ac51966ec9b6b05ull},
        {0xC0FFEE, true, -1, -1, 0x2ea6d7777c4603f5ull}, {0xC0FFEE, false, -1, 0, 0xd882e437cebf8793ull},
    };
    for (const Golden& g : golden) {
        const TierStack stack(g.Seed);
        const std::uint64_t got = g.Terrain ? terrainDigest(stack.Terrain->GetWindow(g.Wx, g.Wz))
                                            : continentDigest(stack.Continent->GetWindow(g.Wx, g.Wz));
        EXPECT_EQ(got, g.Digest) << "seed " << g.Seed << (g.Terrain ? " terrain " : " continent ") << g.Wx << ","
                                 << g.Wz << ": 0x" << std::hex << got;
    }
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
