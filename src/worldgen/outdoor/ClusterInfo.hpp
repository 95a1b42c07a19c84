#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Outdoor {

// A cluster of 16 x 16 city blocks: its anchor block and up to three member blocks next to it.
// Member fields past MemberCount - 1 are 0 and never match.
struct ClusterInfo {
    std::int64_t Cx = 0;
    std::int64_t Cz = 0;
    std::int64_t AnchorBx = 0;
    std::int64_t AnchorBz = 0;
    std::int64_t M1Bx = 0;
    std::int64_t M1Bz = 0;
    std::int64_t M2Bx = 0;
    std::int64_t M2Bz = 0;
    std::int64_t M3Bx = 0;
    std::int64_t M3Bz = 0;
    std::int32_t MemberCount = 0;

    // The anchor, or one of the used members.
    bool IsMember(std::int64_t bx, std::int64_t bz) const
    {
        return (bx == AnchorBx && bz == AnchorBz) || (MemberCount >= 2 && bx == M1Bx && bz == M1Bz) ||
               (MemberCount >= 3 && bx == M2Bx && bz == M2Bz) || (MemberCount >= 4 && bx == M3Bx && bz == M3Bz);
    }

    std::string ToString() const;

    friend bool operator==(const ClusterInfo&, const ClusterInfo&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
