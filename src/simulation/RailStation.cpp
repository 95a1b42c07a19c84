/*
 * Renders a rail station as text through Core::RecordText, with the platform coordinate nested in
 * its own text form.
 */
#include "simulation/RailStation.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string RailStation::ToString() const
{
    return Core::RecordText("RailStation")
        .Field("Id", Id)
        .Field("CityX", CityX)
        .Field("CityZ", CityZ)
        .Field("Platform", Platform.ToString())
        .Field("Name", Name)
        .Str();
}

} // namespace Kestrelmoor::Simulation
