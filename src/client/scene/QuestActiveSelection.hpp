#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace Kestrelmoor::Client::Scene {

// Which known quest the player tracks, as the setting `ActiveQuestId` keeps it: no choice yet, -1
// for "track nothing", or a quest id. The shell builds it from the settings and stores the
// player's pick back into them.
struct QuestActiveSelection {
    // The choice of "track nothing".
    static constexpr std::int32_t NoQuest = -1;

    std::optional<std::int32_t> Choice;

    // The quest whose tracker is shown: none for the choice -1; the chosen quest when it is known;
    // otherwise the first known quest, or none.
    std::optional<std::uint8_t> Resolve(std::span<const std::uint8_t> knownIds) const;

    friend bool operator==(const QuestActiveSelection&, const QuestActiveSelection&) = default;
};

} // namespace Kestrelmoor::Client::Scene
