#pragma once

#include <cstdint>

#include "core/Worlds/VoxelCoord.hpp"
#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Simulation {

// The units and exact integer arithmetic shared with the server. Positions are fixed units
// (1/256 voxel), times are ticks (240 per second), headings milliradians (6283 a full turn).
class SimMath {
public:
    static constexpr std::int64_t UnitsPerVoxel = 256;
    static constexpr std::int64_t TicksPerSecond = 240;
    static constexpr std::int32_t FullTurnMr = 6283;

    // Floor of the square root by Newton's iteration; 0 for any value <= 0. The root of every
    // signed 128-bit value fits in 64 unsigned bits (the largest is 13043817825332782212).
    static std::uint64_t ISqrt(__int128 value);
    static std::uint64_t ISqrtUnsigned(unsigned __int128 value);

    // v^2 exactly: at most 2^126, so sums of three such squares still fit 128 unsigned bits.
    static unsigned __int128 Square(std::int64_t v);

    // a * b / c truncated toward zero, the product held in 128 bits. A quotient beyond the 64-bit
    // range saturates; c must not be 0.
    static std::int64_t MulDiv(std::int64_t a, std::int64_t b, std::int64_t c);

    // A 128-bit value brought into the signed 64-bit range by saturation.
    static std::int64_t Saturate(__int128 value);

    // An angle in radians as milliradians rounded half to even, converted with saturation: values
    // of 2^31 and above (and NaN) become the all-ones pattern, values below -2^31 the smallest.
    static std::uint32_t MilliradianBits(double radians);

    // The heading of (dx, dz), measured from +X towards +Z, brought into [0, 2 pi) and stored as
    // unsigned 16-bit milliradians (0 ... 6283).
    static std::uint16_t YawMr(double dx, double dz);

    // Path waypoints lie within this many voxels of the origin on every axis, far beyond any world,
    // so that fixed positions, lengths, arcs and travel times of a path cannot overflow.
    static constexpr std::int64_t MaxPathVoxel = std::int64_t{1} << 32;
    static bool InPathRange(const Core::Worlds::VoxelCoord& v);
    // A voxel's corner in fixed units.
    static FixedPos ToFixed(const Core::Worlds::VoxelCoord& v);
};

} // namespace Kestrelmoor::Simulation
