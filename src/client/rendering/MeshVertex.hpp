#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

namespace Kestrelmoor::Client::Rendering {

// The chunk vertex: 8 bytes, and the same bytes are the GPU vertex layout (stride 8). Positions
// are quad corners relative to the chunk's minimum corner, 0..32 on each axis. A trivial type,
// so that arrays of it are copied as bytes: `MeshVertex{}` is all zero, a plain declaration is
// left uninitialised.
struct MeshVertex {
    std::uint8_t X;
    std::uint8_t Y;
    std::uint8_t Z;
    std::uint8_t Normal; // face id 0..5 = +X, -X, +Y, -Y, +Z, -Z
    std::uint16_t Material;
    std::uint8_t Ao;    // 0..3, 3 = open
    std::uint8_t Flags; // bit 0: emissive material

    static constexpr std::uint8_t EmissiveFlag = 1;

    std::string ToString() const;
    friend bool operator==(const MeshVertex&, const MeshVertex&) = default;
};

static_assert(sizeof(MeshVertex) == 8 && std::is_trivial_v<MeshVertex>);
// The struct's bytes are uploaded as they are; the layout is little-endian.
static_assert(std::endian::native == std::endian::little);
static_assert(offsetof(MeshVertex, Normal) == 3 && offsetof(MeshVertex, Material) == 4 &&
              offsetof(MeshVertex, Ao) == 6 && offsetof(MeshVertex, Flags) == 7);

} // namespace Kestrelmoor::Client::Rendering
