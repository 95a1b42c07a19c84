#pragma once

#include <cstdint>
#include <string_view>

#include "protocol/Message.hpp"

namespace Kestrelmoor::Protocol::Messages {

// The server accepts the player into the world: the world seed, the own actor, the spawn (whole
// voxels) and the clock.
class WelcomeMsg final : public Message<WelcomeMsg, MessageId::Welcome> {
public:
    static constexpr std::string_view TypeName = "WelcomeMsg";

    std::int64_t Seed = 0;
    std::int64_t ActorId = 0;
    std::int64_t SpawnX = 0;
    std::int64_t SpawnY = 0;
    std::int64_t SpawnZ = 0;
    std::uint16_t SpawnYawMr = 0;
    std::int64_t ServerTick = 0;
    std::int64_t Extra1 = 0;
    std::int64_t Extra2 = 0;
    std::int64_t Extra3 = 0;
    std::int32_t TimeScale = 24;

    // A position in whole voxels so large that it would overflow in 1/256 voxel is refused.
    void Validate() const;

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("Seed", self.Seed);
        visit("ActorId", self.ActorId);
        visit("SpawnX", self.SpawnX);
        visit("SpawnY", self.SpawnY);
        visit("SpawnZ", self.SpawnZ);
        visit("SpawnYawMr", self.SpawnYawMr);
        visit("ServerTick", self.ServerTick);
        visit("Extra1", self.Extra1);
        visit("Extra2", self.Extra2);
        visit("Extra3", self.Extra3);
        visit("TimeScale", self.TimeScale);
    }

    friend bool operator==(const WelcomeMsg&, const WelcomeMsg&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
