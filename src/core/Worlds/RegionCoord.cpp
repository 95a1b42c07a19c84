/*
 * Renders a region coordinate as labelled text, its fields in x, y, z order.
 */
#include "core/Worlds/RegionCoord.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Core::Worlds {

std::string RegionCoord::ToString() const
{
    return RecordText("RegionCoord").Field("Rx", Rx).Field("Ry", Ry).Field("Rz", Rz).Str();
}

} // namespace Kestrelmoor::Core::Worlds
