#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/scene/GameScene.hpp"
#include "client/ui/HudBatch.hpp"
#include "protocol/Messages/NpcDetailsMsg.hpp"

namespace Kestrelmoor::Client {

// Speech bubbles over the heads of actors and the one talk card of the character the player talks
// to. The shell feeds it (details messages, other players' chat lines, a tick and a keep-alive
// every frame) and draws it inside the HUD batch; nothing here begins or ends a batch. Times are
// seconds on the application clock, passed in by the caller. Main thread only.
class NpcTalkUi {
public:
    enum class BubbleKind : std::uint8_t { Npc = 0, Card = 1, Player = 2 };

    struct Bubble {
        std::int64_t ActorId = 0;
        std::string Line;
        double Until = 0.0;
        BubbleKind Kind = BubbleKind::Npc;

        std::string ToString() const;
        friend bool operator==(const Bubble&, const Bubble&) = default;
    };

    // One line of the card below its header: a blank row is the empty text at scale 1.
    struct CardRow {
        std::string Text;
        float Scale = 1.0f;
        glm::vec4 Color{0.0f};

        friend bool operator==(const CardRow&, const CardRow&) = default;
    };

    struct BubbleStyle {
        glm::vec4 Fill;
        glm::vec4 Edge;
        glm::vec4 Text;
    };

    static constexpr double BubbleSeconds = 4.0;
    // At most this many NPC remarks float at once; card and player bubbles are not limited.
    static constexpr std::size_t MaxNpcBubbles = 2;
    static constexpr float BubbleAnchorHeight = 11.0f;
    static constexpr std::int32_t BubbleWrapChars = 34;
    static constexpr float BubbleTextScale = 1.7f;
    // Points up to this far beyond the screen edge in normalised coordinates still count as visible.
    static constexpr float ProjectMargin = 1.3f;

    static constexpr float CardMaxWidth = 560.0f;
    static constexpr float CardRightMargin = 24.0f;
    static constexpr float CardRowsTop = 146.0f;

    bool CardOpen() const { return m_card.has_value(); }
    const std::optional<Protocol::Messages::NpcDetailsMsg>& Card() const { return m_card; }
    double CardExpiry() const { return m_cardExpiry; }
    std::span<const Bubble> Bubbles() const { return m_bubbles; }

    // Shows the details on the card until now + hold, and the greeting as the character's bubble.
    void OpenCard(const Protocol::Messages::NpcDetailsMsg& details, double now, double hold);
    void CloseCard() { m_card.reset(); }
    // An empty line keeps the actor's bubble; otherwise the new one replaces it for 4 seconds
    // (an NPC remark is dropped while two other NPC remarks float).
    void ShowBubble(std::int64_t actorId, std::string_view line, double now, BubbleKind kind);
    // Drops the bubbles that have expired, and the card past its expiry.
    void Tick(double now);
    // Pushes the card's expiry to now + hold while it belongs to that actor.
    void KeepAlive(std::int64_t actorId, double now, double hold);

    // Every bubble whose actor is in the scene and projects onto the screen. `viewProjection` is
    // the renderer's camera-relative matrix and `camera` the eye in world voxels.
    void DrawBubbles(HudBatch& hud, int framebufferWidth, int framebufferHeight, const glm::mat4& viewProjection,
                     const glm::vec3& camera, const Scene::GameScene::ActorMap& actors, double now) const;
    // One bubble whose tail points at the screen point; line feeds split its lines.
    static void DrawBubble(HudBatch& hud, glm::vec2 screen, std::string_view text, BubbleKind kind);
    // The card at the right edge (the framebuffer height is not used).
    static void DrawCard(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                         const Protocol::Messages::NpcDetailsMsg& details);

    static BubbleStyle StyleOf(BubbleKind kind);
    static float CardWidth(int framebufferWidth);
    static float CardLeft(int framebufferWidth);
    // The rows below the card's header, in drawing order; each advances the pen by 5.5 scale + 8.
    static std::vector<CardRow> CardRows(const Protocol::Messages::NpcDetailsMsg& details);
    // The rows as they fit a card of that width on a framebuffer of that height: each row cut to
    // the card's width, and the rows that would run below the screen dropped, the last one kept
    // ending in "..." (the closing hint stays).
    static void FitCardRows(std::vector<CardRow>& rows, float cardWidth, int framebufferHeight);
    // A bubble's text wrapped at 34 characters, at most `BubbleMaxLines` lines of at most 34
    // characters (a longer text ends in "...").
    static std::string BubbleText(std::string_view line);
    static constexpr std::size_t BubbleMaxLines = 6;
    // The most of one text a card wraps: more rows than any screen holds.
    static constexpr std::size_t CardTextUnits = 8192;
    static float RowAdvance(float scale) { return 5.5f * scale + 8.0f; }

    // A camera-relative point to framebuffer pixels; none behind the eye or beyond the margin.
    static std::optional<glm::vec2> Project(const glm::vec3& point, const glm::mat4& viewProjection,
                                            int framebufferWidth, int framebufferHeight);
    // Word wrap at maxChars UTF-16 units: a text that fits is returned as it is; else line feeds
    // replace the spaces before words that would pass the maximum (a longer word stays whole, and
    // line feeds already in the text count as ordinary characters).
    static std::string Wrap(std::string_view text, std::int32_t maxChars);

private:
    std::optional<Protocol::Messages::NpcDetailsMsg> m_card;
    double m_cardExpiry = 0.0;
    std::vector<Bubble> m_bubbles;
};

} // namespace Kestrelmoor::Client
