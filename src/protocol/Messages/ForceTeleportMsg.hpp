#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The server moves the player to a position in whole voxels.
class ForceTeleportMsg final : public Message<ForceTeleportMsg, MessageId::ForceTeleport> {
public:
    static constexpr std::string_view TypeName = "ForceTeleportMsg";

    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;

    // A position in whole voxels so large that it would overflow in 1/256 voxel is refused.
    void Validate() const;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
    }

    friend bool operator==(const ForceTeleportMsg&, const ForceTeleportMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
