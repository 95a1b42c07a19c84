/*
 * Renders a loop sample as text through Core::RecordText, with the position nested in its own text
 * form.
 */
#include "simulation/LoopSample.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string LoopSample::ToString() const
{
    return Core::RecordText("LoopSample")
        .Field("Arc", Arc)
        .Field("StopIndex", StopIndex)
        .Field("YawMr", YawMr)
        .Field("Pos", Pos.ToString())
        .Str();
}

} // namespace Kestrelmoor::Simulation
