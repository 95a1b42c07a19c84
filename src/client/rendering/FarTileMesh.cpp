/*
 * Builds the coarse mesh of one 256-voxel tile for the distant view, and answers which tile a
 * coordinate is in and how far a tile is. Build samples heights on a 73 x 73 lattice, reduces them
 * to a 17 x 17 grid with a sliding minimum, joins the grid into terrain and water quads, and then
 * adds a box for each shell that is thick enough. The index list must stay in the order terrain,
 * water, shells, because the two stored counts are all that marks where one group ends and the
 * next begins.
 */
#include "client/rendering/FarTileMesh.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace FarTileDetail {

// Per axis: how far the point lies outside [start, start + 256].
double OutsideSpan(double start, double p)
{
    // At most one of the two differences is positive. For start 0, p = 300 gives 44 and p = 100
    // gives 0.
    return std::max({0.0, start - p, p - (start + static_cast<double>(FarTileGrid::TileSize))});
}

double FarthestSpan(double start, double p)
{
    // The farther of the two edges: for start 0 and p = 100 that is 156, to the edge at 256.
    return std::max(std::abs(p - start), std::abs(start + static_cast<double>(FarTileGrid::TileSize) - p));
}

// Appends four corners and the two triangles (b, b+1, b+2) and (b, b+2, b+3).
void AddQuad(FarTileMesh& mesh, std::uint8_t face, std::uint16_t material, const std::array<float, 12>& corners)
{
    // Taken before the corners are appended, so the indices refer to this quad's own vertices.
    const auto base = static_cast<std::uint32_t>(mesh.Vertices.size());
    for (std::size_t i = 0; i < 4; ++i)
        mesh.Vertices.push_back({corners[i * 3], corners[i * 3 + 1], corners[i * 3 + 2], face, 0, material});
    for (const std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u})
        mesh.Indices.push_back(base + k);
}

} // namespace FarTileDetail

std::int64_t FarTileGrid::TileOf(double x)
{
    // A plain cast would round toward zero and put -0.5 in tile 0 instead of tile -1.
    return static_cast<std::int64_t>(std::floor(x / static_cast<double>(TileSize)));
}

std::int64_t FarTileGrid::TileOf(std::int64_t x)
{
    // Integer division rounds toward zero, so negatives are shifted first: -1 and -256 give -1,
    // -257 gives -2. Adding 1 before negating also keeps the smallest 64-bit value from
    // overflowing.
    return x >= 0 ? x / TileSize : -((-(x + 1)) / TileSize) - 1;
}

double FarTileGrid::DistanceSqToTile(std::int64_t tileX, std::int64_t tileZ, double x, double z)
{
    const double dx = FarTileDetail::OutsideSpan(static_cast<double>(tileX * TileSize), x);
    const double dz = FarTileDetail::OutsideSpan(static_cast<double>(tileZ * TileSize), z);
    return dx * dx + dz * dz;
}

double FarTileGrid::FarthestDistanceSqToTile(std::int64_t tileX, std::int64_t tileZ, double x, double z)
{
    const double dx = FarTileDetail::FarthestSpan(static_cast<double>(tileX * TileSize), x);
    const double dz = FarTileDetail::FarthestSpan(static_cast<double>(tileZ * TileSize), z);
    return dx * dx + dz * dz;
}

std::string FarVertex::ToString() const
{
    return fmt::format("FarVertex {{ X = {}, Y = {}, Z = {}, Normal = {}, Material = {} }}", X, Y, Z, Normal, Material);
}

const std::shared_ptr<const FarTileMesh>& FarTileMesh::Empty()
{
    static const std::shared_ptr<const FarTileMesh> empty = std::make_shared<const FarTileMesh>();
    return empty;
}

std::uint16_t FarTileMesher::MaterialFor(WorldGen::Tiers::ZoneKind kind)
{
    namespace Ids = Core::Voxels::MaterialIds;
    using WorldGen::Tiers::ZoneKind;
    // This is the dry ground of a zone, hence sand for Water: Build itself gives the Water
    // material to points whose height is below 0. Kinds not listed become grass.
    switch (kind) {
    case ZoneKind::Water: return Ids::Sand;
    case ZoneKind::Farmland: return Ids::Crop;
    case ZoneKind::HighDensityResidential:
    case ZoneKind::Commercial:
    case ZoneKind::TransportHub: return Ids::Asphalt;
    case ZoneKind::Industrial: return Ids::Concrete;
    case ZoneKind::Civic: return Ids::Sidewalk;
    case ZoneKind::Ruins: return Ids::Rubble;
    default: return Ids::Grass;
    }
}

FarTileMesh FarTileMesher::Build(std::int64_t tileX, std::int64_t tileZ, const HeightFn& height,
                                 std::uint16_t groundMaterial, std::span<const Shell> shells, const RailCutFn& railCut)
{
    constexpr std::int32_t n = SamplesPerSide;
    constexpr std::int32_t g = GridPoints;
    constexpr std::int32_t window = 2 * SampleReach / SampleStep + 1; // 9 samples
    constexpr std::int32_t stride = GridStep / SampleStep;            // 4 samples between grid points
    const std::int64_t x0 = tileX * FarTileGrid::TileSize;
    const std::int64_t z0 = tileZ * FarTileGrid::TileSize;

    // Neighbouring grid points share most of their 81 samples: every distinct column of the
    // lattice is asked once, and the minima are taken separably (along x, then along z).
    std::vector<std::int32_t> samples(static_cast<std::size_t>(n * n));
    // Sample i lies at x0 - 16 + 4 * i, so 0..72 reaches 16 voxels past the tile on both sides.
    // Neighbouring tiles thus sample the same columns around their common edge and get equal
    // heights there, without a crack.
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t i = 0; i < n; ++i)
            samples[static_cast<std::size_t>(j * n + i)] =
                height(x0 - SampleReach + i * SampleStep, z0 - SampleReach + j * SampleStep);
    std::vector<std::int32_t> rowMin(static_cast<std::size_t>(n * g));
    for (std::int32_t j = 0; j < n; ++j)
        for (std::int32_t c = 0; c < g; ++c) {
            // Grid column c covers samples 4c to 4c + 8, centred on 4c + 4, the grid point itself.
            std::int32_t m = std::numeric_limits<std::int32_t>::max();
            for (std::int32_t k = 0; k < window; ++k)
                m = std::min(m, samples[static_cast<std::size_t>(j * n + c * stride + k)]);
            rowMin[static_cast<std::size_t>(j * g + c)] = m;
        }

    FarTileMesh mesh;
    mesh.Vertices.reserve(static_cast<std::size_t>(g * g));
    std::array<bool, GridPoints * GridPoints> water{};
    float minY = std::numeric_limits<float>::infinity();
    float maxY = -std::numeric_limits<float>::infinity();
    for (std::int32_t r = 0; r < g; ++r)
        for (std::int32_t c = 0; c < g; ++c) {
            // The sample at the grid point itself, 4 samples in from the start of its window on
            // both axes.
            const std::int32_t centre = samples[static_cast<std::size_t>((r * stride + SampleReach / SampleStep) * n +
                                                                         c * stride + SampleReach / SampleStep)];
            // Only the centre decides. A wet point lies flat at y = 0 and ignores the minimum,
            // while a dry point beside water may still get a negative height from it.
            const bool wet = centre < 0;
            float y = 0.0f;
            if (!wet) {
                // Second half of the separable minimum: nine row minima cover all 81 samples. The
                // lowest one is used, so a dry grid point never stands above the terrain sampled
                // around it.
                std::int32_t m = std::numeric_limits<std::int32_t>::max();
                for (std::int32_t k = 0; k < window; ++k)
                    m = std::min(m, rowMin[static_cast<std::size_t>((r * stride + k) * g + c)]);
                y = static_cast<float>(m);
            }
            water[static_cast<std::size_t>(r * g + c)] = wet;
            minY = std::min(minY, y);
            maxY = std::max(maxY, y);
            mesh.Vertices.push_back({static_cast<float>(c * GridStep), y, static_cast<float>(r * GridStep), 2, 0,
                                     wet ? Core::Voxels::MaterialIds::Water : groundMaterial});
        }

    std::vector<std::uint32_t> waterIndices;
    for (std::int32_t r = 0; r < g - 1; ++r)
        for (std::int32_t c = 0; c < g - 1; ++c) {
            // An empty std::function would throw if called, so it is tested first.
            if (railCut) {
                bool cut = false;
                // Probes the quad at offsets 0, 8 and 16 on both axes, edges included, and stops
                // at the first hit.
                for (std::int32_t dz = 0; dz <= GridStep && !cut; dz += GridStep / 2)
                    for (std::int32_t dx = 0; dx <= GridStep && !cut; dx += GridStep / 2)
                        cut = railCut(x0 + c * GridStep + dx, z0 + r * GridStep + dz);
                // Drops only the quad. Its vertices stay, so r * g + c remains a valid index for
                // every grid point.
                if (cut)
                    continue;
            }
            const auto a = static_cast<std::uint32_t>(r * g + c);
            const auto b = static_cast<std::uint32_t>((r + 1) * g + c);
            const auto d = static_cast<std::uint32_t>((r + 1) * g + c + 1);
            const auto e = static_cast<std::uint32_t>(r * g + c + 1);
            // One wet corner is enough to put the whole quad in the water group.
            const bool wet = water[a] || water[b] || water[d] || water[e];
            std::vector<std::uint32_t>& list = wet ? waterIndices : mesh.Indices;
            // Corners a, b, d, e run counter-clockwise seen from above, so both triangles face up.
            for (const std::uint32_t v : {a, b, d, a, d, e})
                list.push_back(v);
        }
    // Both counts must be taken before the water indices and the shells are appended to the same
    // list.
    mesh.TerrainIndexCount = static_cast<std::int32_t>(mesh.Indices.size());
    mesh.WaterIndexCount = static_cast<std::int32_t>(waterIndices.size());
    mesh.Indices.insert(mesh.Indices.end(), waterIndices.begin(), waterIndices.end());

    for (const Shell& shell : shells) {
        // A sliver of one voxel keeps only 0.2 voxels between its insets: too thin to show at a
        // distance, and left out like an empty box.
        if (shell.IsEmpty() || shell.MaxX - shell.MinX <= 1 || shell.MaxZ - shell.MinZ <= 1)
            continue;
        // The subtraction is done in integers, so a tile far from the origin loses no precision in
        // the float. The inset keeps two shells that touch at x = 10 apart, with walls at 9.6 and
        // 10.4.
        const float ax = static_cast<float>(shell.MinX - x0) + 0.4f;
        const float bx = static_cast<float>(shell.MaxX - x0) - 0.4f;
        const float az = static_cast<float>(shell.MinZ - z0) + 0.4f;
        const float bz = static_cast<float>(shell.MaxZ - z0) - 0.4f;
        // Sunk 2 voxels, so that the coarse ground never shows a gap under a wall.
        const float ay = static_cast<float>(shell.MinY) - 2.0f;
        const float by = static_cast<float>(shell.MaxY) - 0.4f;
        if (!(ax < bx) || !(ay < by) || !(az < bz))
            continue;
        const std::uint16_t m = shell.Material;
        // Top, +X, -X, +Z and -Z, each counter-clockwise seen from outside; no bottom face is
        // made. A shell adds 20 vertices and 30 indices.
        FarTileDetail::AddQuad(mesh, 2, m, {ax, by, az, ax, by, bz, bx, by, bz, bx, by, az});
        FarTileDetail::AddQuad(mesh, 0, m, {bx, ay, bz, bx, ay, az, bx, by, az, bx, by, bz});
        FarTileDetail::AddQuad(mesh, 1, m, {ax, ay, az, ax, ay, bz, ax, by, bz, ax, by, az});
        FarTileDetail::AddQuad(mesh, 4, m, {ax, ay, bz, bx, ay, bz, bx, by, bz, ax, by, bz});
        FarTileDetail::AddQuad(mesh, 5, m, {bx, ay, az, ax, ay, az, ax, by, az, bx, by, az});
        // Reached only by shells that were drawn, so skipped ones do not stretch the height
        // bounds.
        minY = std::min(minY, ay);
        maxY = std::max(maxY, by);
    }
    mesh.MinY = minY;
    mesh.MaxY = maxY;
    return mesh;
}

} // namespace Kestrelmoor::Client::Rendering
