#pragma once

namespace Kestrelmoor::Protocol::Messages {
class WelcomeMsg;
}

namespace Kestrelmoor::Client {

// The start and the end of a session, for the parts that open and close one: the online boot
// (identity, a new network client and its connection), the welcome chain's last link for a welcome
// held under a fade, and the end of the network client. WorldBoot, which owns the client,
// implements it; tests script it. Main thread.
class SessionBoot {
public:
    virtual ~SessionBoot() = default;

    virtual void StartWorldBoot() = 0;
    virtual void CompleteWelcome(const Protocol::Messages::WelcomeMsg& welcome) = 0;
    // Disconnects every peer, stops the transport with disconnect messages sent and forgets the
    // client.
    virtual void EndClient() = 0;
};

} // namespace Kestrelmoor::Client
