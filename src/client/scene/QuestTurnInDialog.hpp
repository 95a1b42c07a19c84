#pragma once

#include <cstdint>
#include <optional>

#include "client/scene/QuestScrollDialog.hpp"
#include "protocol/Messages/QuestTurnInMsg.hpp"

namespace Kestrelmoor::Client::Scene {

// The dialog of a quest ready to hand in: the giver's header and the quest's title, the hand-in
// text and the reward, with the hand-in (0) and not-yet (1) buttons.
class QuestTurnInDialog {
public:
    // The hand-in text (at least one line, also when empty) and the reward line below the header
    // that the offer dialog has too.
    static float ContentHeight(const Protocol::Messages::QuestTurnInMsg& turnIn, std::int32_t wrapChars);
    static QuestScrollDialog::Layout Compute(std::int32_t screenWidth, std::int32_t screenHeight,
                                             const Protocol::Messages::QuestTurnInMsg& turnIn);
    // 0 hand in, 1 not yet, none elsewhere.
    static std::optional<std::int32_t> HitTest(std::int32_t screenWidth, std::int32_t screenHeight,
                                               const Protocol::Messages::QuestTurnInMsg& turnIn, float x, float y);
};

} // namespace Kestrelmoor::Client::Scene
