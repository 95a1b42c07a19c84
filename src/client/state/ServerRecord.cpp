/*
 * Gives the record's text form, with fields in JsonMembers() order.
 */
#include "client/state/ServerRecord.hpp"

#include "client/state/StateRecordText.hpp"

namespace Kestrelmoor::Client {

std::string ServerRecord::ToString() const
{
    return StateRecordText(*this);
}

} // namespace Kestrelmoor::Client
