/*
 * Pins down exactly which tiles the solver picks, not just that its result is legal. Small
 * hand-made sets isolate one rule at a time: propagation from forced cells, fewest candidates
 * first, lowest cell on a tie, reseeding after a contradiction, and the fallback tile. SolverDraw
 * repeats a draw from the cell's seed, so a test can predict the choice independently of the
 * solver. ReferenceSolver then runs the same algorithm in a plain form on random problems, and
 * both the tiles and the counters must agree. Several tests also count how often the interesting
 * case occurred, so that they cannot pass on easy input alone.
 */
#include "worldgen/wfc/WfcSolver.hpp"

#include <algorithm>
#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "worldgen/wfc/TileSetBuilder.hpp"
#include "worldgen/wfc/WfcGrid.hpp"
#include "worldgen/wfc/TestTiles.hpp"

namespace Kestrelmoor::WorldGen::Wfc {
namespace {

using Core::Determinism::DeterministicRng;

// With one label on all sides, such a tile fits only beside tiles of that label, so a single
// choice spreads through a connected region.
TileDefinition Uniform(std::int32_t id, std::int32_t weight, std::uint16_t label)
{
    return Tile(id, weight, label, label, label, label);
}

// Lists ids in cell order, row by row, with -1 for a cell that does not have exactly one candidate
// left.
std::vector<std::int32_t> Tiles(const WfcGrid& grid)
{
    std::vector<std::int32_t> ids;
    for (int c = 0; c < grid.State.CellCount(); ++c)
        ids.push_back(grid.State.GetTileId(c));
    return ids;
}

// The tile a one-cell observation draws from the candidate weights at an attempt.
std::int32_t SolverDraw(const WfcGrid& grid, std::uint64_t seed, int cell, int attempt,
                        std::span<const std::int32_t> weights)
{
    // A new generator for each cell and attempt makes the draw independent of all earlier ones.
    // The result is a position in weights, not a tile id, so callers map it back.
    DeterministicRng rng(grid.Topology.CellSeed(seed, cell, attempt));
    return rng.WeightedPick(weights);
}

TEST(WfcSolverTest, SingleTileSetSolvesEverythingWithoutWork)
{
    const auto set = TileSetBuilder(4).Add(Uniform(7, 3, 1)).Build();
    WfcGrid grid(set, 5, 4);
    // Each cell starts with its one tile, so there is nothing to observe and both counters stay at
    // zero.
    EXPECT_EQ(WfcSolver::Solve(set, grid, 99), (WfcSolveResult{0, 0}));
    EXPECT_EQ(Tiles(grid), std::vector<std::int32_t>(20, 7));
}

TEST(WfcSolverTest, EmptyCellBecomesFallbackAndConstrainsNothing)
{
    // Tiles 1 and 2 must match their neighbours; the fallback 9 matches nothing at all.
    const auto set =
        TileSetBuilder(4).Add(Uniform(1, 1, 1)).Add(Uniform(2, 1, 2)).Add(Uniform(9, 1, 99)).SetFallback(9).Build();
    for (std::uint64_t seed = 0; seed < 20; ++seed) {
        WfcGrid grid(set, 3, 3);
        // Leaves out the fallback 9, so it can appear only where the solver itself places it.
        const std::vector<std::int32_t> plain{1, 2};
        for (int c = 0; c < 9; ++c)
            grid.State.RestrictTo(c, plain);
        // The centre is empty before solving starts. It counts as one contradiction and one
        // fallback, with no attempts spent on it.
        grid.State.RestrictTo(4, {});
        EXPECT_EQ(WfcSolver::Solve(set, grid, seed), (WfcSolveResult{1, 1}));
        const auto ids = Tiles(grid);
        EXPECT_EQ(ids[4], 9);
        // The others are solved as if the centre were absent: one uniform choice, cell 0 first.
        const std::vector<std::int32_t> weights{1, 1};
        // The draw gives 0 or 1, hence tile 1 or 2. The eight outer cells form a closed ring, so
        // cell 0's choice reaches all of them without passing through the centre.
        const std::int32_t expected = 1 + SolverDraw(grid, seed, 0, 0, weights);
        for (int c = 0; c < 9; ++c) {
            if (c != 4) {
                EXPECT_EQ(ids[static_cast<std::size_t>(c)], expected) << "seed " << seed << " cell " << c;
            }
        }
    }
}

TEST(WfcSolverTest, ForcedTileConstrainsNeighboursBeforeAnyObservation)
{
    const auto set = TileSetBuilder(4).Add(Uniform(1, 1000, 1)).Add(Uniform(2, 1, 2)).Build();
    // The control run: without a forced cell this seed gives tile 1 everywhere, so the second
    // result can be put down to the forced tile.
    WfcGrid free(set, 4, 3);
    EXPECT_EQ(WfcSolver::Solve(set, free, 5), (WfcSolveResult{0, 0}));
    ASSERT_EQ(Tiles(free), std::vector<std::int32_t>(12, 1)); // the heavy tile wins unforced

    WfcGrid forced(set, 4, 3);
    // Cell 11 is the last corner. Its label 2 removes tile 1 from its neighbours, then from
    // theirs, until all 12 cells are decided without a draw.
    forced.State.ForceTile(11, 2);
    EXPECT_EQ(WfcSolver::Solve(set, forced, 5), (WfcSolveResult{0, 0}));
    EXPECT_EQ(Tiles(forced), std::vector<std::int32_t>(12, 2));
}

TEST(WfcSolverTest, EqualCountsObserveTheLowestCellFirst)
{
    // Two tiles that cannot touch each other: the first observation decides the whole row.
    const auto set = TileSetBuilder(4).Add(Uniform(1, 1, 1)).Add(Uniform(2, 1, 2)).Build();
    const std::vector<std::int32_t> weights{1, 1};
    int decisive = 0;
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        WfcGrid grid(set, 3, 1);
        WfcSolver::Solve(set, grid, seed);
        const std::int32_t first = SolverDraw(grid, seed, 0, 0, weights);
        EXPECT_EQ(Tiles(grid), std::vector<std::int32_t>(3, 1 + first)) << seed;
        // Counts the seeds for which cell 1 or cell 2 would have drawn a different tile. For the
        // other seeds the row looks the same whichever cell goes first, so they say nothing about
        // the order.
        decisive += first != SolverDraw(grid, seed, 1, 0, weights) || first != SolverDraw(grid, seed, 2, 0, weights);
    }
    EXPECT_GT(decisive, 10); // seeds for which another order would give another row
}

TEST(WfcSolverTest, FewestTilesLeftIsObservedFirst)
{
    // Tiles 1 and 2 carry label 1, tiles 3 and 4 label 2. Cell 3 restricted to {1, 3} keeps every
    // label possible, so nothing propagates, but it has the fewest tiles and decides the label.
    const auto set = TileSetBuilder(4)
                         .Add(Uniform(1, 5, 1))
                         .Add(Uniform(2, 3, 1))
                         .Add(Uniform(3, 2, 2))
                         .Add(Uniform(4, 4, 2))
                         .Build();
    const std::vector<std::int32_t> restricted{1, 3};
    // Weights of tiles 1 and 3 in index order; tiles already removed from the domain take no part
    // in the draw.
    const std::vector<std::int32_t> restrictedWeights{5, 2};
    const std::vector<std::int32_t> allWeights{5, 3, 2, 4};
    const auto labelOf = [](std::int32_t id) { return id <= 2 ? 1 : 2; };
    int decisive = 0;
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        WfcGrid grid(set, 4, 1);
        grid.State.RestrictTo(3, restricted);
        EXPECT_EQ(WfcSolver::Solve(set, grid, seed), (WfcSolveResult{0, 0}));
        const auto ids = Tiles(grid);
        // Maps the drawn position back to an id: 0 is tile 1 and 1 is tile 3.
        const std::int32_t chosen =
            restricted[static_cast<std::size_t>(SolverDraw(grid, seed, 3, 0, restrictedWeights))];
        EXPECT_EQ(ids[3], chosen) << seed;
        // The other cells may still choose between the two tiles of a label, so their labels are
        // compared rather than their ids.
        for (std::int32_t id : ids)
            EXPECT_EQ(labelOf(id), labelOf(chosen)) << seed;
        // Ids 1 to 4 sit at indices 0 to 3, so adding 1 to cell 0's draw gives the id it would
        // have taken.
        decisive += labelOf(1 + SolverDraw(grid, seed, 0, 0, allWeights)) != labelOf(chosen);
    }
    EXPECT_GT(decisive, 10); // seeds for which observing cell 0 first would give another label
}

// A 2 x 2 cycle that is arc consistent but where values 0 and 1 of the first cell fail one edge
// later: only value 2 (weight 1 of 21) solves it. Families: cell A ids 10+v, B 20+v, C 30+v,
// D 40+v; D's west label swaps 0 and 1, so a 0/1 choice contradicts around the cycle.
struct Cycle {
    // Kept beside the grid because the solver refuses a grid built from another TileSet instance.
    std::shared_ptr<const TileSet> Set;
    WfcGrid Grid;
};

Cycle MakeCycle()
{
    TileSetBuilder b(4);
    const std::uint16_t swap[3] = {1, 0, 2};
    for (std::uint16_t v = 0; v < 3; ++v) {
        const std::int32_t weight = v == 2 ? 1 : 10;
        // 77 fills the sides that face out of the 2 x 2 grid, where no neighbour compares them.
        // Choosing 0 for A forces B 20 and C 30; B then needs D 40, whose west label is 1, while C
        // needs a west label of 0, so D runs empty.
        b.Add(Tile(10 + v, weight, 77, v, v, 77));       // A: east, south
        b.Add(Tile(20 + v, weight, 77, 77, v, v));       // B: west, south
        b.Add(Tile(30 + v, weight, v, v, 77, 77));       // C: north, east
        b.Add(Tile(40 + v, weight, v, 77, 77, swap[v])); // D: north, west swapped
    }
    // Label 500 matches none of the families, and the restriction below keeps 99 out of each
    // domain, so it can enter only as the fallback.
    b.Add(Tile(99, 1, 500, 500, 500, 500)).SetFallback(99);
    auto set = b.Build();
    WfcGrid grid(set, 2, 2);
    for (int c = 0; c < 4; ++c) {
        // Cells 0 to 3 get the bases 10, 20, 30 and 40, which are families A, B, C and D.
        const std::int32_t base = 10 * (c + 1);
        const std::vector<std::int32_t> family{base, base + 1, base + 2};
        grid.State.RestrictTo(c, family);
    }
    return {set, std::move(grid)};
}

TEST(WfcSolverTest, FailedAttemptsReseedAndNinthFailureGivesFallback)
{
    const std::vector<std::int32_t> weights{10, 10, 1};
    int firstTry = 0, laterTry = 0, fallback = 0;
    for (std::uint64_t seed = 0; seed < 300; ++seed) {
        Cycle cycle = MakeCycle();
        const WfcSolveResult result = WfcSolver::Solve(cycle.Set, cycle.Grid, seed);
        int success = -1;
        // Replays cell 0's draws to predict the outcome: position 2 is the value that closes the
        // cycle, and the loop stops at the first attempt that draws it.
        for (int attempt = 0; attempt < WfcSolver::MaxAttempts && success < 0; ++attempt)
            if (SolverDraw(cycle.Grid, seed, 0, attempt, weights) == 2)
                success = attempt;
        const auto ids = Tiles(cycle.Grid);
        if (success >= 0) {
            // Each failed attempt adds one contradiction, so success at attempt 3 means 3
            // contradictions and no fallback.
            EXPECT_EQ(result, (WfcSolveResult{success, 0})) << seed;
            EXPECT_EQ(ids, (std::vector<std::int32_t>{12, 22, 32, 42})) << seed;
            (success == 0 ? firstTry : laterTry)++;
        } else {
            // Nine contradictions, never a tenth attempt; then B decides D, and D decides C.
            EXPECT_EQ(result, (WfcSolveResult{9, 1})) << seed;
            EXPECT_EQ(ids[0], 99);
            // Cell 1 starts again at attempt 0 with all three weights, since the rollback restored
            // its domain. Its value v forces D to 40 + v, and D's swapped west label picks C: v =
            // 0 gives 99, 20, 31, 40.
            const std::int32_t v = SolverDraw(cycle.Grid, seed, 1, 0, weights);
            const std::int32_t swapped[3] = {1, 0, 2};
            EXPECT_EQ(ids, (std::vector<std::int32_t>{99, 20 + v, 30 + swapped[v], 40 + v})) << seed;
            ++fallback;
        }
    }
    // Each outcome must occur at least once among the 300 seeds, or one of the branches above
    // would go unchecked.
    EXPECT_GT(firstTry, 0);
    EXPECT_GT(laterTry, 0);
    EXPECT_GT(fallback, 0);
}

// An independent, plain implementation of the solver's algorithm: labels compared directly
// instead of the compatibility table, a FIFO deque, whole-state snapshots instead of the journal
// and a linear scan for the observed cell instead of the lazy heap.
class ReferenceSolver {
public:
    // Copies the domains out of the grid, so it must be constructed before the solver narrows that
    // same grid. The set is held by reference and has to outlive this object.
    ReferenceSolver(const TileSet& set, const WfcGrid& grid)
        : m_set(set),
          m_width(grid.Width),
          m_height(grid.Height),
          m_count(set.Count()),
          m_cells(grid.State.CellCount())
    {
        for (int c = 0; c < m_cells; ++c) {
            std::vector<bool> d(static_cast<std::size_t>(m_count));
            for (int k = 0; k < m_count; ++k)
                d[static_cast<std::size_t>(k)] =
                    (grid.State.Domain(c)[static_cast<std::size_t>(k / 64)] >> (k % 64)) & 1;
            m_domains.push_back(d);
        }
        m_fixed.assign(static_cast<std::size_t>(m_cells), false);
    }

    // Settles the starting restrictions first, then repeatedly observes one cell and propagates
    // until each cell is fixed or has fewer than two candidates. Results depend on this order, so
    // a change here must be matched in the solver.
    WfcSolveResult Run(std::uint64_t seed, const WfcTopology& topology)
    {
        for (int c = 0; c < m_cells; ++c) {
            const int n = CountOf(c);
            if (n == 0) {
                ++m_result.Contradictions;
                Fallback(c);
            } else if (n < m_count) {
                // A cell that still allows the whole set is not queued; its constraints come into
                // play only once a neighbour or an observation narrows it.
                m_queue.push_back(c);
            }
        }
        // No attempt is open yet and there is nothing to roll back to, so a cell that runs empty
        // here becomes a fallback at once.
        Propagate(false);
        for (;;) {
            int best = -1;
            // The strict comparison keeps the earlier cell on equal counts, which gives the
            // lowest-cell rule.
            for (int c = 0; c < m_cells; ++c)
                if (!m_fixed[static_cast<std::size_t>(c)] && CountOf(c) >= 2 &&
                    (best < 0 || CountOf(c) < CountOf(best)))
                    best = c;
            if (best < 0)
                break;
            std::vector<int> candidates;
            std::vector<std::int32_t> weights;
            // Candidates are collected in ascending tile index. The draw returns a position in
            // this list, so another order would turn the same number into another tile. The list
            // stays valid for each retry because the snapshot restores the domain it came from.
            for (int k = 0; k < m_count; ++k)
                if (m_domains[static_cast<std::size_t>(best)][static_cast<std::size_t>(k)]) {
                    candidates.push_back(k);
                    weights.push_back(m_set.Weights()[static_cast<std::size_t>(k)]);
                }
            for (int attempt = 0;; ++attempt) {
                DeterministicRng rng(topology.CellSeed(seed, best, attempt));
                const int pick = candidates[static_cast<std::size_t>(rng.WeightedPick(weights))];
                // Taken before the observed cell is narrowed, so a rollback gives back this cell's
                // candidates along with those of its neighbours.
                const auto snapshot = m_domains;
                auto& d = m_domains[static_cast<std::size_t>(best)];
                std::fill(d.begin(), d.end(), false);
                d[static_cast<std::size_t>(pick)] = true;
                m_queue.push_back(best);
                // On success the narrowed domains stay and the outer loop looks for the next cell.
                if (Propagate(true))
                    break;
                ++m_result.Contradictions;
                m_domains = snapshot;
                // Attempts count from 0, so 8 is the ninth. The restore has already run, so the
                // neighbours keep the candidates they had before the observation and are not
                // constrained by the fallback.
                if (attempt == 8) {
                    Fallback(best);
                    break;
                }
            }
        }
        return m_result;
    }

    // Follows the same convention as GetTileId, so both results can be compared directly: an id
    // when one candidate is left, otherwise -1.
    std::vector<std::int32_t> Ids() const
    {
        std::vector<std::int32_t> ids;
        for (int c = 0; c < m_cells; ++c) {
            int id = -1;
            if (CountOf(c) == 1)
                for (int k = 0; k < m_count; ++k)
                    if (m_domains[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)])
                        id = m_set.Tiles()[static_cast<std::size_t>(k)].Id;
            ids.push_back(id);
        }
        return ids;
    }

private:
    int CountOf(int c) const
    {
        return static_cast<int>(std::count(m_domains[static_cast<std::size_t>(c)].begin(),
                                           m_domains[static_cast<std::size_t>(c)].end(), true));
    }

    // Puts the fallback tile in place even if the cell's domain had excluded it. Marking the cell
    // as fixed takes it out of propagation in both directions, so it neither limits its neighbours
    // nor is limited by them. The caller counts the contradiction.
    void Fallback(int c)
    {
        auto& d = m_domains[static_cast<std::size_t>(c)];
        std::fill(d.begin(), d.end(), false);
        d[static_cast<std::size_t>(m_set.FallbackIndex())] = true;
        m_fixed[static_cast<std::size_t>(c)] = true;
        ++m_result.Fallbacks;
    }

    // A cell already waiting keeps its place. The order matters outside an attempt: whichever cell
    // empties first becomes a fallback and stops constraining the rest.
    void Enqueue(int c)
    {
        if (std::find(m_queue.begin(), m_queue.end(), c) == m_queue.end())
            m_queue.push_back(c);
    }

    // Removes unsupported tiles from neighbours until the queue is empty. With journaling on, the
    // first empty cell ends the run with false and the caller must restore its snapshot; with it
    // off, that cell becomes a fallback and the work goes on.
    bool Propagate(bool journaling)
    {
        static constexpr int dx[4] = {0, 1, 0, -1};
        static constexpr int dy[4] = {-1, 0, 1, 0};
        while (!m_queue.empty()) {
            const int c = m_queue.front();
            m_queue.pop_front();
            // A cell can be queued and then turned into a fallback before its turn comes; it must
            // not constrain anyone after that.
            if (m_fixed[static_cast<std::size_t>(c)])
                continue;
            const int x = c % m_width, y = c / m_width;
            for (int s = 0; s < 4; ++s) {
                const int nx = x + dx[s], ny = y + dy[s];
                if (nx < 0 || nx >= m_width || ny < 0 || ny >= m_height)
                    continue;
                const int n = nx + ny * m_width;
                if (m_fixed[static_cast<std::size_t>(n)])
                    continue;
                // The side of the neighbour that faces back: East (1) gives 3, West, and West (3)
                // gives 5 % 4 = 1, East.
                const int t = (s + 2) % 4;
                bool changed = false;
                for (int l = 0; l < m_count; ++l) {
                    if (!m_domains[static_cast<std::size_t>(n)][static_cast<std::size_t>(l)])
                        continue;
                    // Tile l stays if at least one tile still possible in c has the same label on
                    // the shared edge.
                    bool supported = false;
                    for (int k = 0; k < m_count && !supported; ++k)
                        supported = m_domains[static_cast<std::size_t>(c)][static_cast<std::size_t>(k)] &&
                                    m_set.Tiles()[static_cast<std::size_t>(k)].Port(s) ==
                                        m_set.Tiles()[static_cast<std::size_t>(l)].Port(t);
                    if (!supported) {
                        m_domains[static_cast<std::size_t>(n)][static_cast<std::size_t>(l)] = false;
                        changed = true;
                    }
                }
                if (!changed)
                    continue;
                // A domain that shrank but is not empty may now constrain its own neighbours, so
                // the cell is queued again.
                if (CountOf(n) >= 1) {
                    Enqueue(n);
                    continue;
                }
                if (journaling) {
                    // Cells still waiting belong to the failed attempt; left in place, they would
                    // be processed after the rollback as part of the next one.
                    m_queue.clear();
                    return false;
                }
                // The remaining sides of c are still handled after this, since a fallback does not
                // stop the loop.
                ++m_result.Contradictions;
                Fallback(n);
            }
        }
        return true;
    }

    const TileSet& m_set;
    int m_width, m_height, m_count, m_cells;
    // Indexed by cell and then by tile index.
    std::vector<std::vector<bool>> m_domains;
    // Cells that hold the fallback tile. A cell decided normally is not marked, because it still
    // has to constrain its neighbours.
    std::vector<bool> m_fixed;
    std::deque<int> m_queue;
    WfcSolveResult m_result;
};

TEST(WfcSolverTest, MatchesPlainReferenceOnRandomProblems)
{
    // Sets of up to 16 label values take the solver's packed path; the wide sets (17-40 values)
    // the compatibility rows. Each kind must agree with the reference and reach rollback and
    // fallback often.
    struct Case {
        int Rounds;
        int FirstLabels; // labels = FirstLabels + a draw below LabelSpread
        int LabelSpread;
        // The path that more than half of the rounds must take, not a promise for each single
        // round.
        bool Packed;
        // Lower bounds on the number of rounds, not of events: a round with five contradictions
        // counts once.
        int MinContradictions;
        int MinFallbacks;
    };
    // The first case draws 1 to 3 labels, the second 17 to 40.
    constexpr Case Cases[] = {
        {400, 1, 3, true, 40, 20},
        {150, 17, 24, false, 15, 8},
    };
    // A fixed seed repeats the same problems on each run. All problems come from this one
    // sequence, so an added or removed draw changes everything after it and may shift the counts
    // checked below.
    DeterministicRng gen(2024);
    for (const Case& test : Cases) {
        int withContradictions = 0, withFallbacks = 0, ofKind = 0;
        for (int round = 0; round < test.Rounds; ++round) {
            // Every fourth round allows up to 80 tiles, enough to need a second mask word; the
            // others stay at 12 or fewer.
            const int tileCount = 1 + gen.NextInt(round % 4 == 0 ? 80 : 12);
            const int labels = test.FirstLabels + gen.NextInt(test.LabelSpread);
            TileSetBuilder b(4);
            for (int i = 0; i < tileCount; ++i) {
                // Descending ids: index and id order differ. Draws in a fixed order: weight, N, E, S, W.
                const std::int32_t weight = 1 + gen.NextInt(20);
                // Each label is drawn in its own statement because C++ leaves the order in which
                // function arguments are evaluated open.
                const auto n = static_cast<std::uint16_t>(gen.NextInt(labels));
                const auto e = static_cast<std::uint16_t>(gen.NextInt(labels));
                const auto s = static_cast<std::uint16_t>(gen.NextInt(labels));
                const auto w = static_cast<std::uint16_t>(gen.NextInt(labels));
                b.Add(Tile(1000 - 3 * i, weight, n, e, s, w));
            }
            b.SetFallback(1000 - 3 * gen.NextInt(tileCount));
            const auto set = b.Build();
            // A wide set whose few tiles happen to use few values is packed all the same.
            ASSERT_EQ(set->ValuesPacked(), set->ValueCount() <= TileSet::PackedSideBits) << "round " << round;
            ofKind += set->ValuesPacked() == test.Packed;
            WfcGrid grid(set, 1 + gen.NextInt(9), 1 + gen.NextInt(9));
            for (int c = 0; c < grid.State.CellCount(); ++c) {
                // One cell in ten on average is forced, two in ten are restricted and the rest
                // keep the whole set. Forced neighbours may well clash, which brings in
                // contradictions before any observation.
                const int roll = gen.NextInt(10);
                if (roll == 0) {
                    grid.State.ForceTile(c, 1000 - 3 * gen.NextInt(tileCount));
                } else if (roll <= 2) {
                    // Each tile is kept with a chance of one in three, so the list can come out
                    // empty and leave a cell with no candidates from the start.
                    std::vector<std::int32_t> ids;
                    for (int i = 0; i < tileCount; ++i)
                        if (gen.NextInt(3) == 0)
                            ids.push_back(1000 - 3 * i);
                    grid.State.RestrictTo(c, ids);
                }
            }
            const std::uint64_t seed = gen.NextUInt64();
            ReferenceSolver reference(*set, grid);
            // Runs on its own copy of the domains and takes only the cell seeds from the grid, so
            // the grid is still untouched when the real solver gets it.
            const WfcSolveResult expected = reference.Run(seed, grid.Topology);
            const WfcSolveResult got = WfcSolver::Solve(set, grid, seed);
            ASSERT_EQ(got, expected) << "round " << round;
            ASSERT_EQ(Tiles(grid), reference.Ids()) << "round " << round;
            // Agreement alone would also hold if both left a cell open, so each cell is checked
            // for a tile as well.
            for (std::int32_t id : Tiles(grid))
                ASSERT_NE(id, -1);
            withContradictions += got.Contradictions > 0;
            withFallbacks += got.Fallbacks > 0;
        }
        // Wide rounds with few tiles can use 16 values or fewer and then count as packed, so a
        // majority is asked for rather than all rounds.
        EXPECT_GT(ofKind, test.Rounds / 2) << test.FirstLabels;
        // The problems exercise rollback and fallback, not only easy solves.
        EXPECT_GT(withContradictions, test.MinContradictions) << test.FirstLabels;
        EXPECT_GT(withFallbacks, test.MinFallbacks) << test.FirstLabels;
    }
}

TEST(WfcSolverTest, SameInputsGiveSameTilesAndSeedsDiffer)
{
    TileSetBuilder b(4);
    for (int i = 0; i < 40; ++i) {
        b.Add(Tile(i, 1 + i % 7, static_cast<std::uint16_t>(i % 3), static_cast<std::uint16_t>(i / 3 % 3),
                   static_cast<std::uint16_t>(i / 9 % 3), static_cast<std::uint16_t>((i + 1) % 3)));
    }
    const auto set = b.Build();
    const auto solve = [&](std::uint64_t seed) {
        WfcGrid grid(set, 12, 9);
        // Cell 50 is (2, 4) on the 12-wide grid: 4 * 12 + 2.
        grid.State.ForceTile(50, 17);
        const WfcSolveResult r = WfcSolver::Solve(set, grid, seed);
        auto ids = Tiles(grid);
        // The counters are appended to the ids so that one comparison covers them too.
        ids.push_back(r.Contradictions);
        ids.push_back(r.Fallbacks);
        return ids;
    };
    EXPECT_EQ(solve(42), solve(42));
    // Guards against a solver that ignores its seed, which the equality above would not notice.
    EXPECT_NE(solve(42), solve(43));
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Wfc
