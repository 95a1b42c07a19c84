/*
 * Draws the two quest dialogs, offer and hand-in, from the pending messages in the quest state.
 * Both take the same path: compute a layout from framebuffer size and message, let
 * QuestDialogFrame draw the head, continue below the height it returns, and put two buttons where
 * the layout says. The offer also wraps its objectives and fits them into the space left above the
 * reward. Nothing is kept between calls.
 */
#include "client/ui/QuestOfferRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "client/scene/QuestOfferDialog.hpp"
#include "client/scene/QuestTurnInDialog.hpp"
#include "client/text/HudText.hpp"
#include "client/ui/QuestDialogFrame.hpp"

namespace Kestrelmoor::Client {

using QuestFrame = QuestDialogFrame;
using Scene::QuestClientState;
using Scene::QuestScrollDialog;

void QuestOfferRenderer::Button(HudBatch& hud, float x, float y, float w, float h, std::string_view label,
                                const glm::vec4& fill, const glm::vec4& edge)
{
    QuestFrame::Button(hud, x, y, w, h, label, fill, edge);
}

void QuestTurnInRenderer::Button(HudBatch& hud, float x, float y, float w, float h, std::string_view label,
                                 const glm::vec4& fill, const glm::vec4& edge)
{
    QuestFrame::Button(hud, x, y, w, h, label, fill, edge);
}

void QuestOfferRenderer::Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                              const QuestClientState& quests)
{
    if (!quests.PendingOffer)
        return;
    const Protocol::Messages::QuestOfferMsg& offer = *quests.PendingOffer;
    // The layout is computed anew on each call from the current size and message, so a resized
    // window needs no further handling.
    const QuestScrollDialog::Layout layout =
        Scene::QuestOfferDialog::Compute(framebufferWidth, framebufferHeight, offer);
    // Below the description: the heading (35 pixels), at least one objective line and the reward
    // (35 pixels).
    const float u = QuestFrame::DrawHead(hud, framebufferWidth, framebufferHeight, layout,
                                         {offer.Title, offer.Giver, offer.SubtitleA, offer.SubtitleB, offer.Body}, 0,
                                         35.0f + QuestFrame::LinePitch + 35.0f);
    const float px = layout.TextX;
    hud.Text(px, u + 16.0f, "QUEST OBJECTIVES", QuestFrame::TextScale, QuestFrame::ObjectivesHead);
    // Skips the same 35 pixels for the heading that were reserved in the DrawHead call; the two
    // must change together.
    float v = u + 35.0f;
    std::vector<QuestFrame::Line> lines;
    // An offer without objectives still gets one line, a dash in the optional colour, so the
    // heading never stands alone.
    if (offer.Objectives.empty())
        lines.push_back({"-", QuestFrame::Optional});
    // Lines past the first that cannot be shown are not wrapped.
    const float bottom = QuestFrame::TextBottom(layout) - 35.0f;
    // Whole lines that fit between v and bottom: with a pitch of 20, 70 pixels give 3. The clamp
    // turns a negative space into 0 and bounds the value before it is converted to an unsigned
    // size below.
    const float room = std::clamp(std::floor((bottom - v) / QuestFrame::LinePitch), 0.0f, 100000.0f);
    for (const Protocol::Messages::QuestOfferMsg::Objective& objective : offer.Objectives) {
        // Stops only when there is more than fits, so FitLines still receives the surplus and can
        // tell that lines were left out.
        if (static_cast<float>(lines.size()) > room)
            break;
        const std::string text = Scene::QuestOfferDialog::ObjectiveText(objective);
        // Bounds the wrapping work by the visible space instead of the length of the message: room
        // 3 and 40 characters per line keep at most 5 * 41 = 205 units of the text.
        const std::size_t units =
            (static_cast<std::size_t>(room) + 2) * (static_cast<std::size_t>(layout.WrapChars) + 1);
        const std::vector<std::string> wrapped = QuestScrollDialog::Wrap(HudText::Head(text, units), layout.WrapChars);
        const glm::vec4& color = objective.Mandatory ? QuestFrame::Mandatory : QuestFrame::Optional;
        for (std::size_t i = 0; i < wrapped.size(); ++i) {
            // Both leads are two characters long, so continuation lines align with the first. Only
            // the first line of a mandatory objective has the dash.
            const char* lead = objective.Mandatory && i == 0 ? "- " : "  ";
            lines.push_back({lead + wrapped[i], color});
        }
    }
    // The lead's two characters stand beside the wrapped width.
    const auto width = static_cast<std::size_t>(std::max(layout.WrapChars, 1)) + 2;
    // The lines are moved away here and must not be used afterwards. v advances with each line
    // drawn, so the reward follows the last one however many there are.
    for (const QuestFrame::Line& line :
         QuestFrame::FitLines(std::move(lines), v, bottom, QuestFrame::LinePitch, width)) {
        hud.Text(px, v, line.Text, QuestFrame::TextScale, line.Color);
        v += QuestFrame::LinePitch;
    }
    hud.Text(px, v + 16.0f, "REWARD  " + QuestClientState::FormatCents(offer.RewardCents), QuestFrame::TextScale,
             QuestFrame::Reward);
    Button(hud, layout.PrimaryX, layout.PrimaryY, layout.ButtonW, layout.ButtonH, AcceptLabel, QuestFrame::AcceptFill,
           QuestFrame::AcceptEdge);
    Button(hud, layout.SecondaryX, layout.SecondaryY, layout.ButtonW, layout.ButtonH, DeclineLabel,
           QuestFrame::DeclineFill, QuestFrame::DeclineEdge);
}

void QuestTurnInRenderer::Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight,
                               const QuestClientState& quests)
{
    if (!quests.PendingTurnIn)
        return;
    const Protocol::Messages::QuestTurnInMsg& turnIn = *quests.PendingTurnIn;
    const QuestScrollDialog::Layout layout =
        Scene::QuestTurnInDialog::Compute(framebufferWidth, framebufferHeight, turnIn);
    // Only the reward line follows the text, so 35 pixels are reserved, without the offer's share
    // for heading and objectives.
    const float u =
        QuestFrame::DrawHead(hud, framebufferWidth, framebufferHeight, layout,
                             {turnIn.Title, turnIn.Giver, turnIn.SubtitleA, turnIn.SubtitleB, turnIn.Body}, 1, 35.0f);
    hud.Text(layout.TextX, u + 16.0f, "You'll receive  " + QuestClientState::FormatCents(turnIn.RewardCents),
             QuestFrame::TextScale, QuestFrame::Reward);
    // The primary button confirms and the secondary puts off, in the same layout places as accept
    // and decline in the offer.
    Button(hud, layout.PrimaryX, layout.PrimaryY, layout.ButtonW, layout.ButtonH, HandInLabel, QuestFrame::AcceptFill,
           QuestFrame::AcceptEdge);
    Button(hud, layout.SecondaryX, layout.SecondaryY, layout.ButtonW, layout.ButtonH, NotYetLabel,
           QuestFrame::NotYetFill, QuestFrame::NotYetEdge);
}

} // namespace Kestrelmoor::Client
