/*
 * Carries a snapshot of one quest: its title and state flags, a checklist, a waypoint and the
 * actors to mark. The outer Fields visits the members in declaration order, passing each of the
 * two lists with its own cap, while Objective and Mark list their own members. Both nested types
 * have a text form, equality and a hash.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Messages/QuestMarkKind.hpp"
#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The player's active quest (QuestId 0 for none).
class QuestStateMsg final : public Message<QuestStateMsg, MessageId::QuestState> {
public:
    static constexpr std::string_view TypeName = "QuestStateMsg";

    // One line of the checklist.
    struct Objective {
        static constexpr std::string_view TypeName = "Objective";

        std::string Text;
        bool Mandatory = false;
        bool Done = false;

        template <typename Self, typename V>
        static void Fields(Self& self, V& visit)
        {
            visit("Text", self.Text);
            visit("Mandatory", self.Mandatory);
            visit("Done", self.Done);
        }

        std::string ToString() const { return Wire::RecordToString(*this); }
        friend bool operator==(const Objective&, const Objective&) = default;
    };

    // An actor to mark on the map (whole voxels).
    struct Mark {
        static constexpr std::string_view TypeName = "Mark";

        std::int64_t ActorId = 0;
        // Empty braces give the value 0, which is QuestMarkKind::None, so a fresh Mark starts
        // without a marking.
        QuestMarkKind Kind{};
        // Only X and Z are kept, while the waypoint below has a height as well.
        std::int64_t X = 0;
        std::int64_t Z = 0;

        template <typename Self, typename V>
        static void Fields(Self& self, V& visit)
        {
            visit("ActorId", self.ActorId);
            visit("Kind", self.Kind);
            visit("X", self.X);
            visit("Z", self.Z);
        }

        std::string ToString() const { return Wire::RecordToString(*this); }
        friend bool operator==(const Mark&, const Mark&) = default;
    };

    std::uint8_t QuestId = 0;
    std::string Title;
    bool Completed = false;
    bool Flag = false;
    // The default of 255 lies outside the checklist, whose cap of 16 leaves the indices 0 to 15.
    std::uint8_t FocusIndex = 255;
    std::vector<Objective> Objectives;
    std::int64_t WaypointX = 0;
    std::int64_t WaypointY = 0;
    std::int64_t WaypointZ = 0;
    std::vector<Mark> Marks;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("QuestId", self.QuestId);
        visit("Title", self.Title);
        visit("Completed", self.Completed);
        visit("Flag", self.Flag);
        visit("FocusIndex", self.FocusIndex);
        // The objectives sit between the focus index and the waypoint, so the waypoint's position
        // in the message moves with the length of the checklist.
        visit("Objectives", self.Objectives, ClampedList{CountWidth::U8, 16});
        visit("WaypointX", self.WaypointX);
        visit("WaypointY", self.WaypointY);
        visit("WaypointZ", self.WaypointZ);
        // Capped at 8, half as many as the objectives, and counted separately from them.
        visit("Marks", self.Marks, ClampedList{CountWidth::U8, 8});
    }

    friend bool operator==(const QuestStateMsg&, const QuestStateMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages

// Objective and Mark each need a specialisation of their own, because std::hash is chosen by exact
// type.
template <>
struct std::hash<Kestrelmoor::Protocol::Messages::QuestStateMsg::Objective> {
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::QuestStateMsg::Objective& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};

template <>
struct std::hash<Kestrelmoor::Protocol::Messages::QuestStateMsg::Mark> {
    // Equal marks must hash alike, so the hash may not depend on anything the defaulted equality
    // leaves out.
    std::size_t operator()(const Kestrelmoor::Protocol::Messages::QuestStateMsg::Mark& v) const noexcept
    {
        return Kestrelmoor::Protocol::Wire::RecordHash(v);
    }
};
