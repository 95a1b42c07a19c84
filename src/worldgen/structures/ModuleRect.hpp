#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::WorldGen::Structures {

// A rectangle of modules in a footprint grid: first column and row, width and depth in modules.
struct ModuleRect {
    std::int32_t X = 0;
    std::int32_t Z = 0;
    std::int32_t W = 0;
    std::int32_t D = 0;

    std::string ToString() const;

    friend bool operator==(const ModuleRect&, const ModuleRect&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
