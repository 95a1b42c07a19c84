#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Outdoor {

enum class ParkFeatureKind : std::uint8_t {
    Fountain = 0,
    Bandstand = 1,
    Playground = 2,
    Benches = 3,
    Statue = 4,
};

// One feature of a park: its column inside the zone cell (0 ... 255) and what stands there.
struct ParkFeature {
    std::int32_t X = 0;
    std::int32_t Z = 0;
    ParkFeatureKind Kind = ParkFeatureKind::Fountain;

    std::string ToString() const;

    friend bool operator==(const ParkFeature&, const ParkFeature&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
