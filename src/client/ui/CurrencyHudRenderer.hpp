#pragma once

#include <cstdint>
#include <string>

#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/HudRect.hpp"

namespace Kestrelmoor::Client {

// The player's money balance in a small panel at the bottom-left corner of the HUD, shown once
// the server has told the client the balance.
class CurrencyHudRenderer {
public:
    static constexpr float TextScale = 1.8f;
    static constexpr float PanelHeight = 26.6f;
    static constexpr glm::vec4 PanelColor{0.05f, 0.07f, 0.12f, 0.82f};
    static constexpr glm::vec4 TextColor{1.0f, 0.93f, 0.6f, 1.0f};

    // "BALANCE $1,234.56"; "BALANCE -$2.50" for a debt (the quest state's money text).
    static std::string Label(std::int64_t cents);

    // 16 pixels in from the left and above the bottom edge, as wide as the label plus 12 pixels a
    // side (the framebuffer width is not used).
    static HudRect PanelRect(int framebufferWidth, int framebufferHeight, std::int64_t cents);

    // Nothing until the state has received a balance; else the panel and the label.
    static void Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight, const Scene::QuestClientState& quests);
};

} // namespace Kestrelmoor::Client
