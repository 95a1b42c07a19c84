/*
 * Gives a rail route its text form and a hash that agrees with its equality operator.
 */
#include "simulation/RailRoute.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string RailRoute::ToString() const
{
    // The two sequences print as fixed type names, not as their contents.
    return Core::RecordText("RailRoute")
        .Field("Id", Id)
        .Field("StationA", StationA)
        .Field("StationB", StationB)
        .Field("Waypoints", "VoxelCoord[]")
        .Field("Stops", "Int32[]")
        .Field("Circular", Circular)
        .Field("Kind", EnumName(Kind))
        .Field("ColorIndex", ColorIndex)
        .Str();
}

} // namespace Kestrelmoor::Simulation

std::size_t
std::hash<Kestrelmoor::Simulation::RailRoute>::operator()(const Kestrelmoor::Simulation::RailRoute& r) const noexcept
{
    std::size_t h = std::hash<std::int32_t>{}(r.Id);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::int32_t>{}(r.StationA));
    mix(std::hash<std::int32_t>{}(r.StationB));
    // Hashes the pointers because operator== compares them too. Equal routes must hash alike, so a
    // field mixed in here has to be compared there.
    mix(std::hash<const void*>{}(r.Waypoints.get()));
    mix(std::hash<const void*>{}(r.Stops.get()));
    mix(std::hash<bool>{}(r.Circular));
    mix(static_cast<std::size_t>(r.Kind));
    mix(std::hash<std::int32_t>{}(r.ColorIndex));
    return h;
}
