/*
 * Turns a flag set into text by walking a fixed name table in ascending bit order, so equal sets
 * give equal text.
 */
#include "core/Voxels/MaterialFlags.hpp"

#include <array>
#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace Kestrelmoor::Core::Voxels {

namespace {

constexpr std::array<std::pair<MaterialFlags, std::string_view>, 9> FlagNames{{
    {MaterialFlags::Solid, "Solid"},
    {MaterialFlags::Walkable, "Walkable"},
    {MaterialFlags::Climbable, "Climbable"},
    {MaterialFlags::Door, "Door"},
    {MaterialFlags::Interactive, "Interactive"},
    {MaterialFlags::Transparent, "Transparent"},
    {MaterialFlags::Emissive, "Emissive"},
    {MaterialFlags::Liquid, "Liquid"},
    {MaterialFlags::MicroProp, "MicroProp"},
}};

} // namespace

std::string ToString(MaterialFlags flags)
{
    // The empty set needs its own case: it has no table row, and the loop would leave the text
    // empty.
    if (flags == MaterialFlags::None)
        return "None";
    std::string out;
    auto rest = static_cast<std::uint16_t>(flags);
    for (const auto& [flag, name] : FlagNames) {
        if (!HasFlag(flags, flag))
            continue;
        if (!out.empty())
            out.append(", ");
        out.append(name);
        // Clears the bits that were named, so that rest ends with only unnamed ones: 513 prints
        // "Solid" and leaves 512, giving "Solid, 512".
        rest = static_cast<std::uint16_t>(rest & ~static_cast<std::uint16_t>(flag));
    }
    // Bits without a member name print as a number, as the flag set would.
    if (rest != 0) {
        if (!out.empty())
            out.append(", ");
        out.append(fmt::format("{}", rest));
    }
    return out;
}

} // namespace Kestrelmoor::Core::Voxels
