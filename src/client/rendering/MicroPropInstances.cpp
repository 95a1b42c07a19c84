/*
 * Scans a chunk for prop voxels and gives each a rotation and a variant. Collect skips whole
 * layers by id range, then tests the remaining voxels against a per-id table; for each hit
 * RotationOf looks for an adjacent wall and falls back to a hash. Rotation and variant depend on
 * voxel contents and world position alone, so meshing a chunk again gives the same props. The
 * table is built once and then shared read-only between threads.
 */
#include "client/rendering/MicroPropInstances.hpp"

#include <algorithm>
#include <array>
#include <cstddef>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Voxels/MaterialFlags.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "worldgen/structures/MicroPropCatalog.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace MicroPropInstancesDetail {

using Core::Voxels::Chunk32;
using Core::Voxels::HasFlag;
using Core::Voxels::MaterialFlags;
using Core::Voxels::MaterialRegistry;

// Per 16-bit id: whether it is a prop, and whether it decides a prop's rotation (solid, opaque,
// not a prop). Ids beyond the material table are neither. The id range of the props lets a layer
// without any be passed over in one vectorised sweep.
struct PropTable {
    std::array<std::uint8_t, 65536> IsProp{};
    std::array<std::uint8_t, 65536> IsWall{};
    // Starts as an inverted range, so Low stays above High when no prop is registered, which
    // Collect tests for.
    std::uint16_t Low = 0xFFFF;
    std::uint16_t High = 0;

    PropTable()
    {
        // Starts at 1, which leaves air as neither prop nor wall.
        for (std::uint16_t id = 1; id < MaterialRegistry::SlotCount; ++id) {
            const MaterialFlags flags = MaterialRegistry::Get(id).Flags;
            const bool prop = MaterialRegistry::IsMicroProp(id);
            IsProp[id] = prop ? 1 : 0;
            IsWall[id] = !prop && HasFlag(flags, MaterialFlags::Solid) && !HasFlag(flags, MaterialFlags::Transparent);
            if (prop) {
                Low = std::min(Low, id);
                High = std::max(High, id);
            }
        }
    }
};

const PropTable& Props()
{
    // Initialised on the first call; the language makes concurrent first callers wait until the
    // table is complete.
    static const PropTable table;
    return table;
}

// Whether any of the 1024 ids of a layer lies in low..high.
bool LayerMayHoldProps(const std::uint16_t* layer, std::uint16_t low, std::uint16_t high)
{
    // One unsigned comparison tests both bounds: with low 300 and high 349 the span is 49, id 310
    // gives 10 and passes, while id 299 wraps to 65535 and fails.
    const auto span = static_cast<std::uint16_t>(high - low);
    std::uint16_t any = 0;
    // Results are OR-ed together without an early exit, which keeps the loop free of branches.
    for (int i = 0; i < Chunk32::Size * Chunk32::Size; ++i)
        any |= static_cast<std::uint16_t>(static_cast<std::uint16_t>(layer[i] - low) <= span);
    return any != 0;
}

} // namespace MicroPropInstancesDetail

std::vector<MicroPropInstance> MicroPropInstances::Collect(const Core::Voxels::Chunk32& chunk)
{
    using MicroPropInstancesDetail::Chunk32;
    std::vector<MicroPropInstance> found;
    if (chunk.IsEmpty)
        return found;
    const auto& props = MicroPropInstancesDetail::Props();
    if (props.Low > props.High)
        return found;
    const auto origin = chunk.Coord().Origin();
    for (int y = 0; y < Chunk32::Size; ++y) {
        const std::uint16_t* layer = chunk.Voxels.data() + static_cast<std::size_t>(Chunk32::Index(0, y, 0));
        // The range may also contain ids that are not props, so a layer that passes still needs
        // the exact test per voxel.
        if (!MicroPropInstancesDetail::LayerMayHoldProps(layer, props.Low, props.High))
            continue;
        for (int z = 0; z < Chunk32::Size; ++z) {
            for (int x = 0; x < Chunk32::Size; ++x) {
                const std::uint16_t material = layer[x + Chunk32::Size * z];
                if (props.IsProp[material] == 0)
                    continue;
                const std::int64_t wx = origin.X + x, wy = origin.Y + y, wz = origin.Z + z;
                // Reserving at the first hit means a chunk without props allocates nothing.
                if (found.empty())
                    found.reserve(16);
                found.push_back({static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                                 static_cast<std::uint8_t>(z), material, RotationOf(chunk, x, y, z, wx, wy, wz),
                                 static_cast<std::uint8_t>(
                                     WorldGen::Structures::MicroPropCatalog::VariantOf(material, wx, wy, wz))});
            }
        }
    }
    return found;
}

std::uint8_t MicroPropInstances::RotationOf(const Core::Voxels::Chunk32& chunk, std::int32_t x, std::int32_t y,
                                            std::int32_t z, std::int64_t worldX, std::int64_t worldY,
                                            std::int64_t worldZ)
{
    using MicroPropInstancesDetail::Chunk32;
    struct Neighbour {
        std::int32_t Dx, Dz;
        std::uint8_t Rotation;
    };
    // The -z neighbour is looked at first.
    constexpr std::array<Neighbour, 4> Order{{{0, -1, 2}, {1, 0, 1}, {0, 1, 0}, {-1, 0, 3}}};
    const auto& props = MicroPropInstancesDetail::Props();
    for (const Neighbour& n : Order) {
        const std::int32_t nx = x + n.Dx, nz = z + n.Dz;
        // A wall across the chunk border is not seen; the prop then takes another neighbour or the
        // hash.
        if (nx < 0 || nz < 0 || nx >= Chunk32::Size || nz >= Chunk32::Size)
            continue;
        if (props.IsWall[chunk.Get(nx, y, nz)] != 0)
            return n.Rotation;
    }
    // Negative coordinates wrap modulo 2^64, which is well defined; the low two bits of the
    // derived value give the turn 0..3.
    const std::uint64_t h = (static_cast<std::uint64_t>(worldX) * 40503u) ^
                            (static_cast<std::uint64_t>(worldY) * 570439u) ^
                            (static_cast<std::uint64_t>(worldZ) * 1300237u);
    return static_cast<std::uint8_t>(Core::Determinism::SeedDerivation::Derive(h, "microyaw", 0) & 3u);
}

} // namespace Kestrelmoor::Client::Rendering
