/*
 * Lets a repeated connect request replace the stored one by connect time first, then by connection
 * number.
 */
#include "net/ConnectionRequest.hpp"

namespace Kestrelmoor::Net {

bool ConnectionRequest::UpdateRequest(const NetConnectRequestPacket& newer)
{
    if (newer.ConnectionTime < Request.ConnectionTime)
        return false;
    // With time 100 stored, 99 is already refused; 100 passes only with another number.
    if (newer.ConnectionTime == Request.ConnectionTime && newer.ConnectionNumber == Request.ConnectionNumber)
        return false;
    Request = newer;
    return true;
}

} // namespace Kestrelmoor::Net
