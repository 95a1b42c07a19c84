/*
 * Checks a square map border given by a centre x, a centre z and a half size, and the opacity of
 * the wall drawn on it. Points go through the border's side and clamp queries, first with ordinary
 * sizes, then at the ends of the 64-bit range and with no border at all. The wall tests feed in a
 * distance to a side like the one the border measures, negative once the point is beyond it.
 */
#include "client/world/MapBorder.hpp"

#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "client/rendering/BoundaryWallRenderer.hpp"

namespace Kestrelmoor::Client {
namespace {

TEST(MapBorderTest, NearSidesCountsEverySideWithinTheDistanceAndEverySideThePointIsBeyond)
{
    using enum BorderSides;
    const MapBorder border{100, -200, 1000}; // x in [-900, 1100], z in [-1200, 800]
    struct Case {
        double X, Z, Distance;
        BorderSides Expected;
    };
    const std::vector<Case> cases = {
        {100, -200, 400, None},        // the centre, 1000 from every side
        {700, -200, 400, MaxX},        // exactly 400 from the east side
        {700.5, -200, 400, MaxX},      // 399.5
        {699, -200, 400, None},        // 401
        {-500, -200, 400, MinX},       // exactly 400 from the west side
        {100, 500, 400, MaxZ},         // 300 from the north side
        {100, -900, 400, MinZ},        // 300 from the south side
        {1000, 700, 400, MaxX | MaxZ}, // a corner: two sides
        {1200, -200, 400, MaxX},       // beyond the east side
        {1200, -200, -50, MaxX},       // 100 beyond: distance -100 ≤ -50
        {1200, -200, -150, None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(border.NearSides(c.X, c.Z, c.Distance), c.Expected) << c.X << " " << c.Z << " " << c.Distance;
    // A half size of zero or less means no border, so no side is near, even within a distance of
    // 1e9.
    EXPECT_EQ((MapBorder{0, 0, 0}).NearSides(0, 0, 1e9), None);
    EXPECT_EQ((MapBorder{0, 0, -3}).NearSides(0, 0, 1e9), None);
}

TEST(MapBorderTest, TheSidesOfTheWidestBorderDoNotOverflow)
{
    constexpr std::int64_t Max = std::numeric_limits<std::int64_t>::max();
    // Centre plus half size is about 2^64 here, which no 64-bit integer holds, so the sides must
    // be summed as doubles.
    const MapBorder border{Max, Max, Max};
    EXPECT_DOUBLE_EQ(border.MaxX(), 2.0 * static_cast<double>(Max));
    EXPECT_DOUBLE_EQ(border.MinX(), 0.0);
    const MapBorder low{std::numeric_limits<std::int64_t>::min(), 0, Max};
    // About -2^63 - 2^63 = -1.84e19. The other side is -1 in exact terms, and the loose bound of
    // -2 leaves room for rounding.
    EXPECT_LT(low.MinX(), -1.8e19);
    EXPECT_GT(low.MaxX(), -2.0);
}

TEST(MapBorderTest, ClampPullsAPointBackOntoTheSquareOnlyWithABorder)
{
    const MapBorder border{0, 0, 100};
    EXPECT_EQ(border.Clamp(150.0f, -20.0f), (std::array<float, 2>{100.0f, -20.0f}));
    EXPECT_EQ(border.Clamp(-150.0f, -250.0f), (std::array<float, 2>{-100.0f, -100.0f}));
    EXPECT_EQ((MapBorder{}).Clamp(1e6f, -1e6f), (std::array<float, 2>{1e6f, -1e6f}));
}

TEST(MapBorderTest, AWallIsAQuarterOpaqueAt400VoxelsAndThirtyFivePercentAtTheSideOrBeyond)
{
    using Rendering::BoundaryWallRenderer;
    EXPECT_EQ(BoundaryWallRenderer::AlphaFor(400.0), 0.25f);
    EXPECT_EQ(BoundaryWallRenderer::AlphaFor(0.0), 0.35f);
    EXPECT_EQ(BoundaryWallRenderer::AlphaFor(-30.0), 0.35f);
    // Halfway between the two ends: 0.35 - 0.10 * 200 / 400 = 0.30.
    EXPECT_FLOAT_EQ(BoundaryWallRenderer::AlphaFor(200.0), 0.3f);
    EXPECT_EQ(BoundaryWallRenderer::AlphaFor(401.0), 0.25f);
}

} // namespace
} // namespace Kestrelmoor::Client
