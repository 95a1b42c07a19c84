#include "protocol/Channels.hpp"

#include "core/Errors.hpp"

namespace Kestrelmoor::Protocol {

DeliveryMethod Channels::DeliveryFor(std::uint8_t id)
{
    // Join and the long-lived state streams keep their order; chunk verification may overtake;
    // movement and snapshots only ever need the newest.
    if ((id >= 1 && id <= 3) || id == 22 || (id >= 30 && id <= 55))
        return DeliveryMethod::ReliableOrdered;
    if (id >= 10 && id <= 12)
        return DeliveryMethod::ReliableUnordered;
    if (id == 20 || id == 21)
        return DeliveryMethod::Sequenced;
    throw Core::ArgumentOutOfRangeError("Message id has no delivery policy.", "id", id);
}

} // namespace Kestrelmoor::Protocol
