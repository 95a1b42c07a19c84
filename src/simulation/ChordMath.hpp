#pragma once

#include <cstdint>

#include "simulation/ChordPose.hpp"
#include "simulation/FixedPos.hpp"
#include "simulation/IArcPath.hpp"

namespace Kestrelmoor::Simulation {

// A vehicle body's pose from two axle points on a path.
class ChordMath {
public:
    // Axles halfChord ahead of and behind the arc; the body sits midway between them.
    static ChordPose Pose(const IArcPath& path, std::int64_t arc, std::int64_t halfChord);
    // The same two axles; the body hangs halfWheelbase ahead of the rear axle along the chord.
    static ChordPose BicyclePose(const IArcPath& path, std::int64_t arc, std::int64_t halfWheelbase);
    // Yaw and pitch of the chord from rear to front, in milliradians rounded half to even.
    static ChordPose FromAxlePoints(const FixedPos& front, const FixedPos& rear, const FixedPos& position);
    // The exact floor of sqrt(a^2 + b^2 + c^2), the squares summed in 128 bits; a length beyond
    // the signed 64-bit range (only for components near 2^63) saturates.
    static std::int64_t IntLength(std::int64_t a, std::int64_t b, std::int64_t c);
};

} // namespace Kestrelmoor::Simulation
