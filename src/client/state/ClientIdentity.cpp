/*
 * Renders the identity as text: ToString hands the record to StateRecordText, ShortUuid keeps
 * eight UUID characters.
 */
#include "client/state/ClientIdentity.hpp"

#include "client/state/StateRecordText.hpp"

namespace Kestrelmoor::Client {

std::string ClientIdentity::ShortUuid(const Core::Uuid& uuid)
{
    return uuid.ToString().substr(0, 8) + "...";
}

std::string ClientIdentity::ToString() const
{
    return StateRecordText(*this);
}

} // namespace Kestrelmoor::Client
