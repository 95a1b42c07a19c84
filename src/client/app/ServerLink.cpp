/*
 * Joined and Queued look the client up on each call, so both answer false offline and otherwise
 * follow its current state.
 */
#include "client/app/ServerLink.hpp"

#include "net/GameClient.hpp"

namespace Kestrelmoor::Client {

bool ServerLink::Joined()
{
    const Net::GameClient* client = Client();
    return client != nullptr && client->State == Net::GameClientState::Joined;
}

bool ServerLink::Queued()
{
    const Net::GameClient* client = Client();
    return client != nullptr && client->State == Net::GameClientState::Queued;
}

} // namespace Kestrelmoor::Client
