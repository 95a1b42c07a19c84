#pragma once

#include <string>

#include "core/RecordText.hpp"
#include "protocol/INetMessage.hpp"
#include "protocol/WireFields.hpp"

namespace Kestrelmoor::Protocol {

// The common body of a message type that lists its fields once (see WireFields.hpp): writing runs
// every list guard before the first byte, reading runs the type's Validate (if any) last.
template <typename Derived, MessageId TId>
class Message : public INetMessage {
public:
    static constexpr MessageId StaticId = TId;

    MessageId Id() const final { return TId; }

    void Write(NetDataWriter& writer) const override
    {
        const auto& self = static_cast<const Derived&>(*this);
        Wire::FieldWriteGuard guard;
        Derived::Fields(self, guard);
        Wire::FieldWriter visit{writer};
        Derived::Fields(self, visit);
    }

    void Read(NetDataReader& reader) override
    {
        auto& self = static_cast<Derived&>(*this);
        Wire::FieldReader visit{reader};
        Derived::Fields(self, visit);
        if constexpr (requires { self.Validate(); })
            self.Validate();
    }

    std::string ToString() const override
    {
        Core::RecordText text(Derived::TypeName);
        Wire::FieldText visit{text};
        Derived::Fields(static_cast<const Derived&>(*this), visit);
        return text.Str();
    }

    friend bool operator==(const Message&, const Message&) { return true; }
};

} // namespace Kestrelmoor::Protocol
