/*
 * Renders a barrier box as record text for display, listing its inclusive lower corner first and
 * then its upper corner.
 */
#include "client/physics/BarrierBox.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Physics {

std::string BarrierBox::ToString() const
{
    return Core::RecordText("BarrierBox")
        .Field("MinX", MinX)
        .Field("MinY", MinY)
        .Field("MinZ", MinZ)
        .Field("MaxX", MaxX)
        .Field("MaxY", MaxY)
        .Field("MaxZ", MaxZ)
        .Str();
}

} // namespace Kestrelmoor::Client::Physics
