/*
 * Checks a world that hands out locally generated chunks, queues a checksum check for those it
 * reads, and lays corrections over them. Reading with TryGetChunk queues a chunk,
 * DrainPendingChecks turns the queue into checksums of the generated voxels, and ApplyCorrection
 * swaps in a replacement chunk that later reads return. Moving the focus forgets queue marks and
 * corrections beyond a radius of 4 chunks. Chunks already handed out must never change, which the
 * last test checks with readers and a writer running at once.
 */
#include "client/world/VerifiedWorld.hpp"

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/world/GeneratedChunkSource.hpp"
#include "core/Errors.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client::World {
namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;
using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;
using Protocol::Messages::ChunkCorrectionMsg;
using Protocol::Messages::VoxelDelta;

// The source and the expected chunks both use this seed, so a freshly made terrain chunk can serve
// as the reference for what the world returns.
constexpr std::uint64_t VerifiedSeed = 42;

ChunkCorrectionMsg Deltas(const ChunkCoord& coord, std::vector<VoxelDelta> deltas)
{
    ChunkCorrectionMsg m;
    m.Coord = coord;
    m.Mode = ChunkCorrectionMsg::DeltaMode;
    m.Deltas = std::move(deltas);
    return m;
}

// Fills the whole payload with one material, 32768 voxels or 32 x 32 x 32. Tests that need a
// damaged payload change a copy of it.
ChunkCorrectionMsg Full(const ChunkCoord& coord, std::uint16_t id)
{
    ChunkCorrectionMsg m;
    m.Coord = coord;
    m.Mode = ChunkCorrectionMsg::FullMode;
    m.Full.assign(ChunkCorrectionMsg::FullVoxelCount, id);
    return m;
}

// A verified world over the generated source with terrain chunks of one seed, kept in memory
// only, counting generations.
class VerifiedWorldTest : public ::testing::Test {
protected:
    VerifiedWorldTest()
    {
        // With the cache on disk disabled, no run can find chunks left by an earlier one, which
        // would upset the generation counts.
        const Core::Worlds::GenChunkCacheOptions memoryOnly{.Enabled = false};
        m_baseline = std::make_shared<GeneratedChunkSource>(VerifiedSeed, 4, 256, 1 << 30, memoryOnly,
                                                            [this](const ChunkCoord& c) {
                                                                // The source may call this from more than one
                                                                // thread, as the concurrency test reads with
                                                                // sixteen; hence the atomic counter.
                                                                ++m_generated;
                                                                return TestFixtures::MakeTerrainChunk(VerifiedSeed, c);
                                                            });
        // The world shares the source with the fixture, so tests can evict chunks behind its back
        // and look at the focus it passed on.
        m_world = std::make_unique<VerifiedWorld>(m_baseline, 4);
    }

    // Declared before the source, and so destroyed after it, because the source's generator
    // callback writes to this counter.
    std::atomic<int> m_generated{0};
    std::shared_ptr<GeneratedChunkSource> m_baseline;
    std::unique_ptr<VerifiedWorld> m_world;
};

TEST_F(VerifiedWorldTest, AChunkReadManyTimesIsQueuedOnceUntilFocusDropsIt)
{
    const ChunkCoord c(1, 0, 1);
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(m_world->TryGetChunk(c), nullptr);
    EXPECT_EQ(m_world->PendingCount(), 1);
    const auto checks = m_world->DrainPendingChecks(64);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].Coord, c);
    // The expected checksum comes from a chunk generated independently of the world.
    EXPECT_EQ(checks[0].Checksum, TestFixtures::MakeTerrainChunk(VerifiedSeed, c)->ComputeChecksum());
    EXPECT_EQ(m_world->CheckedCount(), 1);

    m_world->TryGetChunk(c);
    EXPECT_EQ(m_world->PendingCount(), 0) << "sent once; not queued again while nearby";
    EXPECT_TRUE(m_world->DrainPendingChecks(64).empty());

    // A first focus near the chunk, so that the next call is a real move away from it.
    m_world->SetFocus({1, 0, 1});
    m_world->SetFocus({20, 0, 1}); // 19 chunks away: beyond the radius of 4
    m_world->TryGetChunk(c);
    EXPECT_EQ(m_world->PendingCount(), 1) << "dropped beyond the radius, so queued again";
    // The "if ready" reads never queue.
    m_world->TryGetChunkIfReady({2, 0, 1});
    m_world->TryGetChunk({2, 0, 1});
    m_world->TryGetChunkIfReady({3, 0, 1});
    // The two are the chunk dropped above and (2, 0, 1). The latter was queued by its plain read,
    // the "if ready" read before it having left no mark, and (3, 0, 1) was never read plainly.
    // Both lie far from the focus: distance does not keep a read from being queued.
    EXPECT_EQ(m_world->PendingCount(), 2);
}

TEST_F(VerifiedWorldTest, DrainingHandsOutAtMostMaxOldestFirst)
{
    std::vector<ChunkCoord> order;
    for (int i = 0; i < 100; ++i) {
        // Gives 100 different coordinates in a 10 x 10 square; a repeated one would be queued only
        // once and spoil the counts.
        order.push_back({i % 10, 0, i / 10});
        m_world->TryGetChunk(order.back());
    }
    const auto first = m_world->DrainPendingChecks(64);
    ASSERT_EQ(first.size(), 64u);
    EXPECT_EQ(m_world->PendingCount(), 36);
    EXPECT_EQ(m_world->CheckedCount(), 64);
    for (std::size_t i = 0; i < first.size(); ++i)
        EXPECT_EQ(first[i].Coord, order[i]);
    const auto second = m_world->DrainPendingChecks(64);
    EXPECT_EQ(second.size(), 36u);
    // The second call goes on exactly where the first stopped, with the 65th chunk read.
    EXPECT_EQ(second.front().Coord, order[64]);
    EXPECT_EQ(m_world->CheckedCount(), 100);
    EXPECT_TRUE(m_world->DrainPendingChecks(64).empty());
    EXPECT_EQ(m_world->VerificationSummary(), "chunk verification: 100 checked, 0 corrected");
}

TEST_F(VerifiedWorldTest, AChunkGoneFromTheBaselineIsSkippedAndQueuedAgainOnItsNextRead)
{
    m_world->TryGetChunk({0, 0, 0});
    m_world->TryGetChunk({9, 0, 0});
    // Evicts (9, 0, 0) from the source's cache alone. The world is not told and still has the
    // chunk in its queue.
    EXPECT_EQ(m_baseline->Cache().EvictOutside({0, 0, 0}, 1), 1);
    const int generated = m_generated;
    const auto checks = m_world->DrainPendingChecks(64);
    ASSERT_EQ(checks.size(), 1u);
    EXPECT_EQ(checks[0].Coord, ChunkCoord(0, 0, 0));
    EXPECT_EQ(m_generated, generated) << "the evicted chunk was not generated again for its check";
    // The skipped chunk is not counted as checked.
    EXPECT_EQ(m_world->CheckedCount(), 1);

    // This read generates the chunk anew. It is queued only because skipping it also removed its
    // mark as already asked about; otherwise it would never be checked while nearby.
    m_world->TryGetChunk({9, 0, 0});
    const auto again = m_world->DrainPendingChecks(64);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Coord, ChunkCoord(9, 0, 0));
}

TEST_F(VerifiedWorldTest, DeltaCorrectionsStartFromTheGeneratedVoxelsAndStack)
{
    const ChunkCoord c(2, 1, -3);
    const Chunk32Ptr generated = m_world->TryGetChunk(c);
    // A copy of the voxels, not another pointer: only this can show whether the shared chunk was
    // altered in place.
    const Chunk32 before = *generated;

    ASSERT_EQ(m_world->ApplyCorrection(Deltas(c, {{1, 2, 3, Ids::Glass}, {31, 31, 31, Ids::Stone}})), c);
    const Chunk32Ptr once = m_world->TryGetChunk(c);
    ASSERT_NE(once, generated);
    EXPECT_EQ(once->Get(1, 2, 3), Ids::Glass);
    EXPECT_EQ(once->Get(31, 31, 31), Ids::Stone);
    EXPECT_EQ(once->Get(5, 5, 5), before.Get(5, 5, 5));
    EXPECT_EQ(generated->Voxels, before.Voxels) << "the generated chunk handed out never changes";

    // Material 0 is air, so a delta can also remove a voxel set by an earlier correction.
    ASSERT_EQ(m_world->ApplyCorrection(Deltas(c, {{1, 2, 3, 0}, {4, 4, 4, Ids::BrickRed}})), c);
    const Chunk32Ptr twice = m_world->TryGetChunk(c);
    ASSERT_NE(twice, once) << "a new chunk is swapped in";
    EXPECT_EQ(twice->Get(1, 2, 3), Ids::Air);
    EXPECT_EQ(twice->Get(4, 4, 4), Ids::BrickRed);
    EXPECT_EQ(twice->Get(31, 31, 31), Ids::Stone) << "applied on top of the first correction";
    EXPECT_EQ(once->Get(1, 2, 3), Ids::Glass) << "the chunk handed out before keeps its voxels";
    // Counts corrected chunks, not messages: two corrections of one chunk make 1.
    EXPECT_EQ(m_world->CorrectedCount(), 1);

    // Readers see the corrected voxels; checks still carry the generated checksum.
    const auto origin = c.Origin();
    // The chunk's origin is (64, 32, -96), so this asks for z = -92. Finding the chunk takes
    // division rounding down, to -3; rounding towards zero would give -2 and read the neighbour.
    EXPECT_TRUE(m_world->IsSolidAt(origin.X + 4, origin.Y + 4, origin.Z + 4));
    EXPECT_TRUE(m_world->IsSolidAtIfReady(origin.X + 31, origin.Y + 31, origin.Z + 31));
    EXPECT_EQ(m_world->TryGetChunkIfReady(c), twice);
    EXPECT_TRUE(m_world->IsChunkReady(c));
    const auto checks = m_world->DrainPendingChecks(64);
    ASSERT_EQ(checks.size(), 1u);
    // The correction came before the drain, yet the check describes what was generated, so the
    // checksum has to come from the source and not from the corrected chunk.
    EXPECT_EQ(checks[0].Checksum, before.ComputeChecksum());
}

TEST_F(VerifiedWorldTest, AFullCorrectionReplacesTheChunkAndItsEmptiness)
{
    const ChunkCoord ground(0, 0, 0);
    m_world->TryGetChunk(ground);
    ASSERT_EQ(m_world->ApplyCorrection(Full(ground, Ids::Air)), ground);
    EXPECT_TRUE(m_world->TryGetChunk(ground)->IsEmpty);
    EXPECT_FALSE(m_world->IsSolidAt(0, 0, 0));

    const ChunkCoord sky(0, 5, 0);
    ASSERT_TRUE(m_world->TryGetChunk(sky)->IsEmpty);
    auto message = Full(sky, Ids::Air);
    // The payload uses the same voxel order as the chunk itself, so the chunk's own index function
    // finds the place.
    message.Full[Chunk32::Index(7, 8, 9)] = Ids::Water;
    ASSERT_EQ(m_world->ApplyCorrection(message), sky);
    const auto corrected = m_world->TryGetChunk(sky);
    EXPECT_FALSE(corrected->IsEmpty);
    EXPECT_EQ(corrected->Get(7, 8, 9), Ids::Water);
    EXPECT_EQ(corrected->Coord(), sky);

    // A delta correction of a chunk never read generates it first; the chunk ends up all air.
    const ChunkCoord unread(1, 5, 0);
    const int generated = m_generated;
    // Deltas apply in the order listed, and the later one for the same voxel wins. Stone followed
    // by air leaves nothing, so marking the chunk as filled at the first solid delta would be
    // wrong.
    ASSERT_EQ(m_world->ApplyCorrection(Deltas(unread, {{0, 0, 0, Ids::Stone}, {0, 0, 0, Ids::Air}})), unread);
    EXPECT_EQ(m_generated, generated + 1);
    EXPECT_TRUE(m_world->TryGetChunk(unread)->IsEmpty) << "emptiness is recomputed from the content";
}

TEST_F(VerifiedWorldTest, MovingAwayDropsCorrectionsAndReadersSeeGeneratedVoxelsAgain)
{
    const ChunkCoord c(0, 0, 0);
    const auto generated = m_world->TryGetChunk(c);
    m_world->SetFocus({0, 0, 0});
    m_world->ApplyCorrection(Full(c, Ids::Glass));
    m_world->ApplyCorrection(Full({3, 0, 0}, Ids::Glass));
    // The radius is inclusive. At focus 4 the first chunk is just kept; at 5 it is out, while (3,
    // 0, 0) is only 2 away and keeps its glass.
    m_world->SetFocus({4, 0, 0}); // (0, 0, 0) is at 4: still within the radius
    EXPECT_EQ(m_world->CorrectedCount(), 2);
    m_world->SetFocus({5, 0, 0});
    EXPECT_EQ(m_world->CorrectedCount(), 1);
    // Compares the voxels rather than the pointers, as it does not matter whether the source
    // returns the same object or generates an equal one.
    EXPECT_EQ(m_world->TryGetChunk(c)->Voxels, generated->Voxels);
    EXPECT_EQ(m_world->TryGetChunk({3, 0, 0})->Get(0, 0, 0), Ids::Glass);
    EXPECT_EQ(m_baseline->Cache().CurrentFocus()->X, 5) << "the focus reaches the baseline";
}

TEST_F(VerifiedWorldTest, MaterialIdsBelow512AreKeptAndLargerOnesRefused)
{
    const ChunkCoord c(0, 0, 0);
    const auto generated = m_world->TryGetChunk(c);
    // 21 is a slot the material table leaves unused: it reads as the default material.
    ASSERT_FALSE(Core::Voxels::MaterialRegistry::IsRegistered(21));
    // The limit is the size of the table, 512, and not whether a material is registered: both the
    // unused 21 and the last id, 511, are accepted and stored unchanged.
    ASSERT_EQ(m_world->ApplyCorrection(Deltas(c, {{0, 0, 0, 21}, {1, 0, 0, 511}})), c);
    EXPECT_EQ(m_world->TryGetChunk(c)->Get(0, 0, 0), 21);
    EXPECT_FALSE(m_world->IsSolidAt(0, 0, 0));
    EXPECT_FALSE(m_world->IsSolidAt(1, 0, 0));

    // Held so that the loop below can compare pointers; even an equal but newly made chunk would
    // count as a change.
    const auto kept = m_world->TryGetChunk(c);
    struct Case {
        ChunkCorrectionMsg Message;
        const char* Error;
    };
    auto shortFull = Full(c, Ids::Stone);
    shortFull.Full.pop_back();
    auto badFull = Full(c, Ids::Stone);
    badFull.Full[100] = 512;
    auto badMode = Deltas(c, {});
    badMode.Mode = 2;
    // The first case puts a valid delta before the bad one, so a correction has to be checked in
    // full before any of it takes effect. In the third, y = 32 is the first position outside a
    // chunk.
    const Case cases[] = {
        {Deltas(c, {{0, 0, 0, Ids::Stone}, {2, 2, 2, 512}}), "Material id 512 outside the material table."},
        {Deltas(c, {{0, 0, 0, 65535}}), "Material id 65535 outside the material table."},
        {Deltas(c, {{0, 32, 0, Ids::Stone}}), "Voxel delta position (0,32,0) outside chunk."},
        {badFull, "Material id 512 outside the material table."},
        {shortFull, "Full payload must be exactly 32768 voxels, got 32767."},
        {badMode, "Unknown correction mode 2."},
    };
    for (const Case& k : cases) {
        try {
            m_world->ApplyCorrection(k.Message);
            ADD_FAILURE() << "accepted: " << k.Error;
        } catch (const Core::InvalidDataError& e) {
            // The whole text is compared, so rewording a message means changing it here too.
            EXPECT_STREQ(e.what(), k.Error);
        }
        EXPECT_EQ(m_world->TryGetChunk(c), kept) << "a refused correction changes nothing";
    }
    EXPECT_EQ(m_world->TryGetChunk(c)->Get(0, 0, 0), 21);
    (void)generated;
}

TEST_F(VerifiedWorldTest, CorrectionsOfChunksNeverQueuedAreCappedAndCounted)
{
    const int cap = VerifiedWorld::MaxUnaskedCorrections;
    // Spread over the radius of 4 around the origin (9 x 9 x 9 chunks).
    std::vector<ChunkCoord> unasked;
    // X runs fastest, then Y, then Z, from (-4, -4, -4) upwards: number 9 is (-4, -3, -4). The
    // coordinates stay distinct and within the radius as long as the cap plus 5 is at most 729.
    for (int i = 0; i < cap + 5; ++i)
        unasked.push_back({i % 9 - 4, (i / 9) % 9 - 4, i / 81 - 4});
    m_world->SetFocus({0, 0, 0});
    for (int i = 0; i < cap; ++i)
        ASSERT_EQ(m_world->ApplyCorrection(Full(unasked[static_cast<std::size_t>(i)], Ids::Stone)),
                  unasked[static_cast<std::size_t>(i)]);
    // The message itself is valid, so this is no error: the result is empty and the refusal is
    // counted, where a malformed correction throws.
    EXPECT_EQ(m_world->ApplyCorrection(Full(unasked[static_cast<std::size_t>(cap)], Ids::Stone)), std::nullopt);
    EXPECT_EQ(m_world->ApplyCorrection(Full(unasked[static_cast<std::size_t>(cap + 1)], Ids::Stone)), std::nullopt);
    EXPECT_EQ(m_world->RefusedUnaskedCount(), 2);
    EXPECT_EQ(m_world->CorrectedCount(), cap);
    const ChunkCoord refused = unasked[static_cast<std::size_t>(cap)];
    // This read does more than compare. It queues the chunk, and that is why the same correction
    // succeeds in the next check.
    EXPECT_EQ(m_world->TryGetChunk(refused)->Voxels, TestFixtures::MakeTerrainChunk(VerifiedSeed, refused)->Voxels)
        << "a refused correction left the generated voxels";
    EXPECT_EQ(m_world->ApplyCorrection(Full(refused, Ids::Stone)), refused) << "read, so now asked about";

    // A held one may be corrected again, and chunks the client did queue are always taken.
    EXPECT_EQ(m_world->ApplyCorrection(Full(unasked[0], Ids::Glass)), unasked[0]);
    const ChunkCoord asked(4, 4, 4);
    m_world->TryGetChunk(asked);
    EXPECT_EQ(m_world->ApplyCorrection(Full(asked, Ids::Glass)), asked);
    EXPECT_EQ(m_world->RefusedUnaskedCount(), 2);
    // The cap, plus the chunk refused first and read later, plus the one read before its
    // correction.
    EXPECT_EQ(m_world->CorrectedCount(), cap + 2);

    // Moving away drops the held ones and makes room again.
    m_world->SetFocus({100, 0, 0});
    EXPECT_EQ(m_world->CorrectedCount(), 0);
    EXPECT_EQ(m_world->ApplyCorrection(Full({100, 0, 0}, Ids::Stone)), ChunkCoord(100, 0, 0));
}

TEST_F(VerifiedWorldTest, ConcurrencySixteenReadersAndACorrectionWriter)
{
    // Every correction fills a whole chunk with one material, so a reader that ever sees two
    // materials in one corrected chunk saw it change under it.
    const std::vector<ChunkCoord> coords = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}, {2, 0, 2}};
    // Copies of the generated chunks, made before the threads start; afterwards they are only read
    // and need no lock.
    std::vector<Chunk32> generated;
    for (const auto& c : coords)
        generated.push_back(*m_world->TryGetChunk(c));
    m_world->SetFocus({0, 0, 0});
    const std::uint16_t materials[] = {Ids::Stone, Ids::Glass, Ids::BrickRed, Ids::Water};

    // A reader may see the generated chunk or a corrected one, which is all one material;
    // anything else is a chunk that changed while it was read.
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<long> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 16; ++t) {
        readers.emplace_back([&, t] {
            // Each reader starts at a different chunk, so they are spread over all six from the
            // beginning.
            std::size_t k = static_cast<std::size_t>(t);
            while (!stop.load()) {
                const std::size_t i = k++ % coords.size();
                const ChunkCoord c = coords[i];
                // The counter has already moved on here. With six chunks this means that those at
                // even indices are read plainly and those at odd ones with the "if ready" call.
                const Chunk32Ptr chunk = (k % 2) ? m_world->TryGetChunk(c) : m_world->TryGetChunkIfReady(c);
                m_world->IsSolidAt(static_cast<std::int64_t>(c.X) * 32 + 5, static_cast<std::int64_t>(c.Y) * 32 + 5,
                                   static_cast<std::int64_t>(c.Z) * 32 + 5);
                m_world->IsChunkReady(c);
                // An "if ready" read may have nothing to give.
                if (chunk) {
                    const std::uint16_t first = chunk->Voxels[0];
                    bool uniform = true;
                    for (std::uint16_t v : chunk->Voxels)
                        uniform = uniform && v == first;
                    // Mixed voxels are allowed only if they equal the generated terrain. Half of
                    // one correction and half of another, or terrain partly overwritten, fails
                    // both conditions.
                    if (!uniform && chunk->Voxels != generated[i].Voxels)
                        ++torn;
                }
                ++reads;
            }
        });
    }

    // The writer: full and whole-chunk delta corrections in turn, with checks drained between.
    std::vector<VoxelDelta> every;
    every.reserve(Chunk32::VoxelCount);
    for (int i = 0; i < 200; ++i) {
        const ChunkCoord c = coords[static_cast<std::size_t>(i) % coords.size()];
        const std::uint16_t id = materials[i % 4];
        // Even turns send stone or red brick as full payloads, odd ones glass or water as deltas.
        if (i % 2 == 0) {
            m_world->ApplyCorrection(Full(c, id));
        } else {
            every.clear();
            // The deltas cover all 32768 voxels, so the result is one material whatever lay below.
            // Leaving any out would mix two materials, and the readers would report it as torn.
            for (std::uint8_t y = 0; y < 32; ++y)
                for (std::uint8_t z = 0; z < 32; ++z)
                    for (std::uint8_t x = 0; x < 32; ++x)
                        every.push_back({x, y, z, id});
            m_world->ApplyCorrection(Deltas(c, every));
        }
        // Draining competes with the readers, who fill the same queue.
        m_world->DrainPendingChecks(64);
        // The focus moves only between x = 0, 2 and 1, which keeps all six chunks within the
        // radius. None of their corrections is dropped, as the final check needs.
        if (i % 50 == 0)
            m_world->SetFocus({i % 3, 0, 0});
    }
    // Let the readers run at least a little after the last correction.
    const long target = reads.load() + 1000;
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return reads.load() >= target; }, "1000 more reads of the readers"));
    // Must come before the joins, since the readers loop until they see it.
    stop = true;
    for (auto& reader : readers)
        reader.join();
    EXPECT_EQ(torn.load(), 0);
    // With 200 turns over six chunks each one was corrected at least 33 times, so two distant
    // voxels must now agree.
    for (const auto& c : coords) {
        const auto chunk = m_world->TryGetChunk(c);
        EXPECT_EQ(chunk->Get(17, 3, 9), chunk->Get(0, 0, 0)) << "every chunk ends up corrected as a whole";
    }
}

} // namespace
} // namespace Kestrelmoor::Client::World
