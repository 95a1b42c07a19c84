#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace Kestrelmoor::Client::World {

// A tile of the far vista or the map, by signed 64-bit tile indices on the ground plane.
struct TileKey {
    std::int64_t X = 0;
    std::int64_t Z = 0;

    // -1, 0 or +1 by X, then Z, both ascending.
    static constexpr int Compare(const TileKey& a, const TileKey& b)
    {
        if (a.X != b.X)
            return a.X < b.X ? -1 : 1;
        if (a.Z != b.Z)
            return a.Z < b.Z ? -1 : 1;
        return 0;
    }

    std::string ToString() const;

    friend constexpr bool operator==(const TileKey&, const TileKey&) = default;
};

} // namespace Kestrelmoor::Client::World

template <>
struct std::hash<Kestrelmoor::Client::World::TileKey> {
    std::size_t operator()(const Kestrelmoor::Client::World::TileKey& k) const noexcept
    {
        std::uint64_t h = static_cast<std::uint64_t>(k.X) * 0x9E3779B97F4A7C15ull;
        h ^= static_cast<std::uint64_t>(k.Z) * 0xC2B2AE3D27D4EB4Full + (h << 6) + (h >> 2);
        return static_cast<std::size_t>(h ^ (h >> 29));
    }
};
