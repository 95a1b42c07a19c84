/*
 * Prints an actor through its field list, then adds IsVendor, which is computed from Anim and not
 * sent.
 */
#include "protocol/Messages/ActorState.hpp"

namespace Kestrelmoor::Protocol::Messages {

std::string ActorState::ToString() const
{
    Core::RecordText text(TypeName);
    Wire::FieldText visit{text};
    Fields(*this, visit);
    text.Field("IsVendor", IsVendor());
    return text.Str();
}

} // namespace Kestrelmoor::Protocol::Messages
