#pragma once

namespace Kestrelmoor::Protocol {
class INetMessage;
}
namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

// The connection to the server and what may be sent on it, for the shell parts that talk to the
// server. There is a network client from the world boot of an online run until its end; offline
// there is none. WorldBoot, which owns the client, implements it; tests script it. Main thread.
class ServerLink {
public:
    virtual ~ServerLink() = default;

    // The network client; null offline and before the boot.
    virtual Net::GameClient* Client() = 0;
    // Hands a message to the network client; false (nothing sent) without one.
    virtual bool Send(const Protocol::INetMessage& message) = 0;

    // There is a network client; it is joined to the server, or waits in its queue.
    virtual bool HasClient() { return Client() != nullptr; }
    virtual bool Joined();
    virtual bool Queued();
    // The server granted god mode to this client (online the god verbs need it).
    virtual bool GodGranted() const = 0;
};

} // namespace Kestrelmoor::Client
