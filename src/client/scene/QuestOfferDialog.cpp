/*
 * Measures a quest offer's text and hands the height to the shared scroll dialog, which does the
 * layout and hit testing. The hit test recomputes the layout from the same offer and screen size,
 * so it needs no stored state.
 */
#include "client/scene/QuestOfferDialog.hpp"

#include <algorithm>

namespace Kestrelmoor::Client::Scene {

using Protocol::Messages::QuestOfferMsg;

std::string QuestOfferDialog::ObjectiveText(const QuestOfferMsg::Objective& objective)
{
    // The suffix is part of the measured text, so it can push an objective onto another line.
    return objective.Mandatory ? objective.Text : objective.Text + " (optional)";
}

std::int32_t QuestOfferDialog::ObjectiveLineCount(const QuestOfferMsg& offer, std::int32_t wrapChars)
{
    std::int32_t lines = 0;
    for (const QuestOfferMsg::Objective& objective : offer.Objectives)
        lines += QuestScrollDialog::WrapLineCount(ObjectiveText(objective), wrapChars);
    return lines;
}

float QuestOfferDialog::ContentHeight(const QuestOfferMsg& offer, std::int32_t wrapChars)
{
    const auto description = static_cast<float>(QuestScrollDialog::WrapLineCount(offer.Body, wrapChars));
    const auto objectives = static_cast<float>(std::max(1, ObjectiveLineCount(offer, wrapChars)));
    using D = QuestScrollDialog;
    // Two description lines and three objective lines give 38 + 148.5 + 16 + 19 + 57 + 16 + 19 =
    // 313.5 pixels.
    return D::LinePitch * description + D::HeaderHeight + D::SectionGap + D::LinePitch + D::LinePitch * objectives +
           D::SectionGap + D::LinePitch;
}

QuestOfferDialog::Layout QuestOfferDialog::Compute(std::int32_t screenWidth, std::int32_t screenHeight,
                                                   const QuestOfferMsg& offer)
{
    // Capturing the offer by reference is enough, as the callback is used only during this call.
    return QuestScrollDialog::Compute(screenWidth, screenHeight,
                                      [&offer](std::int32_t wrapChars) { return ContentHeight(offer, wrapChars); });
}

std::optional<std::int32_t> QuestOfferDialog::HitTest(std::int32_t screenWidth, std::int32_t screenHeight,
                                                      const QuestOfferMsg& offer, float x, float y)
{
    return QuestScrollDialog::HitTest(Compute(screenWidth, screenHeight, offer), x, y);
}

} // namespace Kestrelmoor::Client::Scene
