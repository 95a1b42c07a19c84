#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "protocol/Messages/NpcPathStep.hpp"
#include "protocol/NetDataReader.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Protocol::Messages {

// One NPC of an NpcMotionMsg: standing at X, Y, Z, or (Moving 1) walking the path of relative
// steps that starts there at StartTick. The path fields are on the wire only when Moving is 1.
struct NpcMotionEntry {
    static constexpr std::string_view TypeName = "NpcMotionEntry";
    // Bytes of an entry without a path, and of the path header that follows when moving.
    static constexpr int StandingWireSize = 34;
    static constexpr int PathHeaderWireSize = 9;
    static constexpr int MaxPoints = 512;

    std::int64_t NpcId = 0;
    std::uint8_t Moving = 0;
    std::uint8_t Anim = 0;
    std::int64_t X = 0;
    std::int64_t Y = 0;
    std::int64_t Z = 0;
    std::int32_t StartTick = 0;
    std::uint16_t Aux = 0;
    std::uint8_t Flags = 0;
    std::vector<NpcPathStep> Points;

    bool IsMoving() const { return Moving == 1; }

    template <typename Self, typename V>
    static void Fields(Self& self, V& visit)
    {
        visit("NpcId", self.NpcId);
        visit("Moving", self.Moving);
        visit("Anim", self.Anim);
        visit("X", self.X);
        visit("Y", self.Y);
        visit("Z", self.Z);
        visit("StartTick", self.StartTick);
        visit("Aux", self.Aux);
        visit("Flags", self.Flags);
        visit("Points", self.Points);
    }

    // Fails with the "NpcMotion points" cap error before the point count is written.
    void Write(NetDataWriter& writer) const;
    // A standing entry reads with the path fields cleared. A path whose running position would
    // leave the 64-bit range is an invalid-data error.
    void Read(NetDataReader& reader);

    std::string ToString() const;
    friend bool operator==(const NpcMotionEntry&, const NpcMotionEntry&) = default;
};

} // namespace Kestrelmoor::Protocol::Messages
