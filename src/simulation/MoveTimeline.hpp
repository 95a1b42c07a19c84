#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "simulation/FixedPos.hpp"

namespace Kestrelmoor::Simulation {

// The keyframed path of one non-player character: it stands at Start at StartTick, then moves
// in straight lines through each keyframe, reaching keyframe k at PointTicks[k].
class MoveTimeline {
public:
    // Fails with an argument error when the two arrays differ in length, when the ticks decrease,
    // or when two consecutive points (or ticks) lie further apart than 64 bits can say.
    MoveTimeline(std::vector<FixedPos> points, std::vector<std::int64_t> pointTicks, std::int64_t startTick,
                 bool followsGround, FixedPos start);

    std::span<const FixedPos> Points() const { return m_points; }
    std::span<const std::int64_t> PointTicks() const { return m_pointTicks; }
    std::int64_t StartTick() const { return m_startTick; }
    // Carried for the caller: the character's height comes from the ground, not from the path.
    bool FollowsGround() const { return m_followsGround; }
    const FixedPos& Start() const { return m_start; }

    // The last keyframe (Start without keyframes) and its tick.
    const FixedPos& End() const;
    std::int64_t EndTick() const;

    // The position at a tick; a non-zero lane offset (fixed units, positive to the left of the
    // direction of travel) shifts it sideways, fading in over the first and out over the last
    // 1024 units of the whole path.
    FixedPos PositionAt(std::int64_t tick, std::int32_t laneOffset) const;

private:
    std::vector<FixedPos> m_points;
    std::vector<std::int64_t> m_pointTicks;
    std::int64_t m_startTick;
    bool m_followsGround;
    FixedPos m_start;
};

} // namespace Kestrelmoor::Simulation
