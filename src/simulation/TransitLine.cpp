/*
 * Gives a line its record text and its hash. The text shows the two collections by type name only,
 * while the hash mixes the same four members that equality compares.
 */
#include "simulation/TransitLine.hpp"

#include "core/RecordText.hpp"

namespace Kestrelmoor::Simulation {

std::string TransitLine::ToString() const
{
    return Core::RecordText("TransitLine")
        .Field("Id", Id)
        .Field("Waypoints", "VoxelCoord[]")
        .Field("Stops", "TransitStop[]")
        .Field("Name", Name)
        .Str();
}

} // namespace Kestrelmoor::Simulation

std::size_t std::hash<Kestrelmoor::Simulation::TransitLine>::operator()(
    const Kestrelmoor::Simulation::TransitLine& l) const noexcept
{
    std::size_t h = std::hash<std::int64_t>{}(l.Id);
    const auto mix = [&h](std::size_t v) { h ^= v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2); };
    mix(std::hash<std::string>{}(l.Name));
    // Hashes the addresses because equality compares these two by pointer.
    mix(std::hash<const void*>{}(l.Waypoints.get()));
    mix(std::hash<const void*>{}(l.Stops.get()));
    return h;
}
