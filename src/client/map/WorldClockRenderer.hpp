#pragma once

#include <cstdint>

#include <glm/vec2.hpp>

#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// A small analogue clock with the "HH:MM" text under it, left of the minimap panel and vertically
// centred on it.
class WorldClockRenderer {
public:
    static constexpr int DiscSegments = 32;
    static constexpr float PanelGap = 14.0f;

    // The dial's centre and radius beside a panel at (panelX, panelY) of the given size.
    static glm::vec2 DialCentre(float panelX, float panelY, float panelSize);
    static float DialRadius(float panelSize) { return 0.42f * panelSize * 0.5f; }

    // Draws into the caller's batch; the framebuffer size is not needed beyond the panel's place.
    static void Render(HudBatch& hud, int framebufferWidth, int framebufferHeight, float panelX, float panelY,
                       float panelSize, std::int64_t ticks);
};

} // namespace Kestrelmoor::Client
