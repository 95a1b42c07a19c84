/*
 * Renders a chord pose as record text, with the position nested through its own ToString.
 */
#include "simulation/ChordPose.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string ChordPose::ToString() const
{
    return Core::RecordText("ChordPose")
        .Field("Pos", Pos.ToString())
        .Field("YawMr", YawMr)
        .Field("PitchMr", PitchMr)
        .Str();
}

} // namespace Kestrelmoor::Simulation
