#pragma once

#include <string_view>

#include <glm/vec4.hpp>

#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// The dialog of the pending quest offer: the giver, the quest's title and description, its
// objectives, the reward and the accept and decline buttons where the offer's layout puts them.
class QuestOfferRenderer {
public:
    static constexpr std::string_view AcceptLabel = "ACCEPT [ENTER]";
    static constexpr std::string_view DeclineLabel = "DECLINE [ESC]";

    // Nothing without a pending offer.
    static void Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight, const Scene::QuestClientState& quests);
    static void Button(HudBatch& hud, float x, float y, float w, float h, std::string_view label, const glm::vec4& fill,
                       const glm::vec4& edge);
};

// The dialog of the pending hand-in: the giver, the quest's title, the hand-in text, the reward and
// the hand-in and not-yet buttons.
class QuestTurnInRenderer {
public:
    static constexpr std::string_view HandInLabel = "HAND IN [ENTER]";
    static constexpr std::string_view NotYetLabel = "NOT YET [ESC]";

    // Nothing without a pending turn-in.
    static void Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight, const Scene::QuestClientState& quests);
    static void Button(HudBatch& hud, float x, float y, float w, float h, std::string_view label, const glm::vec4& fill,
                       const glm::vec4& edge);
};

} // namespace Kestrelmoor::Client
