#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "protocol/Messages/NpcMotionMsg.hpp"
#include "simulation/FixedPos.hpp"
#include "simulation/MoveTimeline.hpp"

namespace Kestrelmoor::Client::World {

// Where the non-player characters are: the server sends each one's start position, start tick
// and path keyframes once, and the client answers where the character stands at any tick of the
// transit clock. The latest plan of an id replaces the earlier one; a plan lives until the shell
// removes it (when its actor despawns). Main thread.
class NpcMotionPredictor {
public:
    // The latest plan of one character.
    struct Entry {
        // The path of a walking character; none for a standing one.
        std::optional<Simulation::MoveTimeline> Timeline;
        // Where a standing character stands.
        Simulation::FixedPos Position;
        // The animation code to show, handed to the caller unchanged.
        std::uint8_t Anim = 0;
        std::int32_t LaneOffsetUnits = 0;
        bool LaneApplies = false;
        // The caller takes the character's height from the ground.
        bool FollowsGround = false;
        // The message's tick widened around the tick the client had when it arrived.
        std::int64_t IssueTick = 0;
    };

    struct Pose {
        Simulation::FixedPos Position;
        std::uint8_t Anim = 0;
        bool Moving = false;
        bool FollowsGround = false;
    };

    // The 64-bit tick nearest `current` whose low 32 bits are `low` (saturated at the ends of the
    // 64-bit range).
    static std::int64_t WidenTick(std::int32_t low, std::int64_t current);

    // Stores every entry of the message. An entry whose path leaves the 64-bit range of positions
    // or ticks is skipped, keeping the character's earlier plan.
    void Apply(const Protocol::Messages::NpcMotionMsg& message, std::int64_t currentTick);

    // False (and a cleared pose) for an unknown id.
    bool TryGetPose(std::int64_t npcId, std::int64_t tick, Pose& pose) const;

    // The current position followed by every keyframe strictly later than the tick; false (and an
    // empty list) for an unknown or standing character, or one past its path's end. True when the
    // list holds more than one point.
    bool TryGetJourney(std::int64_t npcId, std::int64_t tick, std::vector<Simulation::FixedPos>& points,
                       bool& followsGround) const;

    const Entry* Find(std::int64_t npcId) const;
    // Drops a character's plan; false when there was none.
    bool Remove(std::int64_t npcId);
    std::size_t Count() const { return m_entries.size(); }

private:
    static std::optional<Entry> BuildEntry(const Protocol::Messages::NpcMotionEntry& wire, std::int64_t currentTick,
                                           std::int64_t issueTick);
    static Simulation::FixedPos PositionOf(const Entry& entry, std::int64_t tick);

    std::unordered_map<std::int64_t, Entry> m_entries;
};

} // namespace Kestrelmoor::Client::World
