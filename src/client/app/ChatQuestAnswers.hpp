#pragma once

#include <string_view>

namespace Kestrelmoor::Client {

// What the chat line's and the quest panels' input answers reach: a committed chat line to the
// server, the answer to a pending quest offer or turn-in, and the open quest log's activation and
// clicks. WorldBoot implements it (it owns the connection and the quest flow); tests script it.
// Main thread.
class ChatQuestAnswers {
public:
    virtual ~ChatQuestAnswers() = default;
    // One committed chat line, as typed.
    virtual void SendChat(std::string_view text) = 0;
    virtual void AcceptOffer() = 0;
    virtual void HandInTurnIn() = 0;
    virtual void QuestLogActivateSelected() = 0;
    // A left press on the open quest log at (x, y) pixels.
    virtual void QuestLogMouseDown(float x, float y) = 0;
};

} // namespace Kestrelmoor::Client
