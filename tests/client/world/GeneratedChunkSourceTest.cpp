#include "client/world/GeneratedChunkSource.hpp"

#include <atomic>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "client/state/ClientStateDir.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/ScopedEnv.hpp"
#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Voxels::Chunk32Ptr;
using Core::Worlds::ChunkCoord;
using TestFixtures::ScopedEnv;

constexpr std::uint64_t SourceSeed = 1337;

// Terrain chunks of one seed, counting the calls; it fails for coordinates with X = -99.
struct CountingGenerator {
    std::shared_ptr<std::atomic<int>> Calls = std::make_shared<std::atomic<int>>(0);
    GeneratedChunkSource::Generator Fn() const
    {
        return [calls = Calls](const ChunkCoord& c) {
            ++*calls;
            if (c.X == -99)
                throw std::runtime_error("generator failed");
            return TestFixtures::MakeTerrainChunk(SourceSeed, c);
        };
    }
    int Count() const { return Calls->load(); }
};

class GeneratedChunkSourceTest : public ::testing::Test {
protected:
    std::unique_ptr<GeneratedChunkSource> Make(std::int32_t keepRadius = 4, std::int64_t cpuBudget = 1 << 30,
                                               bool diskCache = true)
    {
        const Core::Worlds::GenChunkCacheOptions options{
            .Enabled = diskCache, .DiskCap = GeneratedChunkSource::DiskCapBytes, .ResidentCap = 16 << 20};
        return std::make_unique<GeneratedChunkSource>(SourceSeed, keepRadius, 256, cpuBudget, options,
                                                      m_generator.Fn());
    }

    TestFixtures::TempDirectory m_temp;
    ScopedEnv m_dataDir{"KESTRELMOOR_DATA_DIR", m_temp.Path().c_str()};
    CountingGenerator m_generator;
};

TEST_F(GeneratedChunkSourceTest, IfReadyCallsNeverGenerate)
{
    auto source = Make();
    // A solid voxel of the terrain fixture: deep in chunk Y 0.
    const std::int64_t x = 40, y = 3, z = -20;
    EXPECT_FALSE(source->IsSolidAtIfReady(x, y, z));
    EXPECT_FALSE(source->IsChunkReady({1, 0, -1}));
    EXPECT_EQ(source->TryGetChunkIfReady({1, 0, -1}), nullptr);
    EXPECT_EQ(m_generator.Count(), 0);
    EXPECT_EQ(source->CachedChunkCount(), 0);

    EXPECT_TRUE(source->IsSolidAt(x, y, z)) << "generates the chunk";
    EXPECT_EQ(m_generator.Count(), 1);
    EXPECT_TRUE(source->IsChunkReady({1, 0, -1}));
    EXPECT_TRUE(source->IsSolidAtIfReady(x, y, z));
    const Chunk32Ptr chunk = source->TryGetChunkIfReady({1, 0, -1});
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(source->TryGetChunk({1, 0, -1}), chunk);
    EXPECT_EQ(m_generator.Count(), 1);
    EXPECT_FALSE(source->IsSolidAt(x, 200, z)) << "air high above";
}

TEST_F(GeneratedChunkSourceTest, ChunksComeFromTheGeneratorThroughBothCaches)
{
    auto source = Make();
    ASSERT_NE(source->DiskCache(), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(ClientStateDir::ForSeed(SourceSeed) / "gencache"))
        << "the generation cache lives in the seed's directory of the client state";
    EXPECT_EQ(GeneratedChunkSource::CacheParentDir(SourceSeed), m_temp.Path() / "data-client" / "1337");
    const Chunk32Ptr chunk = source->TryGetChunk({2, 1, 3});
    ASSERT_NE(chunk, nullptr);
    EXPECT_EQ(chunk->Voxels, TestFixtures::MakeTerrainChunk(SourceSeed, {2, 1, 3})->Voxels);
    EXPECT_EQ(source->DiskCache()->GetStats().Misses, 1);
    EXPECT_EQ(source->DiskCache()->GetStats().DiskCap, 0x200000000ll);
    EXPECT_EQ(source->DiskCache()->GetStats().ResidentCap, 16 << 20);
    EXPECT_EQ(source->CachedChunkCount(), 1);
    EXPECT_EQ(source->CpuEstimatedBytes(), 73728);
    EXPECT_EQ(source->CpuBudgetBytes(), 1 << 30);
    source->Cache().ByteBudget(-3);
    EXPECT_EQ(source->CpuBudgetBytes(), 1);
}

TEST_F(GeneratedChunkSourceTest, ASecondRunIsServedFromTheDiskCache)
{
    {
        auto first = Make();
        for (int i = 0; i < 8; ++i)
            first->TryGetChunk({i, 0, 0});
    }
    ASSERT_EQ(m_generator.Count(), 8);
    auto second = Make();
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(second->TryGetChunk({i, 0, 0})->ComputeChecksum(),
                  TestFixtures::MakeTerrainChunk(SourceSeed, {i, 0, 0})->ComputeChecksum());
    EXPECT_EQ(m_generator.Count(), 8) << "nothing generated again";
    EXPECT_EQ(second->DiskCache()->GetStats().Hits, 8);
}

// A world rebuilt for its seed while the old source still lives (a task holds it, or the title
// backdrop showed the seed): the new source shares the open cache instead of finding its
// directory locked, and what the old one generated, written or still pending, is served from it.
TEST_F(GeneratedChunkSourceTest, ASecondSourceOfTheSeedWhileTheFirstLivesSharesItsCache)
{
    testing::internal::CaptureStdout();
    auto first = Make();
    for (int i = 0; i < 4; ++i)
        first->TryGetChunk({i, 0, 0});
    auto second = Make();
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(log.find("[gencache] disabled"), std::string::npos) << log;
    ASSERT_NE(second->DiskCache(), nullptr);
    EXPECT_EQ(second->DiskCache(), first->DiskCache());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(second->TryGetChunk({i, 0, 0})->ComputeChecksum(),
                  TestFixtures::MakeTerrainChunk(SourceSeed, {i, 0, 0})->ComputeChecksum());
    EXPECT_EQ(m_generator.Count(), 4) << "nothing generated again";
    EXPECT_EQ(second->DiskCache()->GetStats().Hits, 4);

    // The old world goes; the new one keeps the cache, and the next run finds every chunk.
    first.reset();
    second->TryGetChunk({9, 0, 0});
    second.reset();
    auto later = Make();
    for (int i : {0, 1, 2, 3, 9})
        later->TryGetChunk({i, 0, 0});
    EXPECT_EQ(m_generator.Count(), 5);
    EXPECT_EQ(later->DiskCache()->GetStats().Hits, 5);
}

TEST_F(GeneratedChunkSourceTest, WithTheDiskCacheOffChunksAreGeneratedDirectly)
{
    auto source = Make(4, 1 << 30, false);
    EXPECT_EQ(source->DiskCache(), nullptr);
    source->TryGetChunk({0, 0, 0});
    source->TryGetChunk({0, 0, 0});
    EXPECT_EQ(m_generator.Count(), 1);
    EXPECT_FALSE(std::filesystem::exists(ClientStateDir::ForSeed(SourceSeed) / "gencache"));
}

TEST_F(GeneratedChunkSourceTest, AGeneratorErrorPropagatesAndTheNextCallTriesAgain)
{
    auto source = Make();
    EXPECT_THROW(source->TryGetChunk({-99, 0, 0}), std::runtime_error);
    EXPECT_THROW(source->IsSolidAt(-99 * 32, 0, 0), std::runtime_error);
    EXPECT_EQ(m_generator.Count(), 2);
    EXPECT_EQ(source->CachedChunkCount(), 0);
    EXPECT_FALSE(source->IsSolidAtIfReady(-99 * 32, 0, 0));
}

// Without a generator of its own the source composes the world of its seed: its chunks are the
// pipeline's, and the composed parts are handed out.
TEST_F(GeneratedChunkSourceTest, TheComposedWorldGeneratesThroughItsPipeline)
{
    const Core::Worlds::GenChunkCacheOptions options{
        .Enabled = true, .DiskCap = GeneratedChunkSource::DiskCapBytes, .ResidentCap = 16 << 20};
    GeneratedChunkSource source(77, 4, 256, 1 << 30, options);
    ASSERT_TRUE(source.Outdoor());
    ASSERT_TRUE(source.Parts().Pipeline);
    EXPECT_EQ(source.Outdoor()->Seed(), 77u);
    const WorldGen::Generation::StandardWorld::Parts reference = WorldGen::Generation::StandardWorld::Compose(77);
    for (const ChunkCoord c : {ChunkCoord{0, 0, 0}, ChunkCoord{3, -1, 2}, ChunkCoord{0, 20, 0}})
        EXPECT_EQ(source.TryGetChunk(c)->Voxels, reference.Pipeline->GenerateChunk(c)->Voxels);
    EXPECT_EQ(source.DiskCache()->GetStats().Misses, 3);
    // The spawn ground (height 8) is solid, the air above it is not.
    EXPECT_TRUE(source.IsSolidAt(0, 5, 0));
    EXPECT_FALSE(source.IsSolidAt(0, 60, 0));
    EXPECT_EQ(m_generator.Count(), 0);
}

// The derived eviction reaches the structures stage with the one keep point: cells beyond the
// radius go while its retained bytes exceed the budget (plan-only cells retain none, so a budget
// of 0 keeps them); without a composed world nothing is asked.
TEST_F(GeneratedChunkSourceTest, EvictColdDerivedDropsZoneCellsFarFromTheKeepPoint)
{
    const Core::Worlds::GenChunkCacheOptions options{
        .Enabled = false, .DiskCap = GeneratedChunkSource::DiskCapBytes, .ResidentCap = 16 << 20};
    GeneratedChunkSource source(77, 4, 256, 1 << 30, options);
    const auto& structures = *source.Parts().Structures;
    for (const auto& [x, z] : {std::pair{0, 0}, std::pair{1, -1}, std::pair{5, 0}, std::pair{-7, 3}})
        structures.GetZoneEntry(x, z);
    EXPECT_EQ(source.EvictColdDerived(100, 100, 0, 0), 0);
    EXPECT_EQ(source.EvictColdDerived(100, 100, 0, -1), 2);
    using Cell = WorldGen::Structures::StructurePopulator::KeepPoint;
    EXPECT_EQ(structures.CachedZones(), (std::vector<Cell>{{0, 0}, {1, -1}}));
    EXPECT_EQ(source.EvictColdDerived(100, 100, 2000, -1), 0) << "both within the radius";
    EXPECT_EQ(source.EvictColdDerived(-3000, 100, 0, -1), 2);
    EXPECT_EQ(Make()->EvictColdDerived(0, 0, 0, -1), 0);
}

TEST_F(GeneratedChunkSourceTest, EvictsAfterAFocusWithinItsBudget)
{
    auto source = Make(1, 8 * 73728);
    for (int i = 0; i < 300; ++i)
        source->TryGetChunk({i, 0, 0});
    EXPECT_EQ(source->CachedChunkCount(), 300) << "no focus yet";
    source->SetFocus({0, 0, 0});
    // 300 insertions left the sweep counter at 44: the 212th insertion from here sweeps.
    for (int i = 300; i < 511; ++i)
        source->TryGetChunk({i, 0, 0});
    EXPECT_EQ(source->CachedChunkCount(), 511);
    source->TryGetChunk({511, 0, 0});
    EXPECT_EQ(source->CachedChunkCount(), 8) << "down to the budget of 8 chunks";
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(source->IsChunkReady({i, 0, 0})) << i << ": the nearest stay";
    EXPECT_FALSE(source->IsChunkReady({8, 0, 0}));
    EXPECT_FALSE(source->IsChunkReady({511, 0, 0}));
    // Evicted chunks come back from the disk cache, not the generator.
    const int generated = m_generator.Count();
    source->TryGetChunk({100, 0, 0});
    EXPECT_EQ(m_generator.Count(), generated);
}

} // namespace
} // namespace Kestrelmoor::Client::World
