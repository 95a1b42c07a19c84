/*
 * Answers orientation, containment, distance and crossing questions about integer points, and
 * supplies the rounding, root and sine that go with them. Cross is the base: the triangle, polygon
 * and segment tests read the signs of its results, so a corner order or argument order changed
 * there flips them all. Coordinates are widened to 64 bits before subtraction, and the in-circle
 * and distance formulas continue in 128 bits. Nothing here keeps state, so calls may come in any
 * order.
 */
#include "worldgen/streets/StreetsGeometry.hpp"

#include <algorithm>
#include <array>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::WorldGen::Streets {

namespace {

using Core::WrappingAdd;
using Core::WrappingMul;
using Core::WrappingSub;

using I128 = __int128;
using U128 = unsigned __int128;

// Two's-complement wrapping 128-bit steps (signed overflow is undefined).
constexpr I128 Mul128(I128 a, I128 b)
{
    return static_cast<I128>(static_cast<U128>(a) * static_cast<U128>(b));
}
constexpr I128 Add128(I128 a, I128 b)
{
    return static_cast<I128>(static_cast<U128>(a) + static_cast<U128>(b));
}
constexpr I128 Sub128(I128 a, I128 b)
{
    return static_cast<I128>(static_cast<U128>(a) - static_cast<U128>(b));
}

// Widening first keeps the difference of two extreme 32-bit coordinates exact.
constexpr std::int64_t Diff(std::int32_t a, std::int32_t b)
{
    return std::int64_t{a} - std::int64_t{b};
}

// |v| in 64 bits, wrapping for the smallest value.
constexpr std::int64_t WrappingAbs(std::int64_t v)
{
    return v < 0 ? WrappingSub(0, v) : v;
}

// The quarter wave: round(65536 * sin(i * pi / 128)) for i = 0 ... 64.
constexpr std::array<std::int32_t, 65> QuarterSine{
    0,     1608,  3216,  4821,  6424,  8022,  9616,  11204, 12785, 14359, 15924, 17479, 19024,
    20557, 22078, 23586, 25080, 26558, 28020, 29466, 30893, 32303, 33692, 35062, 36410, 37736,
    39040, 40320, 41576, 42806, 44011, 45190, 46341, 47464, 48559, 49624, 50660, 51665, 52639,
    53581, 54491, 55368, 56212, 57022, 57798, 58538, 59244, 59914, 60547, 61145, 61705, 62228,
    62714, 63162, 63572, 63944, 64277, 64571, 64827, 65043, 65220, 65358, 65457, 65516, 65536,
};

} // namespace

std::int64_t StreetsGeometry::Cross(const PointQ24_8& o, const PointQ24_8& a, const PointQ24_8& b)
{
    // Exact while each difference stays below 2^31 in magnitude: the products are then below 2^62
    // and their difference below 2^63.
    return WrappingSub(WrappingMul(Diff(a.X, o.X), Diff(b.Z, o.Z)), WrappingMul(Diff(b.X, o.X), Diff(a.Z, o.Z)));
}

bool StreetsGeometry::InCircle(const PointQ24_8& a, const PointQ24_8& b, const PointQ24_8& c, const PointQ24_8& d)
{
    // Taking d as the origin reduces the test to a 3 x 3 determinant of offsets and their squared
    // lengths. Its sign means "inside" only for counter-clockwise a, b, c; a clockwise triangle
    // reverses the answer.
    const I128 adx = Diff(a.X, d.X), adz = Diff(a.Z, d.Z);
    const I128 bdx = Diff(b.X, d.X), bdz = Diff(b.Z, d.Z);
    const I128 cdx = Diff(c.X, d.X), cdz = Diff(c.Z, d.Z);
    const I128 alift = Add128(Mul128(adx, adx), Mul128(adz, adz));
    const I128 blift = Add128(Mul128(bdx, bdx), Mul128(bdz, bdz));
    const I128 clift = Add128(Mul128(cdx, cdx), Mul128(cdz, cdz));
    const I128 bc = Sub128(Mul128(bdx, cdz), Mul128(bdz, cdx));
    const I128 ac = Sub128(Mul128(adx, cdz), Mul128(adz, cdx));
    const I128 ab = Sub128(Mul128(adx, bdz), Mul128(adz, bdx));
    return Add128(Sub128(Mul128(alift, bc), Mul128(blift, ac)), Mul128(clift, ab)) > 0;
}

bool StreetsGeometry::PointInTriangleInclusive(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b,
                                               const PointQ24_8& c)
{
    return Cross(a, b, p) >= 0 && Cross(b, c, p) >= 0 && Cross(c, a, p) >= 0;
}

bool StreetsGeometry::OnSegmentColinear(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b)
{
    return p.X >= std::min(a.X, b.X) && p.X <= std::max(a.X, b.X) && p.Z >= std::min(a.Z, b.Z) &&
           p.Z <= std::max(a.Z, b.Z);
}

bool StreetsGeometry::PointStrictlyInPolygon(const PointQ24_8& p, std::span<const PointQ24_8> poly)
{
    bool inside = false;
    // Starting j at the last vertex includes the closing edge. An empty polygon never enters the
    // loop and counts as outside.
    for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++) {
        const PointQ24_8& from = poly[j];
        const PointQ24_8& to = poly[i];
        const std::int64_t cross = Cross(from, to, p);
        // Boundary points must leave here, since the parity count below could put them on either
        // side.
        if (cross == 0 && OnSegmentColinear(p, from, to))
            return false;
        // Casts a ray from p towards +X and toggles at each edge it crosses. The half-open Z
        // comparison counts a vertex shared by a rising and a further rising edge once, and skips
        // horizontal edges.
        if ((p.Z < from.Z) != (p.Z < to.Z) && (from.Z >= to.Z ? cross < 0 : cross > 0))
            inside = !inside;
    }
    return inside;
}

std::int64_t StreetsGeometry::PointSegmentDistanceSquared(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b)
{
    const std::int64_t dx = Diff(b.X, a.X), dz = Diff(b.Z, a.Z);
    const std::int64_t len2 = WrappingAdd(WrappingMul(dx, dx), WrappingMul(dz, dz));
    const std::int64_t px = Diff(p.X, a.X), pz = Diff(p.Z, a.Z);
    const std::int64_t t = WrappingAdd(WrappingMul(px, dx), WrappingMul(pz, dz));
    // t is the projection of p on ab, scaled by len2, so 0 is a and len2 is b. A segment of zero
    // length also ends here, which keeps len2 from being a zero divisor below.
    if (len2 == 0 || t <= 0)
        return p.DistanceSquaredTo(a);
    if (t >= len2)
        return p.DistanceSquaredTo(b);
    // Squared distance to the line is c * c / len2. For a (0, 0), b (10, 0), p (3, 4): t = 30,
    // len2 = 100, c = -40, giving 1600 / 100 = 16. Offsets of 2^16 already bring c near 2^32,
    // whose square no longer fits a signed 64-bit value.
    const I128 c = Sub128(Mul128(px, dz), Mul128(pz, dx));
    const I128 q = Mul128(c, c) / len2;
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<U128>(q)));
}

bool StreetsGeometry::SegmentIntersection(const PointQ24_8& a, const PointQ24_8& b, const PointQ24_8& c,
                                          const PointQ24_8& d, PointQ24_8& pt, std::int64_t& num, std::int64_t& den)
{
    // The outputs are reset before the inputs are read, so pt must not refer to one of the four
    // end points.
    pt = PointQ24_8{};
    num = 0;
    den = 1;
    const std::int64_t e = Cross(c, d, a), f = Cross(c, d, b);
    const std::int64_t g = Cross(a, b, c), h = Cross(a, b, d);
    if (e == f || g == h)
        return false;
    // a and b must lie strictly on opposite sides of cd, so a segment that merely starts or ends
    // on cd does not cross it.
    if (!((e > 0 && f < 0) || (e < 0 && f > 0)))
        return false;
    if (!((g >= 0 && h <= 0) || (g <= 0 && h >= 0)))
        return false;
    // With e and f of opposite sign, the distances of a and b from line cd are in the ratio |e| to
    // |f|. For e = 30 and f = -10 the crossing lies 30 / 40 of the way from a to b.
    const std::int64_t n = WrappingAbs(e), total = WrappingAdd(n, WrappingAbs(f));
    // Only cross products beyond 2^62, far outside any street plan, can wrap the sum.
    if (n <= 0 || total <= 0)
        return false;
    num = n;
    den = total;
    pt.X = static_cast<std::int32_t>(WrappingAdd(a.X, RoundDiv(WrappingMul(Diff(b.X, a.X), num), den)));
    pt.Z = static_cast<std::int32_t>(WrappingAdd(a.Z, RoundDiv(WrappingMul(Diff(b.Z, a.Z), num), den)));
    return true;
}

std::int64_t StreetsGeometry::RoundDiv(std::int64_t a, std::int64_t b)
{
    if (b <= 0)
        throw Core::ArgumentOutOfRangeError("The divisor must be positive.", "b", b);
    // Division truncates towards zero, so the half is added to the magnitude: 7 / 2 becomes 8 / 2
    // = 4, and -7 / 2 becomes -(8 / 2) = -4.
    if (a >= 0)
        return WrappingAdd(a, b / 2) / b;
    return WrappingSub(0, WrappingSub(b / 2, a) / b);
}

std::int64_t StreetsGeometry::ISqrt(std::int64_t a)
{
    return Core::FloorSqrt(a);
}

std::int32_t StreetsGeometry::SinQ16(std::int32_t angle)
{
    // Masking the unsigned value wraps negative angles too: -64 becomes 192, which reads entry 64
    // and returns -65536.
    const auto b = static_cast<std::int32_t>(static_cast<std::uint32_t>(angle) & 0xFF);
    if (b <= 64)
        return QuarterSine[static_cast<std::size_t>(b)];
    if (b <= 128)
        return QuarterSine[static_cast<std::size_t>(128 - b)];
    if (b <= 192)
        return -QuarterSine[static_cast<std::size_t>(b - 128)];
    return -QuarterSine[static_cast<std::size_t>(256 - b)];
}

} // namespace Kestrelmoor::WorldGen::Streets
