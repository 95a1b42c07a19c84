#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// The quest tracker on the left edge of the HUD (the active quest's title, progress and checklist,
// an invitation while a quest waits to be accepted, or a completion notice that fades out) and the
// inventory panel under it. A read-only view of the quest state; draws into the caller's batch.
class QuestHudRenderer {
public:
    // When the completion of the active quest was first seen, for the fade of its notice.
    struct TrackerFade {
        static constexpr double FadeSeconds = 1.5;

        bool Started = false;
        double Start = 0.0;

        // 1 while the quest is not complete; from its first completed call, 1 falling to 0 over
        // 1.5 seconds.
        float Update(bool completed, double now);
        // The completion notice has faded out.
        bool Finished(double now) const { return Started && now - Start >= FadeSeconds; }
    };

    // One line of the tracker below its title; an empty text only advances.
    struct Entry {
        std::string Text;
        glm::vec4 Color{0.0f};

        friend bool operator==(const Entry&, const Entry&) = default;
    };

    static constexpr glm::vec4 Panel{0.05f, 0.07f, 0.12f, 0.82f};
    static constexpr glm::vec4 Amber{1.0f, 0.86f, 0.4f, 1.0f};
    static constexpr glm::vec4 Green{0.5f, 1.0f, 0.65f, 1.0f};
    static constexpr glm::vec4 Bright{0.92f, 0.95f, 1.0f, 1.0f};
    static constexpr glm::vec4 Soft{0.72f, 0.78f, 0.9f, 1.0f};
    static constexpr glm::vec4 Dim{0.52f, 0.56f, 0.66f, 1.0f};
    static constexpr glm::vec4 Sky{0.6f, 0.9f, 1.0f, 1.0f};

    static constexpr float PanelWidth = 384.0f;
    static constexpr float EntryPitch = 17.0f;
    static constexpr float TextScale = 2.0f;
    static constexpr float Left = 16.0f;
    static constexpr float TopFraction = 0.28f;
    static constexpr std::int32_t NoticeWrapChars = 29;
    static constexpr std::int32_t ObjectiveWrapChars = 26;

    // The tracker (when the shell allows it and there is something to track) and the inventory
    // (when it holds anything), from 0.28 of the height down.
    void Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight, const Scene::QuestClientState& quests,
              double now, bool trackerAllowed);
    // The tracker panel with its text origin at (x, y); returns the panel's bottom. Its entries
    // are cut to the panel's width, and those that would take the panel below `maxBottom` are
    // left out, the last one shown ending in "...".
    static float DrawTracker(HudBatch& hud, float x, float y, const Scene::QuestClientState& quests, float alpha,
                             float maxBottom = std::numeric_limits<float>::infinity());
    static float DrawInventory(HudBatch& hud, float x, float y, const Scene::QuestClientState& quests);

    // The tracker's lines below its title, and the title.
    // With `maxEntries`, the list stops once it holds more than that (the objectives' texts are
    // cut before they are wrapped), so a long checklist costs only what can be shown.
    static std::vector<Entry> TrackerEntries(const Scene::QuestClientState& quests,
                                             std::size_t maxEntries = std::numeric_limits<std::size_t>::max());
    static std::string TrackerTitle(const Scene::QuestClientState& quests);

    const TrackerFade& Fade() const { return m_fade; }

private:
    TrackerFade m_fade;
};

} // namespace Kestrelmoor::Client
