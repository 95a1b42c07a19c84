#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec4.hpp>

#include "client/scene/QuestScrollDialog.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// What the quest offer and the hand-in dialog have in common: the darkened screen, the framed
// panel with the giver's portrait, name and facts, the quest's title and the wrapped body text,
// and the buttons. Everything is placed by the dialog's layout, which also serves the pointer's
// hit test, so a drawn button is where a click finds it.
class QuestDialogFrame {
public:
    static constexpr glm::vec4 Dim{0.0f, 0.0f, 0.0f, 0.55f};
    static constexpr glm::vec4 Body{0.10f, 0.09f, 0.07f, 0.96f};
    static constexpr glm::vec4 Frame{0.82f, 0.66f, 0.32f, 1.0f};
    static constexpr glm::vec4 Header{0.16f, 0.13f, 0.09f, 0.95f};
    static constexpr glm::vec4 Portrait{0.05f, 0.05f, 0.07f, 1.0f};
    static constexpr glm::vec4 Title{1.0f, 0.86f, 0.42f, 1.0f};
    static constexpr glm::vec4 GiverName{1.0f, 0.93f, 0.72f, 1.0f};
    static constexpr glm::vec4 GiverFacts{0.74f, 0.70f, 0.60f, 1.0f};
    static constexpr glm::vec4 BodyText{0.9f, 0.88f, 0.82f, 1.0f};
    static constexpr glm::vec4 ObjectivesHead{0.62f, 0.86f, 1.0f, 1.0f};
    static constexpr glm::vec4 Mandatory{0.92f, 0.90f, 0.84f, 1.0f};
    static constexpr glm::vec4 Optional{0.60f, 0.58f, 0.54f, 1.0f};
    static constexpr glm::vec4 Reward{1.0f, 0.88f, 0.42f, 1.0f};
    static constexpr glm::vec4 AcceptFill{0.14f, 0.34f, 0.16f, 0.98f};
    static constexpr glm::vec4 AcceptEdge{0.45f, 0.9f, 0.5f, 1.0f};
    static constexpr glm::vec4 DeclineFill{0.30f, 0.13f, 0.13f, 0.98f};
    static constexpr glm::vec4 DeclineEdge{0.92f, 0.52f, 0.48f, 1.0f};
    static constexpr glm::vec4 NotYetFill{0.28f, 0.22f, 0.10f, 0.98f};
    static constexpr glm::vec4 NotYetEdge{0.82f, 0.70f, 0.40f, 1.0f};
    static constexpr glm::vec4 ButtonLabel{1.0f, 1.0f, 1.0f, 1.0f};

    static constexpr float LinePitch = Scene::QuestScrollDialog::LinePitch;
    static constexpr float TextScale = 2.0f;

    // The texts of the dialog's head and body, as the messages carry them.
    struct Texts {
        std::string_view Title;
        std::string_view Giver;
        std::string_view FactA;
        std::string_view FactB;
        std::string_view Body;
    };

    // Draws everything down to the body text and returns the y after its last line; the body
    // takes at least `minBodyLines` lines, and leaves `reserved` pixels free above the buttons for
    // what the dialog draws below it (a longer body is cut, its last line ending in "...").
    static float DrawHead(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                          const Scene::QuestScrollDialog::Layout& layout, const Texts& texts, int minBodyLines,
                          float reserved);

    // The lines that fit from y down to `bottom`, `pitch` apart: a longer list is cut, its last
    // line shown ending in "..."; each line is cut to `maxUnits` characters.
    struct Line {
        std::string Text;
        glm::vec4 Color{0.0f};
    };
    static std::vector<Line> FitLines(std::vector<Line> lines, float y, float bottom, float pitch,
                                      std::size_t maxUnits);
    // The lowest y that text may reach: the layout's gap of 20 pixels above the buttons.
    static float TextBottom(const Scene::QuestScrollDialog::Layout& layout) { return layout.PrimaryY - 20.0f; }

    // A filled rectangle with 2-pixel edges and the label centred at scale 2.4 in white.
    static void Button(HudBatch& hud, float x, float y, float w, float h, std::string_view label, const glm::vec4& fill,
                       const glm::vec4& edge);

    // The text on one line (without control characters), cut to k characters and "." when it is
    // wider than the room at the scale: k = the whole part of room / (6 scale) less 1, at least one
    // character; a surrogate pair is never split.
    static std::string Shorten(std::string_view text, float room, float scale);

    // "A, B", or whichever of the two is not empty.
    static std::string FactsLine(std::string_view a, std::string_view b);
};

} // namespace Kestrelmoor::Client
