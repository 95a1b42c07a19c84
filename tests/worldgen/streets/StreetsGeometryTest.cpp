/*
 * Checks the integer geometry under the street layout: sine, square root, rounded division,
 * orientation, in-circle, distance, intersection and containment, plus the text and ordering of
 * fixed-point points. Small tables pin the edge cases by hand. For sine, square root, cross
 * product, in-circle and distance, a loop then compares many more inputs with a slower reference
 * computed here: floating-point sine, a Newton iteration or plain 128-bit arithmetic. Random
 * inputs come from fixed seeds, and the in-circle and distance tests share one point generator
 * whose bounds keep the 128-bit references from overflowing.
 */
#include "worldgen/streets/StreetsGeometry.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Errors.hpp"
#include "fixtures/StreetPoints.hpp"

namespace Kestrelmoor::WorldGen::Streets {
namespace {

using G = StreetsGeometry;
using I128 = __int128;
using Core::Determinism::DeterministicRng;

using TestFixtures::P;
using TestFixtures::V;

TEST(StreetsGeometryTest, SinQ16)
{
    struct Case {
        std::int32_t Angle, Sine;
    };
    // A full turn is 256 steps and 65536 stands for 1, so angle 32 is an eighth of a turn and
    // gives 65536 * 0.70711 = 46341. Angles outside 0 to 255 wrap: 272 reads as 16, -64 as 192,
    // and the lowest 32-bit value, a multiple of 256, as 0.
    const Case cases[] = {
        {0, 0},
        {1, 1608},
        {2, 3216},
        {32, 46341},
        {63, 65516},
        {64, 65536},
        {128, 0},
        {192, -65536},
        {256 + 16, 25080},
        {16, 25080},
        {-64, -65536},
        {-1, -1608},
        {65, 65516},
        {129, -1608},
        {255, -1608},
        {std::numeric_limits<std::int32_t>::min(), 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::SinQ16(c.Angle), c.Sine) << c.Angle;
    // Every angle against the sine itself, and the cosine a quarter turn on.
    for (std::int32_t b = 0; b < 256; ++b) {
        // The factor pi / 128 turns steps into radians. The comparison is exact, so an error of
        // one unit at a single angle fails.
        const auto want = static_cast<std::int32_t>(std::lround(65536.0 * std::sin(b * M_PI / 128.0)));
        EXPECT_EQ(G::SinQ16(b), want) << b;
        EXPECT_EQ(G::SinQ16(b + 64), static_cast<std::int32_t>(std::lround(65536.0 * std::cos(b * M_PI / 128.0)))) << b;
    }
}

// The floor square root by the Newton iteration that defines it.
std::int64_t NewtonSqrt(std::int64_t a)
{
    if (a <= 0)
        return 0;
    // Unsigned, because u + 1 for the largest signed value would overflow a signed sum.
    const auto u = static_cast<std::uint64_t>(a);
    std::uint64_t x = u, y = (u + 1) >> 1;
    // The first guess is not below the root, and each round lowers it until y stops falling; x is
    // then the floor. For 3 the pair (x, y) goes (3, 2), (2, 1), (1, 2), and 1 is returned.
    while (y < x) {
        x = y;
        y = (y + u / y) >> 1;
    }
    return static_cast<std::int64_t>(x);
}

TEST(StreetsGeometryTest, ISqrt)
{
    struct Case {
        std::int64_t A, Root;
    };
    // 3037000499 is the largest root a signed 64-bit value can have. Its square and that square
    // minus one round to the same double, so a root taken in floating point alone cannot give both
    // of the last two answers.
    const Case cases[] = {
        {0, 0},
        {-5, 0},
        {1, 1},
        {3, 1},
        {4, 2},
        {std::int64_t{1} << 62, std::int64_t{1} << 31},
        {std::numeric_limits<std::int64_t>::max(), 3037000499},
        {std::numeric_limits<std::int64_t>::min(), 0},
        {3037000499ll * 3037000499ll, 3037000499},
        {3037000499ll * 3037000499ll - 1, 3037000498},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::ISqrt(c.A), c.Root) << c.A;
    DeterministicRng rng(5);
    for (int i = 0; i < 20000; ++i) {
        // Shifting by at least one bit clears the sign bit, and the varying shift spreads the
        // values over small and large magnitudes.
        const auto a = static_cast<std::int64_t>(rng.NextUInt64() >> (rng.NextInt(63) + 1));
        ASSERT_EQ(G::ISqrt(a), NewtonSqrt(a)) << a;
    }
}

TEST(StreetsGeometryTest, RoundDivRoundsHalvesAwayFromZero)
{
    struct Case {
        std::int64_t A, B, Q;
    };
    // The sign must not change the size of the result: 5 / 2 gives 3 and -5 / 2 gives -3, where a
    // plain floor of x + 0.5 would give -2. The lowest 64-bit value has no positive counterpart,
    // so taking its absolute value in signed arithmetic would overflow.
    const Case cases[] = {
        {5, 2, 3},
        {-5, 2, -3},
        {4, 3, 1},
        {-4, 3, -1},
        {1, 2, 1},
        {-1, 2, -1},
        {-3, 2, -2},
        {-1, 3, 0},
        {-2, 3, -1},
        {0, 7, 0},
        {7, 7, 1},
        {-7, 7, -1},
        {6, 4, 2},
        {-6, 4, -2},
        {std::numeric_limits<std::int64_t>::min(), 1, std::numeric_limits<std::int64_t>::min()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(G::RoundDiv(c.A, c.B), c.Q) << c.A << " / " << c.B;
    // The divisor must be positive; zero and negative values are both refused.
    EXPECT_THROW(G::RoundDiv(5, 0), Core::ArgumentOutOfRangeError);
    EXPECT_THROW(G::RoundDiv(5, -2), Core::ArgumentOutOfRangeError);
}

// Random points whose differences reach 2^30: every product of differences overflows 64 bits, yet
// the exact determinants still fit a signed 128-bit value, so plain __int128 arithmetic here is
// the exact reference.
struct NearEdge {
    DeterministicRng Rng{0xED6E};
    std::int32_t Base = 0;

    void NewBase()
    {
        // Keeping 31 random bits and subtracting 2^30 puts the base in -2^30 to 2^30 - 1.
        Base = static_cast<std::int32_t>(static_cast<std::int64_t>(Rng.NextUInt64() >> 33) - (1ll << 30));
    }
    PointQ24_8 Next()
    {
        const auto offset = [&] {
            // An offset lies in -2^28 to 2^28 - 1 and is doubled by the caller, so a point is at
            // most 2^29 from the base. Coordinates then stay within 1.5 * 2^30, inside 32 bits,
            // and two points on one base differ by less than 2^30 on each axis.
            return static_cast<std::int32_t>(static_cast<std::int64_t>(Rng.NextUInt64() >> 35) - (1ll << 28));
        };
        return P(Base + 2 * offset(), Base + 2 * offset());
    }
};

I128 ExactCross(const PointQ24_8& o, const PointQ24_8& a, const PointQ24_8& b)
{
    // Each first operand is widened before the subtraction, since a difference of two 32-bit
    // coordinates can need 33 bits.
    return (I128{a.X} - o.X) * (I128{b.Z} - o.Z) - (I128{b.X} - o.X) * (I128{a.Z} - o.Z);
}

TEST(StreetsGeometryTest, CrossOrientationAndWrap)
{
    EXPECT_GT(G::Cross(P(0, 0), P(V, 0), P(V, V)), 0); // +X then +Z: counter-clockwise in (X, Z)
    EXPECT_LT(G::Cross(P(0, 0), P(V, V), P(V, 0)), 0);
    EXPECT_EQ(G::Cross(P(0, 0), P(V, V), P(2 * V, 2 * V)), 0);
    // At the ends of the 32-bit range the 64-bit products wrap as two's complement.
    DeterministicRng rng(9);
    for (int i = 0; i < 5000; ++i) {
        const auto r = [&] { return static_cast<std::int32_t>(rng.NextUInt64()); };
        const PointQ24_8 o = P(r(), r()), a = P(r(), r()), b = P(r(), r());
        // The cast to unsigned keeps the low 64 bits of the exact value, which is what wrapping
        // products and differences leave.
        ASSERT_EQ(G::Cross(o, a, b), static_cast<std::int64_t>(static_cast<std::uint64_t>(ExactCross(o, a, b))));
    }
}

TEST(StreetsGeometryTest, InCircleAgainst128BitReference)
{
    // The unit circle through three corners of a square: its centre is inside, the fourth corner
    // on it (not strictly inside), a far point outside.
    EXPECT_TRUE(G::InCircle(P(0, 0), P(4 * V, 0), P(4 * V, 4 * V), P(2 * V, 2 * V)));
    EXPECT_FALSE(G::InCircle(P(0, 0), P(4 * V, 0), P(4 * V, 4 * V), P(0, 4 * V)));
    EXPECT_FALSE(G::InCircle(P(0, 0), P(4 * V, 0), P(4 * V, 4 * V), P(9 * V, 9 * V)));

    NearEdge gen;
    int wrong64 = 0, inside = 0;
    for (int i = 0; i < 20000; ++i) {
        gen.NewBase();
        // All four points are drawn on one base; a new base between them would break the bound on
        // their differences.
        const PointQ24_8 a = gen.Next(), b = gen.Next(), c = gen.Next(), d = gen.Next();
        const I128 adx = I128{a.X} - d.X, adz = I128{a.Z} - d.Z, bdx = I128{b.X} - d.X, bdz = I128{b.Z} - d.Z;
        const I128 cdx = I128{c.X} - d.X, cdz = I128{c.Z} - d.Z;
        // With d as origin, each squared length is weighted by the cross product of the other two
        // points. For the square's centre above, in units of V, the lengths are 8 and the cross
        // products 8, 0 and 8, so the sum is 64 - 0 + 64 = 128: inside. The random triples have
        // either winding, and the function must follow the raw sign without reordering them.
        const I128 det = (adx * adx + adz * adz) * (bdx * cdz - bdz * cdx) -
                         (bdx * bdx + bdz * bdz) * (adx * cdz - adz * cdx) +
                         (cdx * cdx + cdz * cdz) * (adx * bdz - adz * bdx);
        ASSERT_EQ(G::InCircle(a, b, c, d), det > 0) << i;
        inside += det > 0 ? 1 : 0;
        // The same determinant in wrapping 64-bit arithmetic: often wrong at these magnitudes.
        const auto w = [](I128 v) { return static_cast<std::uint64_t>(v); };
        const std::uint64_t det64 = w(adx * adx + adz * adz) * w(bdx * cdz - bdz * cdx) -
                                    w(bdx * bdx + bdz * bdz) * w(adx * cdz - adz * cdx) +
                                    w(cdx * cdx + cdz * cdz) * w(adx * bdz - adz * bdx);
        wrong64 += (static_cast<std::int64_t>(det64) > 0) != (det > 0) ? 1 : 0;
    }
    // These counts keep the loop meaningful: both answers must occur, and 64-bit arithmetic must
    // fail often enough for the wide path to matter.
    EXPECT_GT(inside, 1000);
    EXPECT_GT(wrong64, 1000);
}

TEST(StreetsGeometryTest, PointSegmentDistanceSquared)
{
    const PointQ24_8 a = P(-V, 0), b = P(V, 0);
    EXPECT_EQ(G::PointSegmentDistanceSquared(P(0, 10 * V), a, b), std::int64_t{10 * V} * (10 * V)); // foot inside
    EXPECT_EQ(G::PointSegmentDistanceSquared(P(-3 * V, 0), a, b), std::int64_t{2 * V} * (2 * V));   // before a
    EXPECT_EQ(G::PointSegmentDistanceSquared(P(4 * V, 4 * V), a, b), P(4 * V, 4 * V).DistanceSquaredTo(b));
    EXPECT_EQ(G::PointSegmentDistanceSquared(P(3, 4), P(0, 0), P(0, 0)), 25); // zero-length segment
    // Off the ends, the result is the squared cross product over the squared length, here 9 / 9 =
    // 1.
    EXPECT_EQ(G::PointSegmentDistanceSquared(P(1, 1), P(0, 0), P(3, 0)), 1);
    EXPECT_EQ(G::PointSegmentDistanceSquared(P(1, 1), P(0, 0), P(3, 1)), 0); // 4/10 rounds down

    NearEdge gen;
    for (int i = 0; i < 20000; ++i) {
        gen.NewBase();
        const PointQ24_8 p = gen.Next(), s = gen.Next(), e = gen.Next();
        const I128 dx = I128{e.X} - s.X, dz = I128{e.Z} - s.Z, px = I128{p.X} - s.X, pz = I128{p.Z} - s.Z;
        // t is the projection onto the segment scaled by its length, so comparing it with 0 and
        // len2 places the foot without dividing. A zero-length segment counts as its start point,
        // which also keeps len2 from being a zero divisor.
        const I128 len2 = dx * dx + dz * dz, t = px * dx + pz * dz;
        I128 want;
        if (len2 == 0 || t <= 0)
            want = px * px + pz * pz;
        else if (t >= len2)
            want = (I128{p.X} - e.X) * (I128{p.X} - e.X) + (I128{p.Z} - e.Z) * (I128{p.Z} - e.Z);
        else {
            const I128 c = px * dz - pz * dx;
            want = c * c / len2;
        }
        ASSERT_EQ(G::PointSegmentDistanceSquared(p, s, e), static_cast<std::int64_t>(want)) << i;
    }
}

TEST(StreetsGeometryTest, SegmentIntersection)
{
    // The starting values match no expected result, so an output left unwritten shows up.
    PointQ24_8 pt{7, 7};
    std::int64_t num = 9, den = 9;
    // A proper crossing in the middle of both.
    ASSERT_TRUE(G::SegmentIntersection(P(0, 0), P(10 * V, 10 * V), P(0, 10 * V), P(10 * V, 0), pt, num, den));
    EXPECT_EQ(pt, P(5 * V, 5 * V));
    // num / den is the position along the first segment. It is compared by multiplying because the
    // fraction need not be reduced.
    EXPECT_EQ(num * 2, den);
    // c touches the interior of a-b: true, at c.
    ASSERT_TRUE(G::SegmentIntersection(P(0, 0), P(10 * V, 0), P(4 * V, 0), P(4 * V, 6 * V), pt, num, den));
    EXPECT_EQ(pt, P(4 * V, 0));
    // Only touching at an endpoint of a-b: false, outputs reset.
    EXPECT_FALSE(G::SegmentIntersection(P(0, 0), P(4 * V, 0), P(4 * V, -V), P(4 * V, V), pt, num, den));
    EXPECT_EQ(pt, P(0, 0));
    EXPECT_EQ(num, 0);
    EXPECT_EQ(den, 1);
    // Parallel, apart, and crossing the line beyond the segment.
    EXPECT_FALSE(G::SegmentIntersection(P(0, 0), P(4 * V, 0), P(0, V), P(4 * V, V), pt, num, den));
    // Here the line of a-b is met at 6 V, past its end at 4 V. In the next case the first segment
    // is long enough, but the second starts above it.
    EXPECT_FALSE(G::SegmentIntersection(P(0, 0), P(4 * V, 0), P(6 * V, -V), P(6 * V, V), pt, num, den));
    EXPECT_FALSE(G::SegmentIntersection(P(0, 0), P(4 * V, 0), P(2 * V, V), P(2 * V, 3 * V), pt, num, den));
    // The crossing point rounds half away from zero: a third of the way along 0 -> 1 voxel.
    ASSERT_TRUE(G::SegmentIntersection(P(0, 0), P(3, 0), P(1, -1), P(1, 1), pt, num, den));
    EXPECT_EQ(pt, P(1, 0));
    EXPECT_EQ(num * 3, den);
}

TEST(StreetsGeometryTest, PolygonsAndTriangles)
{
    const std::vector<PointQ24_8> square{P(0, 0), P(4 * V, 0), P(4 * V, 4 * V), P(0, 4 * V)};
    EXPECT_TRUE(G::PointStrictlyInPolygon(P(V, V), square));
    EXPECT_FALSE(G::PointStrictlyInPolygon(P(5 * V, V), square));
    EXPECT_FALSE(G::PointStrictlyInPolygon(P(-1, 2 * V), square));
    for (const PointQ24_8& vertex : square)
        EXPECT_FALSE(G::PointStrictlyInPolygon(vertex, square)) << vertex.ToString();
    for (const PointQ24_8& edge : {P(2 * V, 0), P(4 * V, 3 * V), P(1, 4 * V), P(0, 2 * V)})
        EXPECT_FALSE(G::PointStrictlyInPolygon(edge, square)) << edge.ToString();
    // A concave L: the notch is outside, the arms inside, in either winding.
    std::vector<PointQ24_8> l{P(0, 0), P(4 * V, 0), P(4 * V, V), P(V, V), P(V, 4 * V), P(0, 4 * V)};
    for (int winding = 0; winding < 2; ++winding) {
        EXPECT_TRUE(G::PointStrictlyInPolygon(P(3 * V, V / 2), l));
        EXPECT_TRUE(G::PointStrictlyInPolygon(P(V / 2, 3 * V), l));
        EXPECT_FALSE(G::PointStrictlyInPolygon(P(3 * V, 3 * V), l));
        // This point lies on the top edge of the lower arm, so it counts as boundary and not as
        // inside.
        EXPECT_FALSE(G::PointStrictlyInPolygon(P(2 * V, V), l));
        // Reversing the vertex order flips the winding for the second pass.
        std::reverse(l.begin(), l.end());
    }
    EXPECT_FALSE(G::PointStrictlyInPolygon(P(0, 0), std::vector<PointQ24_8>{}));

    const PointQ24_8 a = P(0, 0), b = P(4 * V, 0), c = P(0, 4 * V); // counter-clockwise in (X, Z)
    // The inclusive triangle test is exercised with counter-clockwise corners, so the winding is
    // confirmed first.
    ASSERT_GT(G::Cross(a, b, c), 0);
    EXPECT_TRUE(G::PointInTriangleInclusive(P(V, V), a, b, c));
    EXPECT_TRUE(G::PointInTriangleInclusive(P(2 * V, 2 * V), a, b, c)); // on the hypotenuse
    EXPECT_TRUE(G::PointInTriangleInclusive(b, a, b, c));
    EXPECT_FALSE(G::PointInTriangleInclusive(P(2 * V, 2 * V + 1), a, b, c));
    // The ends are given in descending order, so the range check must not assume that the first
    // end is the smaller.
    EXPECT_TRUE(G::OnSegmentColinear(P(2, 2), P(4, 4), P(0, 0)));
    EXPECT_FALSE(G::OnSegmentColinear(P(5, 5), P(4, 4), P(0, 0)));
}

TEST(StreetsGeometryTest, PointText)
{
    struct Case {
        std::int32_t X, Z;
        const char* Text;
    };
    // A coordinate is printed divided by 256, to at most three decimals and without trailing
    // zeros: 3200 gives 12.5, 768 gives 3, and 1 gives 0.0039, shown as 0.004.
    const Case cases[] = {
        {3200, 768, "(12.5, 3)v"},
        {0, 0, "(0, 0)v"},
        {-384, 1, "(-1.5, 0.004)v"},
        {-1, 2, "(-0.004, 0.008)v"},
        {256000 + 1, -64, "(1000.004, -0.25)v"},
        {16, -16, "(0.063, -0.063)v"}, // 0.0625: the half rounds away from zero
        {std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max(),
         "(-8388608, 8388607.996)v"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(P(c.X, c.Z).ToString(), c.Text);
    EXPECT_EQ(P(3, 4).DistanceSquaredTo(P(0, 0)), 25);
    // (2^32 - 1)^2 wraps in 64 bits.
    EXPECT_EQ(P(std::numeric_limits<std::int32_t>::min(), 0)
                  .DistanceSquaredTo(P(std::numeric_limits<std::int32_t>::max(), 0)),
              -8589934591ll);
    // X decides first, so 1 before 2 outweighs 9 against 0; Z only breaks ties.
    EXPECT_EQ(PointQ24_8::CompareLex(P(1, 9), P(2, 0)), -1);
    EXPECT_EQ(PointQ24_8::CompareLex(P(2, 1), P(2, 0)), 1);
    EXPECT_EQ(PointQ24_8::CompareLex(P(2, 0), P(2, 0)), 0);
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Streets
