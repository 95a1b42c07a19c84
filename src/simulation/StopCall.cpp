/*
 * Renders a call as a labelled text record, its three fields in order of declaration, by way of
 * Core::RecordText.
 */
#include "simulation/StopCall.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string StopCall::ToString() const
{
    return Core::RecordText("StopCall")
        .Field("ArriveDeltaTicks", ArriveDeltaTicks)
        .Field("DepartDeltaTicks", DepartDeltaTicks)
        .Field("DirSign", DirSign)
        .Str();
}

} // namespace Kestrelmoor::Simulation
