#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "client/scene/QuestScrollDialog.hpp"
#include "protocol/Messages/QuestOfferMsg.hpp"

namespace Kestrelmoor::Client::Scene {

// The dialog of a quest offer: the giver's header and the quest's title, the description, the
// objectives and the reward, with the accept (0) and decline (1) buttons.
class QuestOfferDialog {
public:
    // The offer's layout is the scroll dialog's.
    using Layout = QuestScrollDialog::Layout;

    // The objective's text, with " (optional)" after one that is not mandatory.
    static std::string ObjectiveText(const Protocol::Messages::QuestOfferMsg::Objective& objective);
    // The wrapped lines of all objectives together.
    static std::int32_t ObjectiveLineCount(const Protocol::Messages::QuestOfferMsg& offer, std::int32_t wrapChars);
    // The description, the objectives' heading and lines (at least one, for the placeholder of an
    // empty list) and the reward line, below the header.
    static float ContentHeight(const Protocol::Messages::QuestOfferMsg& offer, std::int32_t wrapChars);
    static Layout Compute(std::int32_t screenWidth, std::int32_t screenHeight,
                          const Protocol::Messages::QuestOfferMsg& offer);
    // 0 accept, 1 decline, none elsewhere.
    static std::optional<std::int32_t> HitTest(std::int32_t screenWidth, std::int32_t screenHeight,
                                               const Protocol::Messages::QuestOfferMsg& offer, float x, float y);
};

} // namespace Kestrelmoor::Client::Scene
