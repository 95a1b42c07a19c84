#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/vec4.hpp>

#include "client/scene/QuestLogPanel.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// The quest log over a darkened screen: one row per known quest and the row that hides the
// tracker, the selected row highlighted. It keeps the rectangles of the rows it drew last, so the
// shell's pointer hit test always meets what is on screen.
class QuestLogRenderer {
public:
    struct RowRect {
        std::int32_t Index = 0;
        float X = 0.0f;
        float Y = 0.0f;
        float W = 0.0f;
        float H = 0.0f;

        std::string ToString() const;
        friend bool operator==(const RowRect&, const RowRect&) = default;
    };

    static constexpr glm::vec4 Dim{0.0f, 0.0f, 0.0f, 0.55f};
    static constexpr glm::vec4 Body{0.04f, 0.06f, 0.10f, 0.94f};
    static constexpr glm::vec4 Frame{0.82f, 0.66f, 0.32f, 1.0f};
    static constexpr glm::vec4 Accent{1.0f, 0.82f, 0.4f, 1.0f};
    static constexpr glm::vec4 Title{1.0f, 0.86f, 0.42f, 1.0f};
    static constexpr glm::vec4 Selected{0.92f, 0.95f, 1.0f, 1.0f};
    static constexpr glm::vec4 Soft{0.66f, 0.72f, 0.84f, 1.0f};
    static constexpr glm::vec4 Progress{0.6f, 0.9f, 1.0f, 1.0f};
    static constexpr glm::vec4 Done{0.5f, 1.0f, 0.65f, 1.0f};
    static constexpr glm::vec4 Highlight{1.0f, 0.82f, 0.4f, 0.16f};

    static constexpr float RowPitch = 62.0f;
    static constexpr float RowHeight = 56.0f;

    // Forgets the last rows; when the log is open, draws it and records one rectangle per row.
    void Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight, const Scene::QuestLogPanel& panel);

    std::span<const RowRect> RowRects() const { return m_rowRects; }

    // The 3-pixel frame inside the rectangle (top, bottom, left, right); the quest dialogs share it.
    static void DrawFrame(HudBatch& hud, float x, float y, float w, float h, const glm::vec4& color);

private:
    std::vector<RowRect> m_rowRects;
};

} // namespace Kestrelmoor::Client
