#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// Asking the server about a non-player character, for the parts that want its details without
// owning the talk: ChatAndTalk implements it over the connection; tests record the requests.
// Main thread.
class TalkRequests {
public:
    virtual ~TalkRequests() = default;

    // Asks the server for an actor's details (quiet 1: a speech bubble only, no talk card).
    virtual void SendTalkRequest(std::int64_t actorId, std::uint8_t quiet) = 0;
};

} // namespace Kestrelmoor::Client
