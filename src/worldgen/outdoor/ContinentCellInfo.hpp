#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Outdoor {

// Continent kind 0-5: 0 and 1 open water, 2 coast, 3 lowland, 4 upland, 5 high ground.
using ContinentKind = std::uint8_t;

// Climate band 0-4, by distance from the nearest cold row.
using ClimateBand = std::uint8_t;

// One continent cell: its kind and climate band.
struct ContinentCellInfo {
    ContinentKind Kind = 0;
    ClimateBand Climate = 0;

    std::string ToString() const;

    friend bool operator==(const ContinentCellInfo&, const ContinentCellInfo&) = default;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
