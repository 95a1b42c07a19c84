#pragma once

#include <cstdint>
#include <span>

#include "worldgen/streets/PointQ24_8.hpp"

namespace Kestrelmoor::WorldGen::Streets {

// Exact integer geometry of the street plans. Differences and products are signed 64-bit and
// wrap on overflow, the three predicates whose products outgrow 64 bits work in signed 128-bit
// (wrapping too), and quotients round half away from zero, so every machine gets the same answer.
class StreetsGeometry {
public:
    // (a - o) x (b - o): positive when o -> a -> b turns counter-clockwise in the (X, Z) plane.
    static std::int64_t Cross(const PointQ24_8& o, const PointQ24_8& a, const PointQ24_8& b);

    // d lies strictly inside the circle through a, b, c (counter-clockwise).
    static bool InCircle(const PointQ24_8& a, const PointQ24_8& b, const PointQ24_8& c, const PointQ24_8& d);

    // p lies in the counter-clockwise triangle a, b, c or on its edges.
    static bool PointInTriangleInclusive(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b,
                                         const PointQ24_8& c);

    // p lies in the closed bounding box of a and b (for a p known to be on the line ab).
    static bool OnSegmentColinear(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b);

    // p lies inside the polygon and not on its boundary.
    static bool PointStrictlyInPolygon(const PointQ24_8& p, std::span<const PointQ24_8> poly);

    // The squared distance from p to the segment ab, rounded down.
    static std::int64_t PointSegmentDistanceSquared(const PointQ24_8& p, const PointQ24_8& a, const PointQ24_8& b);

    // Whether segment ab properly crosses segment cd (c or d may touch line ab); then pt is the
    // crossing and num / den its parameter along a -> b. Outputs start as (0, 0), 0 and 1.
    static bool SegmentIntersection(const PointQ24_8& a, const PointQ24_8& b, const PointQ24_8& c, const PointQ24_8& d,
                                    PointQ24_8& pt, std::int64_t& num, std::int64_t& den);

    // a / b rounded to nearest with halves away from zero; b must be positive.
    static std::int64_t RoundDiv(std::int64_t a, std::int64_t b);

    // floor(sqrt(a)); 0 for a <= 0.
    static std::int64_t ISqrt(std::int64_t a);

    // The sine in Q16 (65536 = 1.0) of an angle in 1/256 turns; only the low 8 bits count. The
    // cosine is SinQ16(angle + 64).
    static std::int32_t SinQ16(std::int32_t angle);
};

} // namespace Kestrelmoor::WorldGen::Streets
