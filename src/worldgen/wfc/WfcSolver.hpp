#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "worldgen/wfc/TileSet.hpp"
#include "worldgen/wfc/WfcGrid.hpp"
#include "worldgen/wfc/WfcSolveResult.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

// Deterministic wave-function collapse over one grid: propagation to arc consistency, observation
// of the cell with the fewest tiles left (lowest cell index on ties), a journal that rolls back a
// failed observation, up to nine reseeded attempts per observation and the fallback tile for a
// cell that cannot be satisfied. The result depends only on the tile set, the grid's state before
// the solve and the seed.
class WfcSolver {
public:
    // Solves the grid's state in place; every cell ends with exactly one tile.
    static WfcSolveResult Solve(const std::shared_ptr<const TileSet>& tileSet, WfcGrid& grid, std::uint64_t seed);

    // Observation attempts per cell before it receives the fallback tile.
    static constexpr std::int32_t MaxAttempts = 9;

private:
    WfcSolver(const TileSet& tiles, WfcGrid& grid);

    WfcSolveResult Run(std::uint64_t seed);
    bool Propagate(bool journaling);
    void ComputeAllowed(std::int32_t cell, std::int32_t side, std::int32_t backSide);
    // Packed label values (TileSet::PackedValues) of the cell's domain, known to lie among the
    // candidate bits; and the values of one side of a packed word.
    std::uint64_t ValuesOf(std::int32_t cell, std::uint64_t candidates) const;
    static std::uint64_t SideValues(std::uint64_t packed, std::int32_t side)
    {
        return (packed >> (side * TileSet::PackedSideBits)) & ((1ull << TileSet::PackedSideBits) - 1);
    }
    // m_allowed = the tiles whose side carries one of the values.
    void AllowValues(std::int32_t side, std::uint64_t values);
    void ApplyFallback(std::int32_t cell);
    void CollapseTo(std::int32_t cell, std::int32_t tileIndex);
    void Enqueue(std::int32_t cell);
    void DrainQueue();
    void JournalTouch(std::int32_t cell);
    void Rollback();
    // Puts the cell in the observation heap, moves it there or takes it out, after its count or
    // fixed flag changed.
    void Reschedule(std::int32_t cell);
    void SiftUp(std::size_t i);
    void SiftDown(std::size_t i);
    void PlaceInHeap(std::size_t i, std::int64_t key)
    {
        m_heap[i] = key;
        m_heapPos[static_cast<std::size_t>(key & 0xFFFFFFFF)] = static_cast<std::int32_t>(i);
    }
    bool TryPopObservation(std::int32_t& cell);

    std::uint64_t* DomainOf(std::int32_t cell) { return m_domains + static_cast<std::size_t>(cell) * m_words; }
    const std::uint64_t* DomainOf(std::int32_t cell) const
    {
        return m_domains + static_cast<std::size_t>(cell) * m_words;
    }

    const TileSet& m_tiles;
    const WfcTopology& m_topology;
    WfcState& m_state;
    std::uint64_t* m_domains;
    std::size_t m_words;
    std::int32_t m_cellCount;

    // With a packed tile set every cell's label values are kept beside its domain, so that an
    // edge whose far domain already fits costs one comparison of two words instead of the union
    // of compatibility rows.
    bool m_packed;
    std::uint64_t m_allValues = 0;
    std::vector<std::uint64_t> m_values;

    std::vector<std::uint8_t> m_fixed;
    std::vector<std::uint8_t> m_inQueue;
    std::vector<std::int32_t> m_stamp;

    std::vector<std::int32_t> m_queue;
    std::int32_t m_queueHead = 0;
    std::int32_t m_queueSize = 0;

    // The cells that can be observed (not fixed, two or more tiles), a min-heap on
    // count * 2^32 + cell that holds each cell once, and each cell's place in it or -1.
    std::vector<std::int64_t> m_heap;
    std::vector<std::int32_t> m_heapPos;

    std::vector<std::uint64_t> m_allowed;
    std::vector<std::int32_t> m_candidates;
    std::vector<std::int32_t> m_candidateWeights;

    std::vector<std::int32_t> m_journalCells;
    std::vector<std::int32_t> m_journalCounts;
    std::vector<std::uint64_t> m_journalDomains;
    std::vector<std::uint64_t> m_journalValues;
    std::size_t m_journalLength = 0;
    std::int32_t m_epoch = 0;
    bool m_journaling = false;

    std::int32_t m_contradictions = 0;
    std::int32_t m_fallbacks = 0;
};

} // namespace Kestrelmoor::WorldGen::Wfc
