#pragma once

#include <cstdint>
#include <string>

#include "core/Voxels/MaterialFlags.hpp"

namespace Kestrelmoor::Core::Voxels {

// One slot of the material table. The default value (id 0, no name, colour 0, no flags) is air
// and fills every unregistered slot.
struct Material {
    std::uint16_t Id = 0;
    std::string Name;
    std::uint32_t Rgba = 0; // 0xRRGGBBAA
    MaterialFlags Flags = MaterialFlags::None;

    std::string ToString() const;
    friend bool operator==(const Material&, const Material&) = default;
};

} // namespace Kestrelmoor::Core::Voxels
