/*
 * Tests the helpers that the outdoor tiers are built on: the salted hash, the mapping between
 * cells and 16-cell windows, the interpolated lattice field and the window cache. Expected values
 * are worked out by hand or through SeedDerivation::Mix, so a change in mixing order, rounding or
 * wrap-around shows up here before it shows up as a changed world. The cache is tested twice,
 * first for one computation per window and stable addresses on a single thread, then for agreement
 * between eight threads.
 */
#include <atomic>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"
#include "worldgen/outdoor/LatticeField.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"
#include "worldgen/outdoor/TierWindow.hpp"
#include "worldgen/outdoor/WindowCache.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
namespace {

using Core::Determinism::SeedDerivation;
using TestFixtures::ExpectError;

TEST(OutdoorHashTest, PermilleIsTheTripleMixModuloThousand)
{
    const std::uint64_t seed = 0x1234567890ABCDEFull;
    for (std::int64_t x : {std::int64_t{0}, std::int64_t{1}, std::int64_t{-1}, std::int64_t{1} << 40})
        for (std::int64_t z : {std::int64_t{0}, std::int64_t{7}, std::int64_t{-300}}) {
            // The order is seed, salt, x, z, and swapping two of them gives another value.
            // Negative coordinates enter as their two's complement, so -1 becomes 2^64 - 1.
            const std::uint64_t h = SeedDerivation::Mix(
                SeedDerivation::Mix(SeedDerivation::Mix(seed, 0xC20003), static_cast<std::uint64_t>(x)),
                static_cast<std::uint64_t>(z));
            EXPECT_EQ(OutdoorHash::Permille(seed, 0xC20003, x, z), static_cast<std::int32_t>(h % 1000));
        }
    // Mix(0, 0) is 0xE220A8397B1DCDAF (SeedDerivationTest pins it); Permille(0, 0, ...) builds on it.
    EXPECT_EQ(OutdoorHash::Hash(0, 0, 0, 0), SeedDerivation::Mix(SeedDerivation::Mix(0xE220A8397B1DCDAFull, 0), 0));
    // Values cover 0 ... 999 and the salt matters.
    int low = 1000, high = -1, differ = 0;
    // A thousand draws need not hit all thousand values, so the limits below leave a margin at
    // both ends.
    for (std::int64_t x = -500; x < 500; ++x) {
        const int p = OutdoorHash::Permille(9, 0xC30006, x, 3);
        low = std::min(low, p);
        high = std::max(high, p);
        // Two unrelated salts should agree on about one draw in a thousand, so 900 differences is
        // a loose bound.
        differ += p != OutdoorHash::Permille(9, 0xC30008, x, 3);
    }
    EXPECT_LT(low, 5);
    EXPECT_GT(high, 994);
    EXPECT_GT(differ, 900);
}

TEST(TierWindowTest, FloorWindowsAndIndices)
{
    struct Case {
        std::int64_t cell;
        std::int64_t window;
        std::int32_t local;
    };
    // Windows round down where C++ division rounds toward zero: -17 / 16 is -1, but the cell lies
    // in window -2 at local 15, since -2 * 16 + 15 = -17. Cell 1000 is 62 * 16 + 8.
    const Case cases[] = {
        {0, 0, 0},
        {15, 0, 15},
        {16, 1, 0},
        {-1, -1, 15},
        {-16, -1, 0},
        {-17, -2, 15},
        {-256, -16, 0},
        {1000, 62, 8},
        {std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min() / 16, 0},
        {std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max() / 16, 15}};
    for (const auto& c : cases) {
        EXPECT_EQ(TierWindow::Of(c.cell), c.window) << c.cell;
        EXPECT_EQ(TierWindow::IndexOf(c.cell, 0), c.local) << c.cell;
        // A step in z counts 16 in the index, so the same local value of 15 gives 15 along x and
        // 240 along z.
        EXPECT_EQ(TierWindow::IndexOf(0, c.cell), c.local * 16) << c.cell;
        // CellOf has to undo Of and IndexOf exactly, at both ends of the range too.
        EXPECT_EQ(TierWindow::CellOf(c.window, c.local), c.cell) << c.cell;
    }
    EXPECT_EQ(TierWindow::IndexOf(-1, -1), 255);
    // The halo wraps around at 64 bits instead of overflowing.
    EXPECT_EQ(TierWindow::CellOf(std::numeric_limits<std::int64_t>::min() / 16, -1),
              std::numeric_limits<std::int64_t>::max());
    // The last window starts at 2^63 - 16, so local 16 lands on 2^63 and wraps to the minimum.
    EXPECT_EQ(TierWindow::CellOf(std::numeric_limits<std::int64_t>::max() / 16, 16),
              std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(TierWindow::Seed(5, 1, -2, 3),
              SeedDerivation::Mix(SeedDerivation::Mix(SeedDerivation::Mix(5, 1), static_cast<std::uint64_t>(-2)), 3));
}

TEST(LatticeFieldTest, BilinearBetweenLatticePoints)
{
    // value = 64 * lx + 8 * lz, exact under interpolation: Sample = 8x + z for a shift of 3.
    const LatticeField linear([](std::int64_t lx, std::int64_t lz) { return 64 * lx + 8 * lz; }, 3);
    // Negative values check that the lattice cell rounds down: x = -17 is lattice cell -3 with
    // fraction 7, giving -192 + 56 = -136 = 8 * -17.
    for (std::int64_t x : {-17, -9, -8, -1, 0, 1, 7, 8, 100})
        for (std::int64_t z : {-13, -1, 0, 5, 64})
            EXPECT_EQ(linear.Sample(x, z), 8 * x + z) << x << "," << z;

    // A single bump at lattice point (0, 0).
    const LatticeField bump([](std::int64_t lx, std::int64_t lz) { return lx == 0 && lz == 0 ? 64 : 0; }, 3);
    EXPECT_EQ(bump.Sample(0, 0), 64);
    // Halfway from 64 to 0 along x. The next line halves the value once more along z.
    EXPECT_EQ(bump.Sample(4, 0), 32);
    EXPECT_EQ(bump.Sample(4, 4), 16);
    EXPECT_EQ(bump.Sample(-4, 0), 32);  // lattice cell -1, fx = 4
    EXPECT_EQ(bump.Sample(-1, -1), 49); // (64 * 7 / 8) * 7 / 8 = 49
    // A full lattice step away, where the weight of the bump is zero.
    EXPECT_EQ(bump.Sample(8, 0), 0);
    EXPECT_EQ(bump.Sample(-8, 3), 0);
    // The final shift is arithmetic: a negative blend rounds down.
    const LatticeField negative([](std::int64_t lx, std::int64_t) { return lx == 0 ? -1 : 0; }, 1);
    EXPECT_EQ(negative.Sample(1, 0), -1); // -1/2 floors to -1

    // 31 is the first shift above the range, so this pins the upper limit.
    ExpectError<Core::ArgumentOutOfRangeError>([] { LatticeField([](std::int64_t, std::int64_t) { return 0; }, 31); },
                                               "Lattice shift must be in [0, 30].");
    ExpectError<Core::ArgumentNullError>([] { LatticeField(nullptr, 3); }, "Value cannot be null.", "value");
    // Extreme coordinates stay defined.
    EXPECT_EQ(linear.Shift(), 3);
    EXPECT_NO_THROW(bump.Sample(std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::min()));
}

TEST(WindowCacheTest, ComputesEachWindowOnceAndKeepsIt)
{
    // Declared before the cache because the compute function holds a reference to it.
    std::atomic<int> calls{0};
    WindowCache<std::vector<std::int64_t>> cache([&](std::int64_t wx, std::int64_t wz) {
        ++calls;
        return std::vector<std::int64_t>{wx, wz};
    });
    // The reference is kept through the whole test, so a stored window must not move while
    // thousands of others are added.
    const auto& a = cache.Get(-1, 2);
    EXPECT_EQ(a, (std::vector<std::int64_t>{-1, 2}));
    EXPECT_EQ(&cache.Get(-1, 2), &a); // the memo slot returns the same published record
    EXPECT_EQ(calls.load(), 1);
    // Thrash many windows through the 1024 slots; every answer stays right and stays computed once.
    for (int round = 0; round < 2; ++round)
        for (std::int64_t wx = -40; wx < 40; ++wx)
            for (std::int64_t wz = -20; wz < 20; ++wz)
                ASSERT_EQ(cache.Get(wx, wz), (std::vector<std::int64_t>{wx, wz}));
    // Window (-1, 2) lies inside the loops, so its first request is already part of the 3200. With
    // 1024 slots many windows must share one, yet none is computed again.
    EXPECT_EQ(calls.load(), 80 * 40);
    EXPECT_EQ(cache.Size(), 80u * 40u);
    EXPECT_EQ(&cache.Get(-1, 2), &a); // kept, never trimmed
    // The smallest and largest indices work as ordinary keys and are not reserved as markers.
    EXPECT_EQ(cache.Get(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()),
              (std::vector<std::int64_t>{std::numeric_limits<std::int64_t>::min(),
                                         std::numeric_limits<std::int64_t>::max()}));
}

TEST(WindowCacheTest, ConcurrentReadersAgree)
{
    WindowCache<std::vector<std::int64_t>> cache([](std::int64_t wx, std::int64_t wz) {
        return std::vector<std::int64_t>{wx * 3, wz - 1};
    });
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            // Each thread walks all 1500 windows twice, in its own order (7 is prime to 1500).
            for (int i = 0; i < 3000; ++i) {
                // Because 7 shares no factor with 1500, 1500 steps reach each k once. The offset t
                // * 211 starts the threads at different places, so they meet on windows in
                // differing order.
                const int k = (i * 7 + t * 211) % 1500;
                // Maps k to a unique window, from (-25, -15) for k = 0 to (24, 14) for k = 1499.
                const std::int64_t wx = k % 50 - 25, wz = k / 50 - 15;
                if (cache.Get(wx, wz) != std::vector<std::int64_t>{wx * 3, wz - 1})
                    ++wrong;
            }
        });
    // All threads must be joined before the totals are read and before the cache they refer to
    // goes away.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
    // Two threads may ask for a new window at the same moment, but it must be stored once.
    EXPECT_EQ(cache.Size(), 50u * 30u);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Outdoor
