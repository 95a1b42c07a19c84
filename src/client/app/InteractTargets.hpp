#pragma once

#include <cstdint>
#include <optional>

namespace Kestrelmoor::Client {

// The people the interact key reaches: the nearest actor to talk to and the talk request to it,
// the open talk card (closed by the key), and the quest actor in reach with its interaction.
// WorldBoot implements it over its talk and quest parts; tests script it. Main thread.
class InteractTargets {
public:
    virtual ~InteractTargets() = default;

    virtual std::optional<std::int64_t> NearestActor(double now) const = 0;
    virtual void SendTalkRequest(std::int64_t actorId) = 0;
    // Closes the talk card; false when none was open.
    virtual bool CloseTalk() = 0;
    // The quest actor in reach, 0 for none.
    virtual std::int64_t QuestInteractTarget(double now) const = 0;
    virtual void SendQuestInteract(std::int64_t actorId) = 0;
};

} // namespace Kestrelmoor::Client
