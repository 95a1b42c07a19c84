#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"
#include "protocol/Messages/InteractVerb.hpp"

namespace Kestrelmoor::Protocol::Messages {

// What the player does to an actor, vehicle or lift; the position in whole voxels.
class InteractMsg final : public Message<InteractMsg, MessageId::Interact> {
public:
    static constexpr std::string_view TypeName = "InteractMsg";

    std::int64_t TargetId = 0;
    InteractVerb Verb = InteractVerb::Talk;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("TargetId", self.TargetId);
        visit("Verb", self.Verb);
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
    }

    friend bool operator==(const InteractMsg&, const InteractMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
