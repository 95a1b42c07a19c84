/*
 * Projects a point above each marked actor to the screen and draws a badge there in layers: halo,
 * two translucent squares, a dark centre, an outline and the label. Draw walks the quest state's
 * marks and hands each to DrawMark, which takes colour and label from Style and leaves the shapes
 * to the helpers. The motion depends on the passed time alone, so the same inputs give the same
 * picture.
 */
#include "client/ui/QuestMarkRenderer.hpp"

#include <array>
#include <cmath>
#include <numbers>

#include "client/text/HudText.hpp"
#include "client/ui/NpcTalkUi.hpp"

namespace Kestrelmoor::Client {

using Scene::QuestMarkKind;

namespace QuestMarkDetail {

glm::vec4 WithAlpha(glm::vec4 color, float alpha)
{
    color.a = alpha;
    return color;
}

// The corners of the square in turning order.
std::array<glm::vec2, 4> CornersOf(glm::vec2 centre, float halfSide, float angle)
{
    // u and v are perpendicular, each halfSide long. At angle 0 with halfSide 16 the corners lie
    // at (16, 16), (16, -16), (-16, -16) and (-16, 16) from the centre. Neighbours in the array
    // share an edge, which both the triangle split and the outline rely on.
    const glm::vec2 u = halfSide * glm::vec2(std::cos(angle), std::sin(angle));
    const glm::vec2 v = halfSide * glm::vec2(-std::sin(angle), std::cos(angle));
    return {centre + u + v, centre + u - v, centre - u - v, centre - u + v};
}

} // namespace QuestMarkDetail

QuestMarkRenderer::MarkStyle QuestMarkRenderer::Style(QuestMarkKind kind)
{
    switch (kind) {
    case QuestMarkKind::Available: return {"!", {1.0f, 0.8f, 0.16f, 1.0f}};
    case QuestMarkKind::Collect: return {"?", {0.3f, 0.82f, 1.0f, 1.0f}};
    case QuestMarkKind::ReturnPending: return {"?", {0.56f, 0.6f, 0.67f, 1.0f}};
    case QuestMarkKind::TurnInReady: return {"?", {1.0f, 0.97f, 0.45f, 1.0f}};
    // The empty label is the signal for "draw nothing" that DrawMark tests, so a new kind stays
    // invisible until it gets a case here.
    default: return {};
    }
}

void QuestMarkRenderer::Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                             const glm::mat4& viewProjection, const glm::vec3& camera,
                             const Scene::GameScene::ActorMap& actors, const Scene::QuestClientState& quests,
                             double now)
{
    for (const auto& [actorId, kind] : quests.MarksByActor)
        DrawMark(hud, framebufferWidth, framebufferHeight, viewProjection, camera, actors, actorId, kind, now);
}

void QuestMarkRenderer::DrawMark(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                                 const glm::mat4& viewProjection, const glm::vec3& camera,
                                 const Scene::GameScene::ActorMap& actors, std::int64_t actorId, QuestMarkKind kind,
                                 double now)
{
    using QuestMarkDetail::WithAlpha;
    if (kind == QuestMarkKind::None || actorId == 0)
        return;
    const auto actor = actors.find(actorId);
    // A mark may name an actor that the scene does not hold; it is skipped for this frame.
    if (actor == actors.end())
        return;
    const MarkStyle style = Style(kind);
    if (style.Label.empty())
        return;
    const glm::vec3 pose = actor->second.SampleAt(now).Position;
    const auto t = static_cast<float>(now);
    // The anchor is relative to the camera, so the matrix must expect camera-relative positions.
    // The sine moves it between 11.9 and 13.1 above the actor's position.
    const glm::vec3 anchor =
        glm::vec3(pose.x, pose.y + AnchorHeight + BobHeight * std::sin(BobRate * t), pose.z) - camera;
    const std::optional<glm::vec2> screen =
        NpcTalkUi::Project(anchor, viewProjection, framebufferWidth, framebufferHeight);
    if (!screen)
        return;
    const float angle = SpinRate * t;
    DrawHalo(hud, *screen, style.Color);
    DrawRotatedSquare(hud, *screen, 16.0f, angle, WithAlpha(style.Color, 0.3f));
    // A square looks the same after each quarter turn, so an eighth of a turn puts this one's
    // corners midway between those of the first, giving an eight-pointed star.
    DrawRotatedSquare(hud, *screen, 16.0f, angle + std::numbers::pi_v<float> / 4.0f, WithAlpha(style.Color, 0.22f));
    // The smaller dark square gives the white label contrast and must come after the coloured
    // ones.
    DrawRotatedSquare(hud, *screen, 11.0f, angle, {0.03f, 0.04f, 0.08f, 0.85f});
    DrawRotatedSquareOutline(hud, *screen, 16.0f, angle, style.Color);
    const float labelWidth = HudText::Width(style.Label, LabelScale);
    // The horizontal centring follows the measured width, but 11.2 is a fixed offset that does not
    // follow LabelScale.
    hud.Text(screen->x - labelWidth / 2.0f, screen->y - 11.2f, style.Label, LabelScale, {1.0f, 1.0f, 1.0f, 1.0f});
}

void QuestMarkRenderer::DrawHalo(HudBatch& hud, glm::vec2 centre, const glm::vec4& color)
{
    using QuestMarkDetail::WithAlpha;
    // The layers overlap, so the glow is strongest in the middle: with ordinary alpha blending the
    // three add up to 1 - 0.9 * 0.84 * 0.78, about 0.41.
    constexpr std::array<std::array<float, 2>, 3> layers{{{24.0f, 0.1f}, {18.0f, 0.16f}, {13.0f, 0.22f}}};
    for (const auto& [half, alpha] : layers)
        hud.Quad(centre.x - half, centre.y - half, 2.0f * half, 2.0f * half, WithAlpha(color, alpha));
}

void QuestMarkRenderer::DrawRotatedSquare(HudBatch& hud, glm::vec2 centre, float halfSide, float angle,
                                          const glm::vec4& color)
{
    const auto c = QuestMarkDetail::CornersOf(centre, halfSide, angle);
    // Both triangles share the diagonal from corner 0 to corner 2 and together fill the square
    // once.
    hud.Triangle(c[0], c[1], c[2], color);
    hud.Triangle(c[0], c[2], c[3], color);
}

void QuestMarkRenderer::DrawRotatedSquareOutline(HudBatch& hud, glm::vec2 centre, float halfSide, float angle,
                                                 const glm::vec4& color)
{
    const auto c = QuestMarkDetail::CornersOf(centre, halfSide, angle);
    for (std::size_t i = 0; i < c.size(); ++i) {
        const glm::vec2 a = c[i];
        // The modulo closes the outline: the last edge runs from corner 3 back to corner 0.
        const glm::vec2 b = c[(i + 1) % c.size()];
        hud.Line(a.x, a.y, b.x, b.y, OutlineThickness, color);
    }
}

} // namespace Kestrelmoor::Client
