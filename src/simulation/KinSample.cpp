/*
 * Renders a train sample as record text.
 */
#include "simulation/KinSample.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string KinSample::ToString() const
{
    // DockCode is passed as a 32-bit integer, so it is written as a number and not as a character.
    return Core::RecordText("KinSample")
        .Field("Pos", Pos.ToString())
        .Field("YawMr", YawMr)
        .Field("DockCode", static_cast<std::int32_t>(DockCode))
        .Field("Arc", Arc)
        .Field("Dir", Dir)
        .Field("StopIndex", StopIndex)
        .Str();
}

} // namespace Kestrelmoor::Simulation
