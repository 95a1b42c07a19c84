/*
 * Renders a position as record text, in raw fixed units rather than voxels.
 */
#include "simulation/FixedPos.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string FixedPos::ToString() const
{
    return Core::RecordText("FixedPos").Field("X", X).Field("Y", Y).Field("Z", Z).Str();
}

} // namespace Kestrelmoor::Simulation
