/*
 * Sizes, lays out and hit-tests the dialog by supplying its content height alone; the shared
 * scroll dialog calls back for that height with a wrap width and does the rest.
 */
#include "client/scene/QuestTurnInDialog.hpp"

#include <algorithm>

namespace Kestrelmoor::Client::Scene {

using Protocol::Messages::QuestTurnInMsg;

float QuestTurnInDialog::ContentHeight(const QuestTurnInMsg& turnIn, std::int32_t wrapChars)
{
    const auto text = static_cast<float>(std::max(1, QuestScrollDialog::WrapLineCount(turnIn.Body, wrapChars)));
    using D = QuestScrollDialog;
    // The last LinePitch is the reward line, so a text wrapped to three lines takes four pitches
    // plus the header and the gap.
    return D::LinePitch * text + D::HeaderHeight + D::SectionGap + D::LinePitch;
}

QuestScrollDialog::Layout QuestTurnInDialog::Compute(std::int32_t screenWidth, std::int32_t screenHeight,
                                                     const QuestTurnInMsg& turnIn)
{
    return QuestScrollDialog::Compute(screenWidth, screenHeight,
                                      [&turnIn](std::int32_t wrapChars) { return ContentHeight(turnIn, wrapChars); });
}

std::optional<std::int32_t> QuestTurnInDialog::HitTest(std::int32_t screenWidth, std::int32_t screenHeight,
                                                       const QuestTurnInMsg& turnIn, float x, float y)
{
    return QuestScrollDialog::HitTest(Compute(screenWidth, screenHeight, turnIn), x, y);
}

} // namespace Kestrelmoor::Client::Scene
