/*
 * Turns the stored choice into the quest to show, checked against the known ids afresh on each
 * call.
 */
#include "client/scene/QuestActiveSelection.hpp"

#include <algorithm>

namespace Kestrelmoor::Client::Scene {

std::optional<std::uint8_t> QuestActiveSelection::Resolve(std::span<const std::uint8_t> knownIds) const
{
    if (Choice == NoQuest)
        return std::nullopt;
    // The range test precedes the narrowing cast, which would turn 257 into quest 1.
    if (Choice && *Choice >= 0 && *Choice <= 255) {
        const auto chosen = static_cast<std::uint8_t>(*Choice);
        if (std::find(knownIds.begin(), knownIds.end(), chosen) != knownIds.end())
            return chosen;
    }
    if (!knownIds.empty())
        return knownIds.front();
    return std::nullopt;
}

} // namespace Kestrelmoor::Client::Scene
