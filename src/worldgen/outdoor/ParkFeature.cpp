/*
 * Renders a park feature as record text. The name table must keep the order of ParkFeatureKind's
 * values, and a value of 5 or more comes out as "Unknown".
 */
#include "worldgen/outdoor/ParkFeature.hpp"

#include <array>
#include <string_view>

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

std::string ParkFeature::ToString() const
{
    constexpr std::array<std::string_view, 5> kinds{"Fountain", "Bandstand", "Playground", "Benches", "Statue"};
    const auto k = static_cast<std::size_t>(Kind);
    return Core::RecordText("ParkFeature")
        .Field("X", X)
        .Field("Z", Z)
        .Field("Kind", k < kinds.size() ? kinds[k] : std::string_view("Unknown"))
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Outdoor
