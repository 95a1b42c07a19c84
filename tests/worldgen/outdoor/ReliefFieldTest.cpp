/*
 * Checks the natural ground height of a ReliefField: a base blended from the heights of the
 * surrounding terrain cells, plus hill and mountain noise. The third argument of Natural is the
 * distance to a river, which damps the noise: 0 leaves the base alone, 512 or more gives the full
 * noise. Most tests compare the same column at two distances to tell base and noise apart. The
 * last one checks that what a field remembers between calls does not show in its answers.
 */
#include "worldgen/outdoor/ReliefField.hpp"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "fixtures/SharedOutdoorStack.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using TestFixtures::ExpectError;

constexpr std::uint64_t ReliefSeed = 77;

const OutdoorStack& ReliefStack()
{
    return SharedOutdoorStack(ReliefSeed);
}

TEST(ReliefFieldTest, AmplitudesByTerrainKind)
{
    // Indexed by the number of the terrain kind; 0 means that this noise is missing there.
    const std::int32_t hills[] = {0, 0, 6, 18, 32, 44, 0};
    const std::int32_t mountains[] = {0, 0, 0, 40, 240, 704, 0};
    for (std::int32_t k = 0; k < TerrainKindCount; ++k) {
        const auto a = ReliefField::AmplitudesOf(static_cast<TerrainKind>(k));
        EXPECT_EQ(a.Hill, hills[k]);
        EXPECT_EQ(a.Mountain, mountains[k]);
    }
    // 7 is the first number past the last kind, so it must be refused rather than read beyond the
    // table.
    ExpectError<Core::IndexError>([] { ReliefField::AmplitudesOf(static_cast<TerrainKind>(7)); },
                                  "Terrain kind 7 has no noise amplitudes.");
    ExpectError<Core::ArgumentOutOfRangeError>([] { ReliefStack().Relief->Natural(0, 0, -1); },
                                               "River distance must be >= 0.", "damp");
}

// On a river line (damp 0) the noise is gone: the base alone, which at a cell centre is the cell's
// height and halfway between two centres their mean, rounded down.
TEST(ReliefFieldTest, BaseAtCellCentresAndHalfway)
{
    const ReliefField& relief = *ReliefStack().Relief;
    const TerrainTier& terrain = *ReliefStack().Terrain;
    int oddSums = 0;
    for (std::int64_t tz = -6; tz <= 6; ++tz)
        for (std::int64_t tx = -6; tx <= 6; ++tx) {
            // Terrain cells are 4096 wide with the centre at 2048, so tx = -1 gives x = -2048.
            // Adding 2048 more lands on the border, halfway to the next centre.
            const std::int64_t x = 2048 + 4096 * tx, z = 2048 + 4096 * tz;
            const std::int32_t h = terrain.GetCell(tx, tz).Height;
            EXPECT_EQ(relief.Natural(x, z, 0), h) << tx << "," << tz;
            const std::int32_t east = terrain.GetCell(tx + 1, tz).Height;
            const std::int32_t south = terrain.GetCell(tx, tz + 1).Height;
            // The shift rounds down: a sum of -7 gives -4, while -7 / 2 would give -3.
            EXPECT_EQ(relief.Natural(x + 2048, z, 0), (h + east) >> 1);
            EXPECT_EQ(relief.Natural(x, z + 2048, 0), (h + south) >> 1);
            // Counts the sums where the two ways of rounding differ; without one the checks above
            // could not tell them apart.
            oddSums += ((h + east) & 1) != 0 && h + east < 0;
        }
    EXPECT_GT(oddSums, 0) << "a negative odd sum shows rounding down rather than toward zero";
}

// Where the four surrounding cells are Water, Beach or Lake there are no hills or mountains.
TEST(ReliefFieldTest, FlatKindsHaveNoNoise)
{
    const ReliefField& relief = *ReliefStack().Relief;
    const TerrainTier& terrain = *ReliefStack().Terrain;
    const auto flat = [&](std::int64_t tx, std::int64_t tz) {
        const TerrainKind k = terrain.GetCell(tx, tz).Kind;
        return k == TerrainKind::Water || k == TerrainKind::Beach || k == TerrainKind::Lake;
    };
    int flatAreas = 0, noisy = 0;
    for (std::int64_t tz = -30; tz < 30; ++tz)
        for (std::int64_t tx = -30; tx < 30; ++tx) {
            // The base and noise of a column depend on the four cells whose centres surround it,
            // so all four have to be flat.
            const bool allFlat = flat(tx, tz) && flat(tx + 1, tz) && flat(tx, tz + 1) && flat(tx + 1, tz + 1);
            for (std::int64_t i = 1; i < 8; ++i) {
                // The offsets from the centre of (tx, tz) stay within 549 ... 3621 and 509 ...
                // 3563, below 4096, so each column lies between these four centres.
                const std::int64_t x = 2048 + 4096 * tx + 512 * i + 37, z = 2048 + 4096 * tz + 509 * i;
                const bool same = relief.Natural(x, z, 512) == relief.Natural(x, z, 0);
                if (allFlat) {
                    EXPECT_TRUE(same) << x << "," << z;
                }
                // Elsewhere noise may happen to be 0 in a column, so differences are only counted,
                // not demanded.
                noisy += !same;
            }
            flatAreas += allFlat;
        }
    EXPECT_GT(flatAreas, 0);
    EXPECT_GT(noisy, 100);
}

// Hills fade within 256 voxels of a river and mountains within 512: between the two only the
// mountains change, beyond 512 nothing does.
TEST(ReliefFieldTest, RiverDistanceDampsTheNoise)
{
    const ReliefField& relief = *ReliefStack().Relief;
    int changed = 0;
    for (std::int64_t i = 0; i < 400; ++i) {
        const std::int64_t x = -30000 + 151 * i, z = 12000 - 97 * i;
        EXPECT_EQ(relief.Natural(x, z, 512), relief.Natural(x, z, 100000));
        // At 300 hills are back in full and mountains are not, so a difference from 512 comes from
        // the mountains alone.
        changed += relief.Natural(x, z, 300) != relief.Natural(x, z, 512);
        const std::int32_t far = relief.Natural(x, z, 512), near = relief.Natural(x, z, 0);
        // Only columns with a base of 5 or more and at least 4 under full noise are held to the
        // floor of 4.
        if (far < 4 || near <= 4)
            continue;
        EXPECT_GE(relief.Natural(x, z, 128), 4) << "noise never pulls land based above 4 below 4";
    }
    EXPECT_GT(changed, 0);
}

// The single-entry memos only save work: a field asked in a scattered order answers as a fresh
// field asked column by column.
TEST(ReliefFieldTest, MemosDoNotChangeAnswers)
{
    // Two fields with the same seed and terrain but separate memos.
    const ReliefField scattered(ReliefSeed, ReliefStack().Terrain), ordered(ReliefSeed, ReliefStack().Terrain);
    std::vector<std::int32_t> a, b;
    for (std::int64_t i = 0; i < 3000; ++i) {
        // Large steps with a remainder scatter the columns over -20000 ... 19999: i = 1 gives
        // (-12081, 4729), i = 2 gives (-4162, -10542). The river distance runs through 0 ... 599,
        // on both sides of 512.
        const std::int64_t x = (i * 7919) % 40000 - 20000, z = (i * 104729) % 40000 - 20000;
        a.push_back(scattered.Natural(x, z, i % 600));
    }
    for (std::int64_t i = 0; i < 3000; ++i) {
        const std::int64_t x = (i * 7919) % 40000 - 20000, z = (i * 104729) % 40000 - 20000;
        ordered.Natural(x + 1, z, 512); // leaves a neighbouring record behind
        b.push_back(ordered.Natural(x, z, i % 600));
    }
    EXPECT_EQ(a, b);
    const ReliefField other(ReliefSeed + 1, SharedOutdoorStack(ReliefSeed + 1).Terrain);
    int differ = 0;
    for (std::int64_t i = 0; i < 100; ++i)
        differ += other.Natural(i * 1000, -i * 700, 512) != scattered.Natural(i * 1000, -i * 700, 512);
    // Two seeds may agree on some columns by chance, so more than half of the 100 is enough.
    EXPECT_GT(differ, 50);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
