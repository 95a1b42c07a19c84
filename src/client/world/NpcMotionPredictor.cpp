/*
 * Keeps the latest accepted motion of each NPC and evaluates it at whatever tick the caller asks
 * for. Apply widens the 32-bit wire ticks, has BuildEntry turn each wire entry into a standing
 * position or a timeline, and stores the result by NPC id. TryGetPose and TryGetJourney look
 * entries up through Find and compute positions on demand, so queries change nothing stored. These
 * methods take no lock.
 */
#include "client/world/NpcMotionPredictor.hpp"

#include <limits>
#include <utility>

#include "core/Errors.hpp"
#include "simulation/NpcKernel.hpp"

namespace Kestrelmoor::Client::World {

using Simulation::FixedPos;

std::int64_t NpcMotionPredictor::WidenTick(std::int32_t low, std::int64_t current)
{
    // The difference of the low words, read as a signed 32-bit step from the current tick.
    const auto delta = static_cast<std::int32_t>(static_cast<std::uint32_t>(low) - static_cast<std::uint32_t>(current));
    // With current = 4294967300 and low = -2 the delta is -6, giving 4294967294, whose low word is
    // again -2. A sum beyond 64 bits saturates at the limit in the direction of the step.
    std::int64_t widened = 0;
    if (__builtin_add_overflow(current, std::int64_t{delta}, &widened))
        return delta < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    return widened;
}

std::optional<NpcMotionPredictor::Entry> NpcMotionPredictor::BuildEntry(const Protocol::Messages::NpcMotionEntry& wire,
                                                                        std::int64_t currentTick,
                                                                        std::int64_t issueTick)
{
    Entry entry;
    entry.Anim = wire.Anim;
    entry.IssueTick = issueTick;
    const FixedPos start{wire.X, wire.Y, wire.Z};
    // A standing NPC gets no Timeline, and the queries use its absence to tell standing from
    // moving.
    if (!wire.IsMoving()) {
        entry.Position = start;
        return entry;
    }
    const std::int64_t startTick = WidenTick(wire.StartTick, currentTick);
    std::vector<FixedPos> points;
    std::vector<std::int64_t> ticks;
    points.reserve(wire.Points.size());
    ticks.reserve(wire.Points.size());
    FixedPos at = start;
    std::int64_t tick = startTick;
    // Steps are relative to the previous point and tick. From X 100 at tick 50, steps of +10 in 5
    // ticks and -4 in 3 ticks give 110 at 55 and 106 at 58. The start is not among the points; the
    // timeline receives it separately.
    for (const auto& step : wire.Points) {
        // The running sums come from the server unchecked; a path beyond 64 bits is refused.
        if (__builtin_add_overflow(at.X, std::int64_t{step.DX}, &at.X) ||
            __builtin_add_overflow(at.Y, std::int64_t{step.DY}, &at.Y) ||
            __builtin_add_overflow(at.Z, std::int64_t{step.DZ}, &at.Z) ||
            __builtin_add_overflow(tick, std::int64_t{step.DTicks}, &tick))
            return std::nullopt;
        points.push_back(at);
        ticks.push_back(tick);
    }
    const bool followsGround = (wire.Flags & 1) != 0;
    try {
        entry.Timeline.emplace(std::move(points), std::move(ticks), startTick, followsGround, start);
    } catch (const Core::ArgumentError&) {
        // A path that the timeline rejects is refused like an overflowing one, so bad server data
        // drops one entry instead of throwing out of Apply.
        return std::nullopt;
    }
    entry.FollowsGround = followsGround;
    entry.LaneApplies = (wire.Flags & 2) != 0;
    entry.LaneOffsetUnits = Simulation::NpcKernel::LaneOffsetUnits(wire.NpcId);
    return entry;
}

void NpcMotionPredictor::Apply(const Protocol::Messages::NpcMotionMsg& message, std::int64_t currentTick)
{
    const std::int64_t issueTick = WidenTick(message.Tick, currentTick);
    for (const auto& wire : message.Npcs) {
        auto entry = BuildEntry(wire, currentTick, issueTick);
        // A refused entry leaves the NPC's earlier motion in place, and the rest of the message
        // still applies. If an id occurs twice, the last accepted entry wins.
        if (entry)
            m_entries.insert_or_assign(wire.NpcId, std::move(*entry));
    }
}

// The entry must have a Timeline; both callers check that first.
FixedPos NpcMotionPredictor::PositionOf(const Entry& entry, std::int64_t tick)
{
    return entry.Timeline->PositionAt(tick, entry.LaneApplies ? entry.LaneOffsetUnits : 0);
}

bool NpcMotionPredictor::TryGetPose(std::int64_t npcId, std::int64_t tick, Pose& pose) const
{
    // Resetting first means an unknown NPC yields a default pose, and a standing one keeps the
    // default Moving and FollowsGround.
    pose = Pose{};
    const Entry* entry = Find(npcId);
    if (entry == nullptr)
        return false;
    pose.Anim = entry->Anim;
    if (entry->Timeline) {
        pose.Position = PositionOf(*entry, tick);
        pose.Moving = tick < entry->Timeline->EndTick();
        pose.FollowsGround = entry->FollowsGround;
    } else {
        pose.Position = entry->Position;
    }
    return true;
}

bool NpcMotionPredictor::TryGetJourney(std::int64_t npcId, std::int64_t tick, std::vector<FixedPos>& points,
                                       bool& followsGround) const
{
    points.clear();
    followsGround = false;
    const Entry* entry = Find(npcId);
    if (entry == nullptr || !entry->Timeline || tick >= entry->Timeline->EndTick())
        return false;
    followsGround = entry->FollowsGround;
    points.push_back(PositionOf(*entry, tick));
    const auto keyframes = entry->Timeline->Points();
    const auto keyTicks = entry->Timeline->PointTicks();
    for (std::size_t k = 0; k < keyframes.size(); ++k) {
        // The comparison is strict because the position at tick is already the first point. With
        // keyframes at ticks 55 and 58, tick 55 adds only the one at 58.
        if (keyTicks[k] > tick)
            points.push_back(keyframes[k]);
    }
    return points.size() > 1;
}

// The pointer refers into m_entries, so it must not be kept across a Remove of that id.
const NpcMotionPredictor::Entry* NpcMotionPredictor::Find(std::int64_t npcId) const
{
    const auto it = m_entries.find(npcId);
    return it == m_entries.end() ? nullptr : &it->second;
}

bool NpcMotionPredictor::Remove(std::int64_t npcId)
{
    return m_entries.erase(npcId) > 0;
}

} // namespace Kestrelmoor::Client::World
