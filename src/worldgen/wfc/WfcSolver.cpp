/*
 * Fills a grid by narrowing each cell's set of possible tiles until no cell has a choice left. Run
 * first propagates the restrictions already in the grid, then repeatedly takes the cell with the
 * fewest tiles from a min-heap, collapses it to a weighted pick and propagates through a queue of
 * changed cells. Changes of an attempt are journaled, so a contradiction can be rolled back and
 * drawn again; after the last attempt the cell gets the fallback tile. Domains, counts, packed
 * values and heap entries describe the same state and must be updated together.
 */
#include "worldgen/wfc/WfcSolver.hpp"

#include <algorithm>
#include <bit>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Errors.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::WorldGen::Wfc {

namespace {

// Must stay above zero because JournalTouch grows the journal by doubling: 64, 128, 256.
constexpr std::size_t InitialJournalEntries = 64;

} // namespace

// Works in place on the grid's state. The sets are compared by pointer, so a second set built from
// equal tiles is refused too.
WfcSolveResult WfcSolver::Solve(const std::shared_ptr<const TileSet>& tileSet, WfcGrid& grid, std::uint64_t seed)
{
    if (!tileSet)
        throw Core::ArgumentNullError("tileSet");
    if (grid.State.Tiles().get() != tileSet.get())
        throw Core::ArgumentError("Grid was built for a different TileSet instance.", "grid");
    WfcSolver solver(*tileSet, grid);
    return solver.Run(seed);
}

// Holds a raw pointer to the grid's domain words, so that storage must not be reallocated while
// the solver lives.
WfcSolver::WfcSolver(const TileSet& tiles, WfcGrid& grid)
    : m_tiles(tiles),
      m_topology(grid.Topology),
      m_state(grid.State),
      m_domains(grid.State.Domains.data()),
      m_words(static_cast<std::size_t>(tiles.Words())),
      m_cellCount(grid.Topology.CellCount),
      m_packed(tiles.ValuesPacked())
{
    const auto cells = static_cast<std::size_t>(m_cellCount);
    if (m_packed) {
        m_values.assign(cells, 0);
        // Builds the candidate mask that covers each value on each side. With two sides and three
        // values, the field 0b111 is placed at bits 0 and 16, giving 0x70007.
        for (std::int32_t side = 0; side < tiles.SideCount(); ++side)
            m_allValues |= ((1ull << tiles.ValueCount()) - 1) << (side * TileSet::PackedSideBits);
    }
    m_fixed.assign(cells, 0);
    m_inQueue.assign(cells, 0);
    m_stamp.assign(cells, 0);
    // One slot per cell is enough because m_inQueue lets a cell be queued only once at a time.
    m_queue.assign(cells, 0);
    m_heap.reserve(cells);
    m_heapPos.assign(cells, -1);
    m_allowed.assign(m_words, 0);
    m_candidates.reserve(static_cast<std::size_t>(tiles.Count()));
    m_candidateWeights.reserve(static_cast<std::size_t>(tiles.Count()));
    m_journalCells.resize(InitialJournalEntries);
    m_journalCounts.resize(InitialJournalEntries);
    m_journalDomains.resize(InitialJournalEntries * m_words);
    if (m_packed)
        m_journalValues.resize(InitialJournalEntries);
}

WfcSolveResult WfcSolver::Run(std::uint64_t seed)
{
    const std::int32_t tileCount = m_tiles.Count();
    for (std::int32_t c = 0; c < m_cellCount; ++c) {
        const std::int32_t count = m_state.Counts[static_cast<std::size_t>(c)];
        if (m_packed && count > 0) {
            // Neighbouring cells often start from the same restriction.
            const std::uint64_t* domain = DomainOf(c);
            m_values[static_cast<std::size_t>(c)] = c > 0 && std::equal(domain, domain + m_words, DomainOf(c - 1))
                                                        ? m_values[static_cast<std::size_t>(c) - 1]
                                                        : ValuesOf(c, m_allValues);
        }
        if (count == 0) {
            ++m_contradictions;
            ApplyFallback(c);
        } else if (count < tileCount) {
            Enqueue(c);
        }
    }
    // Nothing is journaled yet, so a cell emptied here takes the fallback at once and propagation
    // goes on.
    Propagate(false);
    // Propagation schedules only the cells it narrows; this pass adds the untouched ones that
    // still have a choice.
    for (std::int32_t c = 0; c < m_cellCount; ++c)
        Reschedule(c);

    const auto weights = m_tiles.Weights();
    std::int32_t c = 0;
    // The loop ends because each pass leaves its cell collapsed or fixed, which removes it from
    // the heap, and Rollback only restores counts from before the failed attempt.
    while (TryPopObservation(c)) {
        m_candidates.clear();
        m_candidateWeights.clear();
        const std::uint64_t* domain = DomainOf(c);
        // Clearing the lowest set bit each round visits tiles in ascending index order, so
        // candidates and weights line up the same way on each run. Bit 3 of word 1 is tile 67.
        for (std::size_t w = 0; w < m_words; ++w)
            for (std::uint64_t bits = domain[w]; bits != 0; bits &= bits - 1) {
                const auto index = static_cast<std::int32_t>(w * 64 + static_cast<std::size_t>(std::countr_zero(bits)));
                m_candidates.push_back(index);
                m_candidateWeights.push_back(weights[static_cast<std::size_t>(index)]);
            }

        for (std::int32_t attempt = 0;; ++attempt) {
            // A fresh generator per cell and attempt keeps a draw independent of how many draws
            // came before. The candidate list stays valid across attempts because Rollback
            // restores the domain it was read from.
            Core::Determinism::DeterministicRng rng(m_topology.CellSeed(seed, c, attempt));
            const std::int32_t pick = rng.WeightedPick(m_candidateWeights);
            // A new epoch makes the stamps of earlier attempts stale without clearing the array.
            ++m_epoch;
            m_journalLength = 0;
            m_journaling = true;
            CollapseTo(c, m_candidates[static_cast<std::size_t>(pick)]);
            if (Propagate(true)) {
                m_journaling = false;
                break;
            }
            ++m_contradictions;
            Rollback();
            // The rollback has already ended journaling, so the fallback is applied to the
            // restored state and is permanent.
            if (attempt == MaxAttempts - 1) {
                ApplyFallback(c);
                break;
            }
        }
    }
    return WfcSolveResult{m_contradictions, m_fallbacks};
}

// Processes queued cells until no neighbour loses a tile. It terminates because a cell is queued
// again only after its domain has shrunk. With journaling on, an emptied domain returns false and
// leaves the rollback to the caller; otherwise the emptied cell takes the fallback and the result
// is true.
bool WfcSolver::Propagate(bool journaling)
{
    const auto& rowStarts = m_topology.RowStarts;
    const auto& neighbors = m_topology.Neighbors;
    const auto& sides = m_topology.Sides;
    const auto& backSides = m_topology.BackSides;
    const auto capacity = m_cellCount;

    while (m_queueSize > 0) {
        const std::int32_t c = m_queue[static_cast<std::size_t>(m_queueHead)];
        m_queueHead = m_queueHead + 1 == capacity ? 0 : m_queueHead + 1;
        --m_queueSize;
        m_inQueue[static_cast<std::size_t>(c)] = 0;
        // A cell can be given the fallback while it still waits in the queue. Fixed cells neither
        // restrict their neighbours nor get restricted by them.
        if (m_fixed[static_cast<std::size_t>(c)])
            continue;

        const std::int32_t end = rowStarts[static_cast<std::size_t>(c) + 1];
        // The edges of cell c occupy the range from RowStarts[c] up to RowStarts[c + 1].
        for (std::int32_t e = rowStarts[static_cast<std::size_t>(c)]; e < end; ++e) {
            const std::int32_t n = neighbors[static_cast<std::size_t>(e)];
            if (m_fixed[static_cast<std::size_t>(n)])
                continue;
            const std::int32_t side = sides[static_cast<std::size_t>(e)];
            const std::int32_t backSide = backSides[static_cast<std::size_t>(e)];
            std::uint64_t* dn = DomainOf(n);
            std::uint64_t held = 0;
            if (m_packed) {
                // The far domain fits when every value on its back side is one this side holds.
                held = SideValues(m_values[static_cast<std::size_t>(c)], side);
                if ((SideValues(m_values[static_cast<std::size_t>(n)], backSide) & ~held) == 0)
                    continue;
                AllowValues(backSide, held);
            } else {
                ComputeAllowed(c, side, backSide);
                bool subset = true;
                for (std::size_t w = 0; w < m_words && subset; ++w)
                    subset = (dn[w] & ~m_allowed[w]) == 0;
                if (subset)
                    continue;
            }

            // Has to come before the first write to the neighbour, or the journal would save the
            // narrowed domain.
            if (journaling)
                JournalTouch(n);
            std::int32_t count = 0;
            for (std::size_t w = 0; w < m_words; ++w) {
                dn[w] &= m_allowed[w];
                // Most words of a narrowed domain are empty.
                if (dn[w] != 0)
                    count += Core::BitCount(dn[w]);
            }
            // ValuesOf chooses its method by this count, so it is stored first.
            m_state.Counts[static_cast<std::size_t>(n)] = count;
            if (m_packed && count >= 1) {
                // The back side keeps exactly the values it shares with this side; only the
                // other sides need looking at.
                const std::int32_t shift = backSide * TileSet::PackedSideBits;
                const std::uint64_t old = m_values[static_cast<std::size_t>(n)];
                const std::uint64_t backField = ((1ull << TileSet::PackedSideBits) - 1) << shift;
                // Narrowing can only remove values, so the old ones on the other sides are the
                // only candidates. If the back field held 0b0111 and this side holds 0b0101, the
                // field becomes 0b0101.
                m_values[static_cast<std::size_t>(n)] = ValuesOf(n, old & ~backField) | (old & (held << shift));
            }
            Reschedule(n);
            if (count >= 1) {
                Enqueue(n);
                continue;
            }
            if (journaling) {
                // The queued cells were changed by the attempt about to be undone, so their
                // pending work is void.
                DrainQueue();
                return false;
            }
            ++m_contradictions;
            ApplyFallback(n);
        }
    }
    return true;
}

// Leaves in m_allowed the union of the compatibility rows of the cell's tiles. Tiles with the same
// label on this side share one row, so with 40 tiles and 5 labels at most 5 rows are merged
// instead of 40.
void WfcSolver::ComputeAllowed(std::int32_t cell, std::int32_t side, std::int32_t backSide)
{
    std::fill(m_allowed.begin(), m_allowed.end(), 0);
    const std::uint64_t* domain = DomainOf(cell);
    const std::int32_t labels = m_tiles.LabelCount(side);
    if (m_state.Counts[static_cast<std::size_t>(cell)] > labels) {
        // Fewer labels than tiles: one row per label the domain holds gives the same union.
        const std::uint64_t* rows = m_tiles.CompatByLabel(side, backSide).data();
        for (std::int32_t i = 0; i < labels; ++i) {
            const std::uint64_t* carriers = m_tiles.TilesWithLabel(side, i).data();
            bool held = false;
            for (std::size_t w = 0; w < m_words && !held; ++w)
                held = (domain[w] & carriers[w]) != 0;
            if (!held)
                continue;
            const std::uint64_t* row = rows + static_cast<std::size_t>(i) * m_words;
            for (std::size_t v = 0; v < m_words; ++v)
                m_allowed[v] |= row[v];
        }
        return;
    }
    const std::uint64_t* rows = m_tiles.Compat(side, backSide).data();
    for (std::size_t w = 0; w < m_words; ++w)
        for (std::uint64_t bits = domain[w]; bits != 0; bits &= bits - 1) {
            const std::size_t k = w * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            const std::uint64_t* row = rows + k * m_words;
            for (std::size_t v = 0; v < m_words; ++v)
                m_allowed[v] |= row[v];
        }
}

// Returns the packed side values the cell's domain holds. The candidate path reports only values
// in the mask, while the tile path may also report others the domain holds, so callers must pass a
// mask that covers what they need. With two words and five candidates, up to ten tiles are read
// directly.
std::uint64_t WfcSolver::ValuesOf(std::int32_t cell, std::uint64_t candidates) const
{
    const std::uint64_t* domain = DomainOf(cell);
    std::uint64_t packed = 0;
    // Whichever is shorter: the tiles of the domain, or the candidate values' groups word by word.
    if (static_cast<std::size_t>(m_state.Counts[static_cast<std::size_t>(cell)]) <=
        static_cast<std::size_t>(Core::BitCount(candidates)) * m_words) {
        const auto tileValues = m_tiles.PackedValues();
        for (std::size_t w = 0; w < m_words; ++w)
            for (std::uint64_t bits = domain[w]; bits != 0; bits &= bits - 1)
                packed |= tileValues[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
        return packed;
    }
    for (; candidates != 0; candidates &= candidates - 1) {
        const int bit = std::countr_zero(candidates);
        const std::uint64_t* carriers =
            m_tiles.TilesWithValue(bit / TileSet::PackedSideBits, bit % TileSet::PackedSideBits).data();
        for (std::size_t w = 0; w < m_words; ++w)
            if ((domain[w] & carriers[w]) != 0) {
                packed |= 1ull << bit;
                break;
            }
    }
    return packed;
}

// Packed counterpart of ComputeAllowed: merges the tiles that carry one of the values on the given
// side. The values are a single side's field starting at bit 0, so 0b1010 merges groups 1 and 3.
void WfcSolver::AllowValues(std::int32_t side, std::uint64_t values)
{
    std::fill(m_allowed.begin(), m_allowed.end(), 0);
    for (; values != 0; values &= values - 1) {
        const std::uint64_t* carriers = m_tiles.TilesWithValue(side, std::countr_zero(values)).data();
        for (std::size_t w = 0; w < m_words; ++w)
            m_allowed[w] |= carriers[w];
    }
}

// The tile is forced in even if the domain had lost it. The cell is marked fixed and not queued,
// so its neighbours keep their domains and may not match it.
void WfcSolver::ApplyFallback(std::int32_t cell)
{
    const std::int32_t index = m_tiles.FallbackIndex();
    std::uint64_t* d = DomainOf(cell);
    std::fill(d, d + m_words, 0);
    d[static_cast<std::size_t>(index) / 64] = 1ull << (index % 64);
    m_state.Counts[static_cast<std::size_t>(cell)] = 1;
    if (m_packed)
        m_values[static_cast<std::size_t>(cell)] = m_tiles.PackedValues()[static_cast<std::size_t>(index)];
    m_fixed[static_cast<std::size_t>(cell)] = 1;
    Reschedule(cell);
    ++m_fallbacks;
}

// The journal entry is taken before the domain is overwritten, so a rollback brings back the full
// choice. The packed values must match the single tile before Propagate reads them from the queue.
void WfcSolver::CollapseTo(std::int32_t cell, std::int32_t tileIndex)
{
    JournalTouch(cell);
    std::uint64_t* d = DomainOf(cell);
    std::fill(d, d + m_words, 0);
    d[static_cast<std::size_t>(tileIndex) / 64] = 1ull << (tileIndex % 64);
    m_state.Counts[static_cast<std::size_t>(cell)] = 1;
    if (m_packed)
        m_values[static_cast<std::size_t>(cell)] = m_tiles.PackedValues()[static_cast<std::size_t>(tileIndex)];
    Reschedule(cell);
    Enqueue(cell);
}

void WfcSolver::Enqueue(std::int32_t cell)
{
    if (m_inQueue[static_cast<std::size_t>(cell)])
        return;
    m_inQueue[static_cast<std::size_t>(cell)] = 1;
    // Wraps around the ring: head 8 plus size 3 in a grid of 10 cells gives slot 1. One
    // subtraction is enough because the head stays below the cell count and the size never exceeds
    // it.
    std::int32_t tail = m_queueHead + m_queueSize;
    if (tail >= m_cellCount)
        tail -= m_cellCount;
    m_queue[static_cast<std::size_t>(tail)] = cell;
    ++m_queueSize;
}

void WfcSolver::DrainQueue()
{
    while (m_queueSize > 0) {
        // The flag must be cleared along with the entry, or Enqueue would ignore this cell from
        // then on.
        m_inQueue[static_cast<std::size_t>(m_queue[static_cast<std::size_t>(m_queueHead)])] = 0;
        m_queueHead = m_queueHead + 1 == m_cellCount ? 0 : m_queueHead + 1;
        --m_queueSize;
    }
}

// Saves a cell only at its first change in an attempt, so the entry holds the state from before
// the attempt however often the cell is narrowed later.
void WfcSolver::JournalTouch(std::int32_t cell)
{
    if (!m_journaling || m_stamp[static_cast<std::size_t>(cell)] == m_epoch)
        return;
    m_stamp[static_cast<std::size_t>(cell)] = m_epoch;
    if (m_journalLength == m_journalCells.size()) {
        const std::size_t grown = m_journalCells.size() * 2;
        m_journalCells.resize(grown);
        m_journalCounts.resize(grown);
        m_journalDomains.resize(grown * m_words);
        if (m_packed)
            m_journalValues.resize(grown);
    }
    m_journalCells[m_journalLength] = cell;
    if (m_packed)
        m_journalValues[m_journalLength] = m_values[static_cast<std::size_t>(cell)];
    m_journalCounts[m_journalLength] = m_state.Counts[static_cast<std::size_t>(cell)];
    const std::uint64_t* d = DomainOf(cell);
    std::copy(d, d + m_words, m_journalDomains.begin() + static_cast<std::ptrdiff_t>(m_journalLength * m_words));
    ++m_journalLength;
}

// Restores each journaled cell and its heap entry. A collapsed cell has two or more tiles again,
// so Reschedule puts it back into the heap.
void WfcSolver::Rollback()
{
    for (std::size_t i = m_journalLength; i-- > 0;) {
        const std::int32_t cell = m_journalCells[i];
        const std::int32_t count = m_journalCounts[i];
        const auto saved = m_journalDomains.begin() + static_cast<std::ptrdiff_t>(i * m_words);
        std::copy(saved, saved + static_cast<std::ptrdiff_t>(m_words), DomainOf(cell));
        m_state.Counts[static_cast<std::size_t>(cell)] = count;
        if (m_packed)
            m_values[static_cast<std::size_t>(cell)] = m_journalValues[i];
        Reschedule(cell);
    }
    m_journalLength = 0;
    m_journaling = false;
}

// Brings the heap in line with a cell's current count and must follow each change to it. Cells
// that are fixed or have fewer than two tiles are removed; others are inserted or moved.
void WfcSolver::Reschedule(std::int32_t cell)
{
    const auto c = static_cast<std::size_t>(cell);
    const std::int32_t pos = m_heapPos[c];
    if (m_fixed[c] || m_state.Counts[c] < 2) {
        if (pos < 0)
            return;
        m_heapPos[c] = -1;
        const std::int64_t last = m_heap.back();
        m_heap.pop_back();
        // The removed entry was itself the last one, so there is no gap to fill.
        if (static_cast<std::size_t>(pos) == m_heap.size())
            return;
        PlaceInHeap(static_cast<std::size_t>(pos), last);
        // The entry moved in from the end may be smaller than its new parent or larger than its
        // new children, so both directions are tried, the second from wherever the first left it.
        SiftUp(static_cast<std::size_t>(pos));
        SiftDown(static_cast<std::size_t>(m_heapPos[static_cast<std::size_t>(last & 0xFFFFFFFF)]));
        return;
    }
    // The count in the high half orders cells by fewest tiles, and the cell index in the low half
    // breaks ties towards the lower index. Count 3 and cell 5 give 3 * 2^32 + 5.
    const std::int64_t key = (static_cast<std::int64_t>(m_state.Counts[c]) << 32) + cell;
    if (pos < 0) {
        m_heap.push_back(key);
        m_heapPos[c] = static_cast<std::int32_t>(m_heap.size() - 1);
        SiftUp(m_heap.size() - 1);
        return;
    }
    const std::int64_t old = m_heap[static_cast<std::size_t>(pos)];
    m_heap[static_cast<std::size_t>(pos)] = key;
    // The count falls when a domain is narrowed and rises in a rollback, so the entry can move
    // either way.
    if (key < old)
        SiftUp(static_cast<std::size_t>(pos));
    else
        SiftDown(static_cast<std::size_t>(pos));
}

void WfcSolver::SiftUp(std::size_t i)
{
    const std::int64_t key = m_heap[i];
    // Larger parents move down one level and the key is written once, at its final place.
    while (i > 0) {
        const std::size_t parent = (i - 1) / 2;
        if (!(key < m_heap[parent]))
            break;
        PlaceInHeap(i, m_heap[parent]);
        i = parent;
    }
    PlaceInHeap(i, key);
}

void WfcSolver::SiftDown(std::size_t i)
{
    const std::int64_t key = m_heap[i];
    const std::size_t n = m_heap.size();
    for (;;) {
        const std::size_t left = 2 * i + 1;
        if (left >= n)
            break;
        // The smaller child must move up, otherwise it would end below its larger sibling.
        const std::size_t child = left + 1 < n && m_heap[left + 1] < m_heap[left] ? left + 1 : left;
        if (!(m_heap[child] < key))
            break;
        PlaceInHeap(i, m_heap[child]);
        i = child;
    }
    PlaceInHeap(i, key);
}

bool WfcSolver::TryPopObservation(std::int32_t& cell)
{
    // The cell stays in the heap until its observation collapses or fixes it.
    if (m_heap.empty())
        return false;
    // The low 32 bits of the smallest key are the cell index.
    cell = static_cast<std::int32_t>(m_heap.front() & 0xFFFFFFFF);
    return true;
}

} // namespace Kestrelmoor::WorldGen::Wfc
