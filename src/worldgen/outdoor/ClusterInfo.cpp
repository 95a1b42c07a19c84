/*
 * Turns a cluster record into text for reading. All three member pairs are written whatever
 * MemberCount says, so a pair of zeros may be an unused slot.
 */
#include "worldgen/outdoor/ClusterInfo.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string ClusterInfo::ToString() const
{
    return Core::RecordText("ClusterInfo")
        .Field("Cx", Cx)
        .Field("Cz", Cz)
        .Field("AnchorBx", AnchorBx)
        .Field("AnchorBz", AnchorBz)
        .Field("M1Bx", M1Bx)
        .Field("M1Bz", M1Bz)
        .Field("M2Bx", M2Bx)
        .Field("M2Bz", M2Bz)
        .Field("M3Bx", M3Bx)
        .Field("M3Bz", M3Bz)
        .Field("MemberCount", MemberCount)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
