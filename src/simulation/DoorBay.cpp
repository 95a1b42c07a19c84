/*
 * Renders a door bay as record text, with both values in voxels.
 */
#include "simulation/DoorBay.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string DoorBay::ToString() const
{
    return Core::RecordText("DoorBay").Field("ZMinVoxels", ZMinVoxels).Field("WidthVoxels", WidthVoxels).Str();
}

} // namespace Kestrelmoor::Simulation
