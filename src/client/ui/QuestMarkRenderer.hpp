#pragma once

#include <cstdint>
#include <string_view>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/scene/GameScene.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// A spinning, bobbing badge ("!" or "?") above every actor that carries a quest mark. Keeps
// nothing; draws into the caller's batch. The full map's quest pins use the same styles.
class QuestMarkRenderer {
public:
    // Label and colour of a mark kind; an empty label for kinds that show nothing.
    struct MarkStyle {
        std::string_view Label;
        glm::vec4 Color{0.0f};
    };

    static constexpr float AnchorHeight = 12.5f;
    static constexpr float BobHeight = 0.6f;
    static constexpr float BobRate = 2.4f;
    static constexpr float SpinRate = 1.6f;
    static constexpr float LabelScale = 3.2f;
    static constexpr float OutlineThickness = 2.2f;

    static MarkStyle Style(Scene::QuestMarkKind kind);

    // One badge for each marked actor of the quest state.
    static void Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight, const glm::mat4& viewProjection,
                     const glm::vec3& camera, const Scene::GameScene::ActorMap& actors,
                     const Scene::QuestClientState& quests, double now);
    // Nothing for kind None, actor 0, an actor not in the scene or a point off screen.
    static void DrawMark(HudBatch& hud, int framebufferWidth, int framebufferHeight, const glm::mat4& viewProjection,
                         const glm::vec3& camera, const Scene::GameScene::ActorMap& actors, std::int64_t actorId,
                         Scene::QuestMarkKind kind, double now);
    // Three soft squares (half sides 24, 18 and 13) around the point.
    static void DrawHalo(HudBatch& hud, glm::vec2 centre, const glm::vec4& color);
    static void DrawRotatedSquare(HudBatch& hud, glm::vec2 centre, float halfSide, float angle, const glm::vec4& color);
    static void DrawRotatedSquareOutline(HudBatch& hud, glm::vec2 centre, float halfSide, float angle,
                                         const glm::vec4& color);
};

} // namespace Kestrelmoor::Client
