#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>

#include "client/world/BoundedChunkCache.hpp"
#include "client/world/CellLayout.hpp"
#include "client/world/ConcurrentMap.hpp"
#include "client/world/IChunkSource.hpp"

namespace Kestrelmoor::Client::World {

// A small self-contained world for starting offline without a seed: a grid of streets 64 voxels
// apart with kerbs, and in each block either a park of trees or a house of 2 to 5 storeys with
// windows, a door and a red roof. Chunks exist from Y = -16 to 47; the ground is at y = 8.
//
// Built chunks are kept in a bounded cache (the same budget and keep radius rules as the
// generated world's); cell layouts beyond the keep radius of the focus are dropped when the
// focus moves. Both are recomputed exactly when asked again.
class DevPatternWorld final : public IChunkSource {
public:
    static constexpr std::uint64_t DefaultSeed = 0xC17CBEEFCAFE1234ull;
    static constexpr std::int32_t MinChunkY = -16;
    static constexpr std::int32_t EndChunkY = 48;  // exclusive
    static constexpr std::int64_t TopFilledY = 48; // voxels above stay air
    static constexpr std::int64_t GroundY = 8;
    static constexpr std::int64_t CellSize = 64;
    // The keep radius when none is given: the largest the shell gives any chunk source.
    static constexpr std::int32_t DefaultKeepRadius = 48;
    static constexpr std::int32_t SweepInterval = 256;

    // A byte budget of 0 or less takes the machine's default CPU retention size.
    explicit DevPatternWorld(std::uint64_t seed, std::int32_t keepRadius = DefaultKeepRadius,
                             std::int64_t byteBudget = 0);

    Core::Voxels::Chunk32Ptr TryGetChunk(const Core::Worlds::ChunkCoord& coord) override;
    bool IsSolidAt(std::int64_t x, std::int64_t y, std::int64_t z) override;
    void SetFocus(const Core::Worlds::ChunkCoord& coord) override;

    std::uint16_t MaterialAt(std::int64_t x, std::int64_t y, std::int64_t z);

    std::uint64_t Seed() const { return m_seed; }
    BoundedChunkCache& Cache() { return m_chunks; }
    std::int64_t CachedCellCount() const { return m_cells.Count(); }

private:
    struct CellKey {
        std::int64_t X = 0;
        std::int64_t Z = 0;
        friend bool operator==(const CellKey&, const CellKey&) = default;
    };
    struct CellKeyHash {
        std::size_t operator()(const CellKey& key) const noexcept;
    };
    using LayoutPtr = std::shared_ptr<const CellLayout>;

    LayoutPtr Layout(std::int64_t cx, std::int64_t cz);
    Core::Voxels::Chunk32Ptr Build(const Core::Worlds::ChunkCoord& coord);

    std::uint64_t m_seed;
    BoundedChunkCache m_chunks;
    ConcurrentMap<CellKey, LayoutPtr, CellKeyHash> m_cells;
    std::mutex m_focusMutex;
    std::optional<Core::Worlds::ChunkCoord> m_focus;
};

} // namespace Kestrelmoor::Client::World
