// The world build's part in drawing, on Mesa's software OpenGL: a new world of the same seed takes
// over the chunk renderer with its meshes, any other world gets a new one, and generated worlds
// feed their sight field into the renderer's mesh order.
#include "client/app/joining/WorldConstruction.hpp"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/world/DevPatternWorld.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "display/ChunkSettling.hpp"
#include "display/GlTestContext.hpp"
#include "fixtures/TerrainChunk.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Worlds::ChunkCoord;

constexpr glm::dvec3 Eye{16.0, 40.0, 16.0};

// A generated world of the seed without a disk cache, its chunks from the terrain fixture.
std::shared_ptr<World::GeneratedChunkSource> SeedWorld(std::uint64_t seed)
{
    Core::Worlds::GenChunkCacheOptions noDiskCache;
    noDiskCache.Enabled = false;
    return std::make_shared<World::GeneratedChunkSource>(
        seed, 16, 64, 0, noDiskCache, [seed](const ChunkCoord& c) { return TestFixtures::MakeTerrainChunk(seed, c); });
}

class WorldConstructionGlTest : public Tests::GlTest {
protected:
    WorldConstructionGlTest()
    {
        // A small box around the eye: 5 x 5 columns, 12 up and 2 down.
        Options.ViewDistance = 2;
        Options.GenWorkers = 2;
    }

    // Builds the world and returns what it logged.
    std::string Build(std::shared_ptr<World::IChunkSource> source)
    {
        testing::internal::CaptureStdout();
        Construction.BuildWorld(std::move(source), {16.0f, 40.0f, 16.0f}, nullptr);
        return testing::internal::GetCapturedStdout();
    }

    // The retention budgets resolved with a video memory budget of `mb` MiB.
    void ResolveVram(std::int32_t mb)
    {
        ClientOptions budget = Options;
        budget.VramBudgetMb = mb;
        testing::internal::CaptureStdout();
        Construction.Budgets().Resolve(budget, {});
        testing::internal::GetCapturedStdout();
    }

    // Streams at the eye until every chunk of the box is meshed (bounded, so a hang fails).
    void Settle()
    {
        Rendering::ChunkRenderManager& chunks = *View.Chunks();
        chunks.FeedNowSeconds(100.0);
        ASSERT_TRUE(Tests::SettleChunks(chunks, Eye, {0.0f, 0.0f, 1.0f}));
    }

    ClientOptions Options;
    AppClock Clock;
    AppState State;
    WorldView View{Options, Clock};
    WorldConstruction Construction{Options, Clock, State, &View};
};

TEST_F(WorldConstructionGlTest, ASameSeedWorldKeepsTheRenderersMeshesAndAnyOtherWorldStartsAfresh)
{
    EXPECT_NE(Build(SeedWorld(5)).find("[gen] mesh workers 2 (ProcessorCount "), std::string::npos);
    Settle();
    Rendering::ChunkRenderManager* chunks = View.Chunks();
    ASSERT_NE(chunks, nullptr);
    const std::int32_t meshed = chunks->MeshedCount();
    const std::int64_t resident = chunks->ResidentBytes();
    const ChunkCoord surface{0, 1, 0};
    const Rendering::ChunkMeshGpu* gpu = chunks->Find(surface)->Gpu.get();
    ASSERT_EQ(meshed, 5 * 5 * 15);
    ASSERT_GT(resident, 0);
    ASSERT_NE(gpu, nullptr);
    const std::weak_ptr<World::IChunkSource> first = Construction.Current()->Source;

    // The same seed again: the very meshes stay, and nothing is meshed anew.
    chunks->Suspended = true;
    auto again = SeedWorld(5);
    const std::string handOff = Build(again);
    EXPECT_EQ(handOff, "[world] same-seed handoff (5) - renderer + 375 meshes reused\n");
    ASSERT_EQ(View.Chunks(), chunks);
    EXPECT_FALSE(chunks->Suspended);
    EXPECT_EQ(chunks->MeshedCount(), meshed);
    EXPECT_EQ(chunks->ResidentBytes(), resident);
    EXPECT_EQ(chunks->Find(surface)->Gpu.get(), gpu);
    const std::int64_t completed = chunks->MeshCompletedTotal();
    Settle();
    EXPECT_EQ(chunks->MeshCompletedTotal(), completed);
    // The renderer reads the new world: nothing holds the old one any more (once the last job
    // that read it has ended), and a re-mesh generates from the new source.
    EXPECT_TRUE(TestFixtures::WaitUntil([&] { return first.expired(); }, "the last job to let go of the old world"));
    EXPECT_EQ(again->CachedChunkCount(), 0);
    chunks->Invalidate(surface);
    Settle();
    EXPECT_GT(again->CachedChunkCount(), 0);

    // Another seed: a new renderer with nothing meshed.
    const std::string other = Build(SeedWorld(6));
    EXPECT_EQ(other.find("same-seed handoff"), std::string::npos) << other;
    EXPECT_NE(other.find("[gen] mesh workers 2"), std::string::npos) << other;
    EXPECT_EQ(View.Chunks()->LoadedCount(), 0);
    EXPECT_EQ(View.Chunks()->MeshedCount(), 0);
    EXPECT_EQ(View.Chunks()->ResidentBytes(), 0);
    Settle();

    // A start pose never takes over a renderer, even of the same seed; neither does a world
    // without a seed.
    Options.Pose = std::array<float, 5>{16.0f, 40.0f, 16.0f, 0.0f, 0.0f};
    EXPECT_EQ(Build(SeedWorld(6)).find("same-seed handoff"), std::string::npos);
    EXPECT_EQ(View.Chunks()->MeshedCount(), 0);
    Options.Pose.reset();
    Build(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed));
    Settle();
    EXPECT_GT(View.Chunks()->MeshedCount(), 0);
    EXPECT_EQ(Build(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed)).find("handoff"),
              std::string::npos);
    EXPECT_EQ(View.Chunks()->MeshedCount(), 0);
}

TEST_F(WorldConstructionGlTest, TheRendererGetsTheBudgetAndTheWorldsGroundHeight)
{
    ResolveVram(123);
    Build(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed));
    const Rendering::ChunkRenderManager& chunks = *View.Chunks();
    EXPECT_EQ(chunks.VramBudgetBytes, 123 << 20);
    // The pattern world's ground is at 9 everywhere.
    ASSERT_TRUE(chunks.GroundHeight);
    EXPECT_EQ(chunks.GroundHeight(-500.0f, 77.0f), 9.0f);
    // A generated source without a composed world says nothing about its ground.
    Build(SeedWorld(5));
    EXPECT_FALSE(View.Chunks()->GroundHeight);
    // A hand-over takes the budget of the moment.
    ResolveVram(7);
    Build(SeedWorld(5));
    EXPECT_EQ(View.Chunks()->VramBudgetBytes, 7 << 20);
}

// A building around chunk column (1, 0) from y 0 to 100, with 2 voxels to spare on every side:
// the chunks of that column from y 0 to 96 lie inside it.
std::vector<World::SightField::Occluder> OneBuilding(const ChunkCoord&, std::int32_t)
{
    return {{WorldGen::Structures::VoxelBox{30, 0, -2, 66, 100, 34}, false}};
}

TEST_F(WorldConstructionGlTest, AGeneratedWorldsSightFieldDemotesTheChunksItHidesInTheMeshOrder)
{
    Construction.UseOccluders(OneBuilding);
    struct Case {
        bool NoOcclusion;
        bool NoEnvelopeFirst;
        bool Installed;
        float InsidePenalty; // of chunk (1, 1, 0): (1^2 + 0^2) x (6 - 1)
    };
    const std::vector<Case> cases = {
        {false, false, true, 5.0f},
        {true, false, true, 5.0f},
        // Occlusion alone: nothing stands between the eye and that chunk.
        {false, true, true, 0.0f},
        {true, true, false, 0.0f},
    };
    for (const Case& c : cases) {
        Options.NoOcclusion = c.NoOcclusion;
        Options.NoEnvelopeFirst = c.NoEnvelopeFirst;
        Build(SeedWorld(5));
        Rendering::ChunkRenderManager& chunks = *View.Chunks();
        ASSERT_NE(View.SightFieldBuilder(), nullptr);
        EXPECT_EQ(chunks.HasPriorityPenalty(), c.Installed);
        // Before the first field there is nothing to demote.
        EXPECT_EQ(chunks.PriorityPenaltyOf({1, 1, 0}), 0.0f);

        testing::internal::CaptureStdout();
        // The version counts a build once its field is published.
        const testing::AssertionResult built = TestFixtures::WaitUntil(
            [&] {
                if (View.SightFieldBuilder()->Version() != 0)
                    return true;
                View.UpdateSightField(Eye);
                return false;
            },
            "the first sight field");
        View.UpdateSightField(Eye);
        EXPECT_TRUE(built);
        const std::string logged = testing::internal::GetCapturedStdout();
        ASSERT_NE(View.SightFieldBuilder()->Current(), nullptr);
        EXPECT_NE(logged.find("[occl] sight field #1 built in "), std::string::npos) << logged;
        EXPECT_NE(logged.find("ms (occluded cols 0; near box 0 occluded / 3 interior of 405)\n"), std::string::npos)
            << logged;
        EXPECT_EQ(chunks.PriorityPenaltyOf({1, 1, 0}), c.InsidePenalty);
        // Above the building, and in the column beside it, nothing is demoted.
        EXPECT_EQ(chunks.PriorityPenaltyOf({1, 3, 0}), 0.0f);
        EXPECT_EQ(chunks.PriorityPenaltyOf({-1, 1, 0}), 0.0f);
    }

    // A world without buildings (the pattern world) has no sight field at all.
    Build(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed));
    EXPECT_EQ(View.SightFieldBuilder(), nullptr);
    EXPECT_FALSE(View.Chunks()->HasPriorityPenalty());
}

} // namespace
} // namespace Kestrelmoor::Client

namespace Kestrelmoor::Client {
namespace {

// A generated world of the seed composed as the client composes it, without a disk cache.
std::shared_ptr<World::GeneratedChunkSource> ComposedWorld(std::uint64_t seed)
{
    Core::Worlds::GenChunkCacheOptions noDiskCache;
    noDiskCache.Enabled = false;
    return std::make_shared<World::GeneratedChunkSource>(seed, 16, 64, 0, noDiskCache);
}

TEST_F(WorldConstructionGlTest, GeneratedWorldsGetAFarVistaThatASameSeedHandOffKeeps)
{
    Build(ComposedWorld(5));
    Rendering::FarVistaRenderer* vista = View.Vista();
    ASSERT_NE(vista, nullptr);
    // View distance 2 counts as 10: 16 tiles, kept to 19.
    EXPECT_EQ(vista->LoadRadius(), 16);
    EXPECT_EQ(vista->KeepRadius(), 19);
    vista->Update(Eye, {0.0f, 0.0f, -1.0f});
    EXPECT_EQ(vista->TrackedCount(), 512);

    // The same seed: the vista and its tiles stay.
    Build(ComposedWorld(5));
    EXPECT_EQ(View.Vista(), vista);
    EXPECT_EQ(vista->TrackedCount(), 512);

    // Another seed: a new vista with nothing tracked yet.
    Build(ComposedWorld(6));
    ASSERT_NE(View.Vista(), nullptr);
    EXPECT_EQ(View.Vista()->TrackedCount(), 0);

    // A generated source without a composed world, and the development world: none.
    Build(SeedWorld(6));
    EXPECT_EQ(View.Vista(), nullptr);
    Build(ComposedWorld(6));
    ASSERT_NE(View.Vista(), nullptr);
    Build(std::make_shared<World::DevPatternWorld>(World::DevPatternWorld::DefaultSeed));
    EXPECT_EQ(View.Vista(), nullptr);
}

} // namespace
} // namespace Kestrelmoor::Client
