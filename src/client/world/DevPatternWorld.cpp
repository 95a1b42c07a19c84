#include "client/world/DevPatternWorld.hpp"

#include <algorithm>
#include <cstdint>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/IntMath.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::Client::World {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;
using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;

namespace {

struct Street {
    bool Road = false;
    bool Kerb = false;
};

// Roads run along the first 8 columns of every cell in x and in z; a kerb two voxels wide lines
// them, and another runs along the far edges of the cell.
constexpr Street StreetAt(std::int32_t lx, std::int32_t lz)
{
    Street street;
    street.Road = lx < 8 || lz < 8;
    street.Kerb = !street.Road && (lx == 8 || lx == 9 || lz == 8 || lz == 9 || lx >= 62 || lz >= 62);
    return street;
}

// Everything below the first voxel above the ground, which needs no layout.
constexpr std::uint16_t GroundMaterial(std::int64_t y, const Street& street)
{
    if (y < 0)
        return Ids::Stone;
    if (y < DevPatternWorld::GroundY)
        return Ids::Dirt;
    return street.Road ? Ids::Asphalt : street.Kerb ? Ids::Sidewalk : Ids::Grass;
}

} // namespace

std::size_t DevPatternWorld::CellKeyHash::operator()(const CellKey& key) const noexcept
{
    return static_cast<std::size_t>(
        Core::Determinism::SeedDerivation::Mix(static_cast<std::uint64_t>(key.X), static_cast<std::uint64_t>(key.Z)));
}

DevPatternWorld::DevPatternWorld(std::uint64_t seed, std::int32_t keepRadius, std::int64_t byteBudget)
    : m_seed(seed),
      m_chunks(keepRadius, SweepInterval, byteBudget)
{}

DevPatternWorld::LayoutPtr DevPatternWorld::Layout(std::int64_t cx, std::int64_t cz)
{
    return m_cells.GetOrAdd(CellKey{cx, cz},
                            [&] { return std::make_shared<const CellLayout>(CellLayout::Create(m_seed, cx, cz)); });
}

std::uint16_t DevPatternWorld::MaterialAt(std::int64_t x, std::int64_t y, std::int64_t z)
{
    const auto lx = static_cast<std::int32_t>(Core::FloorMod(x, CellSize));
    const auto lz = static_cast<std::int32_t>(Core::FloorMod(z, CellSize));
    const Street street = StreetAt(lx, lz);
    if (y <= GroundY)
        return GroundMaterial(y, street);
    if (street.Road || street.Kerb)
        return Ids::Air;
    const LayoutPtr layout = Layout(Core::FloorDiv(x, CellSize), Core::FloorDiv(z, CellSize));
    // Far above every house the height is clamped (all of it is air anyway).
    const std::int64_t h = std::min<std::int64_t>(y - GroundY - 1, INT32_MAX);
    return layout->MaterialAt(lx, static_cast<std::int32_t>(h), lz);
}

Chunk32Ptr DevPatternWorld::TryGetChunk(const ChunkCoord& coord)
{
    if (coord.Y < MinChunkY || coord.Y >= EndChunkY)
        return nullptr;
    return m_chunks.GetOrAdd(coord, [this](const ChunkCoord& c) { return Build(c); });
}

Chunk32Ptr DevPatternWorld::Build(const ChunkCoord& coord)
{
    auto chunk = std::make_shared<Chunk32>(coord);
    const auto origin = coord.Origin();
    // A chunk lies inside one cell (64 is a multiple of 32), so one layout serves all of it.
    LayoutPtr layout;
    for (int ly = 0; ly < Chunk32::Size; ++ly) {
        const std::int64_t y = origin.Y + ly;
        if (y > TopFilledY)
            break;
        for (int lz = 0; lz < Chunk32::Size; ++lz) {
            for (int lx = 0; lx < Chunk32::Size; ++lx) {
                const auto cellX = static_cast<std::int32_t>(Core::FloorMod(origin.X + lx, CellSize));
                const auto cellZ = static_cast<std::int32_t>(Core::FloorMod(origin.Z + lz, CellSize));
                const Street street = StreetAt(cellX, cellZ);
                std::uint16_t id;
                if (y <= GroundY) {
                    id = GroundMaterial(y, street);
                } else if (street.Road || street.Kerb) {
                    id = Ids::Air;
                } else {
                    if (!layout)
                        layout = Layout(Core::FloorDiv(origin.X, CellSize), Core::FloorDiv(origin.Z, CellSize));
                    id = layout->MaterialAt(cellX, static_cast<std::int32_t>(y - GroundY - 1), cellZ);
                }
                if (id != Ids::Air)
                    chunk->Set(lx, ly, lz, id);
            }
        }
    }
    return chunk;
}

bool DevPatternWorld::IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z)
{
    return Core::Voxels::MaterialRegistry::IsSolid(MaterialAt(x, y, z));
}

void DevPatternWorld::SetFocus(const ChunkCoord& coord)
{
    m_chunks.SetFocus(coord);
    {
        std::lock_guard lock(m_focusMutex);
        if (m_focus == coord)
            return;
        m_focus = coord;
    }
    // Drop the layouts of cells no kept chunk can lie in: a chunk within the keep radius lies in
    // a cell at most radius / 2 + 1 cells from the focus's cell.
    const std::int64_t focusX = Core::FloorDiv(static_cast<std::int64_t>(coord.X) * 32, CellSize);
    const std::int64_t focusZ = Core::FloorDiv(static_cast<std::int64_t>(coord.Z) * 32, CellSize);
    const std::int64_t reach = m_chunks.KeepRadius() / 2 + 1;
    m_cells.RemoveIf([&](const CellKey& key, const LayoutPtr&) {
        const std::int64_t dx = key.X - focusX;
        const std::int64_t dz = key.Z - focusZ;
        return dx > reach || dx < -reach || dz > reach || dz < -reach;
    });
}

} // namespace Kestrelmoor::Client::World
