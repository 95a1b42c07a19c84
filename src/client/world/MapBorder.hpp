#pragma once

#include <array>
#include <cstdint>

namespace Kestrelmoor::Client {

// The sides of a map border, as flags.
enum class BorderSides : std::uint8_t { None = 0, MinX = 1, MaxX = 2, MinZ = 4, MaxZ = 8 };

constexpr BorderSides operator|(BorderSides a, BorderSides b)
{
    return static_cast<BorderSides>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool Has(BorderSides sides, BorderSides side)
{
    return (static_cast<std::uint8_t>(sides) & static_cast<std::uint8_t>(side)) != 0;
}

// The world's playable square: a Chebyshev border of half-extent `Radius` around a centre (voxels,
// as the server sends them); no border when the half-extent is 0 or less. The map view, the
// walking player, the boundary walls and the transit index read it.
struct MapBorder {
    std::int64_t CentreX = 0;
    std::int64_t CentreZ = 0;
    std::int64_t Radius = 0;

    bool Present() const { return Radius > 0; }

    // The side coordinates centre ± half-extent, formed without overflow for any 64-bit border.
    double MinX() const;
    double MaxX() const;
    double MinZ() const;
    double MaxZ() const;

    // The point pulled back onto the border square (unchanged inside it, or without a border).
    std::array<float, 2> Clamp(float x, float z) const;

    // The sides within `distance` of (x, z); a side the point lies beyond has a negative distance
    // and so counts as near. None for a half-extent below 1.
    BorderSides NearSides(double x, double z, double distance) const;

    bool operator==(const MapBorder&) const = default;
};

} // namespace Kestrelmoor::Client
