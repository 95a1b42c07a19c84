/*
 * Reduces the glowing voxels of a chunk to a short list of point lights, and ranks gathered lights
 * for a frame. Collect scans the voxels, keeps the emissive ones that IsExposed accepts, and
 * either makes a light of its own for the voxel or adds it to the sums of its cell, which are
 * averaged at the end. SelectNearest works separately, on candidates relative to the eye. The scan
 * and the exposure test share one copy of the material table, made on first use.
 */
#include "client/rendering/EmissiveLights.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include <glm/geometric.hpp>

#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

using Core::Voxels::Chunk32;
using Core::Voxels::HasFlag;
using Core::Voxels::MaterialFlags;
using Core::Voxels::MaterialRegistry;

// The emissive voxels of one 8x8x8 cell of the chunk.
struct Cluster {
    // Running sums, not averages: Collect divides them by Count after the scan, so a cell with
    // Count 0 must be skipped before that.
    glm::vec3 PositionSum{0.0f};
    glm::vec3 ColorSum{0.0f};
    std::int32_t Count = 0;
};

// A chunk side of 32 gives 4 cells per axis and 64 clusters.
constexpr int CellsPerAxis = Chunk32::Size / 8;
constexpr int ClusterCount = CellsPerAxis * CellsPerAxis * CellsPerAxis;

constexpr std::array<std::array<int, 3>, 6> Neighbours{{
    {1, 0, 0},
    {-1, 0, 0},
    {0, 1, 0},
    {0, -1, 0},
    {0, 0, 1},
    {0, 0, -1},
}};

bool Inside(int v)
{
    return v >= 0 && v < Chunk32::Size;
}

// The flags and colours of the material table in flat arrays: the scan looks at every voxel of
// the chunk. Ids outside the table have no flags.
struct MaterialTableCopy {
    std::array<MaterialFlags, MaterialRegistry::SlotCount> Flags{};
    std::array<std::uint32_t, MaterialRegistry::SlotCount> Rgba{};

    MaterialTableCopy()
    {
        const MaterialRegistry& materials = MaterialRegistry::Instance();
        for (std::uint16_t id = 0; id < MaterialRegistry::SlotCount; ++id) {
            Flags[id] = materials[id].Flags;
            Rgba[id] = materials[id].Rgba;
        }
    }

    // The range test comes first, so an id beyond the table never indexes the array.
    bool Has(std::uint16_t id, MaterialFlags flag) const { return id < Flags.size() && HasFlag(Flags[id], flag); }
};

const MaterialTableCopy& Materials()
{
    // Initialised once, on the first call, and thread-safe as a local static; later changes to the
    // registry do not reach this copy.
    static const MaterialTableCopy table;
    return table;
}

// The sort key of a candidate; NaN (from a broken position or radius) counts as farthest so the
// ordering stays strict.
float SortKey(const PointLightCandidate& c)
{
    // A large light can outrank a closer one: distance 10 with radius 30 gives -20, distance 5
    // with radius 11 gives -6. The smaller key sorts first.
    const float key = glm::length(c.Position) - c.Radius;
    return std::isnan(key) ? INFINITY : key;
}

} // namespace

glm::vec3 EmissiveLights::ColorOf(std::uint32_t rgba)
{
    return {static_cast<float>((rgba >> 24) & 0xFF) / 255.0f, static_cast<float>((rgba >> 16) & 0xFF) / 255.0f,
            static_cast<float>((rgba >> 8) & 0xFF) / 255.0f};
}

float EmissiveLights::RadiusFor(std::int32_t count)
{
    // A negative count would give NaN, which no clamp catches; it means no voxels.
    const float r = std::sqrt(static_cast<float>(std::max(count, 0))) * 2.2f + 11.0f;
    // One voxel gives 13.2. The upper bound takes hold from 75 voxels on, where the formula gives
    // about 30.05.
    return std::clamp(r, 11.0f, 30.0f);
}

bool EmissiveLights::IsExposed(const Chunk32& chunk, int x, int y, int z)
{
    for (const auto& d : Neighbours) {
        const int nx = x + d[0];
        const int ny = y + d[1];
        const int nz = z + d[2];
        // Must precede the chunk lookup, which would otherwise be asked for a position outside the
        // chunk. A border voxel therefore counts as exposed even if the next chunk covers it.
        if (!Inside(nx) || !Inside(ny) || !Inside(nz))
            return true;
        const std::uint16_t id = chunk.Get(nx, ny, nz);
        if (id == 0 || Materials().Has(id, MaterialFlags::Transparent))
            return true;
    }
    return false;
}

std::vector<EmissiveLight> EmissiveLights::Collect(const Chunk32& chunk)
{
    if (chunk.IsEmpty)
        return {};

    const MaterialTableCopy& materials = Materials();
    std::array<Cluster, ClusterCount> clusters{};
    std::vector<EmissiveLight> roomLights;
    bool anyClustered = false;
    for (int y = 0; y < Chunk32::Size; ++y) {
        for (int z = 0; z < Chunk32::Size; ++z) {
            for (int x = 0; x < Chunk32::Size; ++x) {
                const std::uint16_t id = chunk.Get(x, y, z);
                if (id == 0)
                    continue;
                // The cheap flag test runs first, so the up to six neighbour lookups are made for
                // emissive voxels only.
                if (!materials.Has(id, MaterialFlags::Emissive) || !IsExposed(chunk, x, y, z))
                    continue;
                const glm::vec3 color = ColorOf(materials.Rgba[id]);
                const glm::vec3 centre(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f,
                                       static_cast<float>(z) + 0.5f);
                // Kept out of the clusters, because a pooled light could not carry the RoomLight
                // flag for just some of its voxels.
                if (id == Core::Voxels::MaterialIds::RoomLight) {
                    roomLights.push_back({centre, color, RoomLightRadius, true});
                    continue;
                }
                // With 4 cells per axis, the voxel x = 9, y = 25, z = 17 falls in cell 1 + 4 * 2 +
                // 16 * 3 = 57.
                Cluster& c = clusters[static_cast<std::size_t>(x / 8 + CellsPerAxis * (z / 8) +
                                                               CellsPerAxis * CellsPerAxis * (y / 8))];
                c.PositionSum += centre;
                c.ColorSum += color;
                ++c.Count;
                anyClustered = true;
            }
        }
    }
    if (roomLights.empty() && !anyClustered)
        return {};

    std::vector<EmissiveLight> lights;
    lights.reserve(MaxLightsPerChunk);
    // Room lights take slots in scan order, y outermost. With 12 or more of them no cluster gets a
    // slot, and those beyond the twelfth are dropped.
    for (const auto& light : roomLights) {
        if (lights.size() >= MaxLightsPerChunk)
            break;
        lights.push_back(light);
    }

    std::array<int, ClusterCount> order{};
    std::iota(order.begin(), order.end(), 0);
    // Sorts cell indices, not the clusters themselves. Being stable, it leaves equally populous
    // cells in index order, so the same chunk yields the same lights.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return clusters[static_cast<std::size_t>(a)].Count > clusters[static_cast<std::size_t>(b)].Count;
    });
    for (const int index : order) {
        if (lights.size() >= MaxLightsPerChunk)
            break;
        const Cluster& c = clusters[static_cast<std::size_t>(index)];
        // Counts descend along the order, so the first empty cell means that the rest are empty
        // too. This also guards the division below.
        if (c.Count == 0)
            break;
        const float inverse = 1.0f / static_cast<float>(c.Count);
        lights.push_back({c.PositionSum * inverse, c.ColorSum * inverse, RadiusFor(c.Count), false});
    }
    return lights;
}

void EmissiveLights::SelectNearest(std::vector<PointLightCandidate>& candidates, std::int32_t max,
                                   std::vector<PointLightCandidate>& selected)
{
    // `selected` must be a different vector from `candidates`, which this would otherwise empty.
    selected.clear();
    // Stable, so candidates with equal keys keep the order in which they were gathered.
    std::stable_sort(
        candidates.begin(), candidates.end(),
        [](const PointLightCandidate& a, const PointLightCandidate& b) { return SortKey(a) < SortKey(b); });
    // The inner clamp stops a negative max from becoming a huge unsigned count; it selects nothing
    // instead.
    const std::size_t count = std::min(candidates.size(), static_cast<std::size_t>(std::max(max, 0)));
    selected.assign(candidates.begin(), candidates.begin() + static_cast<std::ptrdiff_t>(count));
}

} // namespace Kestrelmoor::Client::Rendering
