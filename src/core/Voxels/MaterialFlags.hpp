#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Core::Voxels {

// Behaviour flags of a material (a 16-bit flag set).
enum class MaterialFlags : std::uint16_t {
    None = 0,
    Solid = 1,
    Walkable = 2,
    Climbable = 4,
    Door = 8,
    Interactive = 16,
    Transparent = 32,
    Emissive = 64,
    Liquid = 128,
    MicroProp = 256,
};

constexpr MaterialFlags operator|(MaterialFlags a, MaterialFlags b)
{
    return static_cast<MaterialFlags>(static_cast<std::uint16_t>(a) | static_cast<std::uint16_t>(b));
}

constexpr MaterialFlags operator&(MaterialFlags a, MaterialFlags b)
{
    return static_cast<MaterialFlags>(static_cast<std::uint16_t>(a) & static_cast<std::uint16_t>(b));
}

constexpr bool HasFlag(MaterialFlags set, MaterialFlags flag)
{
    return (static_cast<std::uint16_t>(set) & static_cast<std::uint16_t>(flag)) == static_cast<std::uint16_t>(flag);
}

// Member names joined by ", " ("None" for the empty set).
std::string ToString(MaterialFlags flags);

} // namespace Kestrelmoor::Core::Voxels
