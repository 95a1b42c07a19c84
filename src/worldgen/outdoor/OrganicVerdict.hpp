#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Outdoor {

// Whether a zone cell gets organic streets and, if so, the city block whose city owns it
// (0, 0 when the cell is not organic).
struct OrganicVerdict {
    std::int64_t Bx = 0;
    std::int64_t Bz = 0;
    bool Organic = false;

    std::string ToString() const;

    friend bool operator==(const OrganicVerdict&, const OrganicVerdict&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
