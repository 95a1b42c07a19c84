#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Transit {

// One straight leg of a rail line's track: it runs along X (else along Z) over [A0, A1] of its
// own axis, with the track's centre line at Cross on the other axis.
struct RouteLeg {
    bool AlongX = false;
    std::int64_t A0 = 0;
    std::int64_t A1 = 0;
    std::int64_t Cross = 0;

    std::string ToString() const;

    friend bool operator==(const RouteLeg&, const RouteLeg&) = default;
};

} // namespace Kestrelmoor::WorldGen::Transit
