#include "client/rendering/FarVistaRenderer.hpp"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/WaitUntil.hpp"

namespace {

using Kestrelmoor::Client::Rendering::FarTileMesh;
using Kestrelmoor::Client::Rendering::FarVistaRenderer;
using Kestrelmoor::Client::Rendering::Frustum;
using VistaKey = FarVistaRenderer::Key;

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

TEST(FarVistaRendererTest, FadeInOverThreeTenthsOfASecond)
{
    struct Case {
        double Start, Now;
        float Alpha;
    };
    for (const Case c : {Case{NaN, 5.0, 1.0f}, Case{2.0, 2.0, 0.0f}, Case{2.0, 1.0, 0.0f}, Case{2.0, 2.15, 0.5f},
                         Case{2.0, 2.3, 1.0f}, Case{2.0, 9.0, 1.0f}})
        EXPECT_NEAR(FarVistaRenderer::FadeAlphaAt(c.Start, c.Now), c.Alpha, 1e-5f) << c.Start << " " << c.Now;
}

TEST(FarVistaRendererTest, DetailCutFollowsTheChunkDetailAtTheFarthestCornerAndItsReadiness)
{
    const glm::dvec3 eye(128.0, 70.0, 128.0); // the centre of tile (0, 0)
    std::int32_t asked = 0;
    const FarVistaRenderer::ReadinessFn half = [&](std::int64_t, std::int64_t) {
        ++asked;
        return 0.5f;
    };
    // No detail radius: the whole vista draws, and readiness is not asked.
    EXPECT_EQ(FarVistaRenderer::TileDetailCut(0, 0, eye, 0.0f, half), 0.0f);
    EXPECT_EQ(FarVistaRenderer::TileDetailCut(0, 0, eye, -5.0f, half), 0.0f);
    EXPECT_EQ(asked, 0);
    // Detail to 1280 voxels: the eye's tile is covered, capped by its readiness.
    EXPECT_EQ(FarVistaRenderer::TileDetailCut(0, 0, eye, 1280.0f, {}), 1.0f);
    EXPECT_EQ(FarVistaRenderer::TileDetailCut(0, 0, eye, 1280.0f, half), 0.5f);
    EXPECT_EQ(asked, 1);
    // A tile whose farthest corner lies beyond the detail: no cut, readiness not asked.
    EXPECT_EQ(FarVistaRenderer::TileDetailCut(5, 0, eye, 1280.0f, half), 0.0f);
    EXPECT_EQ(asked, 1);
    // In the band: the farthest corner of tile (4, 0) lies sqrt(1152^2 + 128^2) ~ 1159 from the eye,
    // beyond 1200 - 128: partly covered.
    const float band = FarVistaRenderer::TileDetailCut(4, 0, eye, 1200.0f, {});
    EXPECT_GT(band, 0.0f);
    EXPECT_LT(band, 1.0f);
}

TEST(FarVistaRendererTest, UndergroundSuppressionByDepthAndDistance)
{
    struct Depth {
        float Ground;
        double EyeY;
        float U;
    };
    for (const Depth c : {Depth{10.0f, 12.0f, 0.0f}, Depth{10.0f, 8.0f, 0.0f}, Depth{10.0f, 6.0f, 0.5f},
                          Depth{10.0f, 4.0f, 1.0f}, Depth{10.0f, -50.0f, 1.0f}})
        EXPECT_NEAR(FarVistaRenderer::UndergroundFactor(c.Ground, c.EyeY), c.U, 1e-5f) << c.EyeY;
    struct Reach {
        double Distance;
        float U;
        float S;
    };
    for (const Reach c :
         {Reach{0.0, 1.0f, 1.0f}, Reach{256.0, 1.0f, 1.0f}, Reach{448.0, 1.0f, 0.5f}, Reach{640.0, 1.0f, 0.0f},
          Reach{2000.0, 1.0f, 0.0f}, Reach{100.0, 0.5f, 0.5f}, Reach{100.0, 0.0f, 0.0f}})
        EXPECT_NEAR(FarVistaRenderer::Suppression(c.Distance, c.U), c.S, 1e-5f) << c.Distance << " " << c.U;
}

FarVistaRenderer::Tile ResidentTile(std::int32_t waterIndices, double fadeStart = NaN)
{
    FarVistaRenderer::Tile tile;
    tile.Pending = false;
    tile.Resident = true;
    tile.WaterIndexCount = waterIndices;
    tile.MinY = 0.0f;
    tile.MaxY = 80.0f;
    tile.FadeStart = fadeStart;
    return tile;
}

TEST(FarVistaRendererTest, PlanDrawsWhatTheDetailAndTheEyeLeave)
{
    FarVistaRenderer::TileMap tiles;
    tiles.emplace(VistaKey{0, 0}, ResidentTile(6));          // the eye's tile
    tiles.emplace(VistaKey{1, 0}, ResidentTile(0));          // next door
    tiles.emplace(VistaKey{6, 0}, ResidentTile(6, 10.0));    // far, fading in since 10 s
    tiles.emplace(VistaKey{9, 0}, FarVistaRenderer::Tile{}); // still pending: not drawn
    const glm::dvec3 eye(128.0, 70.0, 128.0);
    const Frustum everything{}; // all planes zero: every box is inside
    std::vector<FarVistaRenderer::TileDraw> draws;
    const auto find = [&](const VistaKey& key) -> const FarVistaRenderer::TileDraw* {
        for (const auto& d : draws)
            if (d.Tile == key)
                return &d;
        return nullptr;
    };

    // Above ground, no chunk detail: every resident tile draws terrain; shells beyond 96 voxels.
    FarVistaRenderer::PlanTiles(tiles, everything, eye, 0.0f, {}, 0.0f, 10.15, draws);
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(find({9, 0}), nullptr);
    EXPECT_TRUE(find({0, 0})->Terrain);
    EXPECT_TRUE(find({0, 0})->Water);
    EXPECT_FALSE(find({0, 0})->Shells);
    EXPECT_TRUE(find({1, 0})->Shells);
    EXPECT_FALSE(find({1, 0})->Water);
    EXPECT_NEAR(find({6, 0})->Fade, 0.5f, 1e-4f);
    EXPECT_NEAR(find({6, 0})->TerrainAlpha, 0.5f, 1e-4f);

    // Chunk detail to 640 voxels: the eye's tile is wholly covered and draws nothing.
    FarVistaRenderer::PlanTiles(tiles, everything, eye, 640.0f, {}, 0.0f, 20.0, draws);
    EXPECT_FALSE(find({0, 0})->Terrain);
    EXPECT_FALSE(find({0, 0})->Shells);
    EXPECT_GT(find({0, 0})->Cut, FarVistaRenderer::FullCut);
    EXPECT_EQ(find({6, 0})->Cut, 0.0f);

    // Deep underground: near tiles draw no terrain, far ones do.
    FarVistaRenderer::PlanTiles(tiles, everything, eye, 0.0f, {}, 1.0f, 20.0, draws);
    EXPECT_FALSE(find({0, 0})->Terrain);
    EXPECT_FALSE(find({0, 0})->Water);
    EXPECT_FALSE(find({1, 0})->Terrain);
    EXPECT_TRUE(find({6, 0})->Terrain);
    EXPECT_EQ(find({6, 0})->TerrainAlpha, 1.0f);

    // A frustum that sees nothing.
    Frustum none;
    none.Planes[0].Distance = -1.0f;
    FarVistaRenderer::PlanTiles(tiles, none, eye, 0.0f, {}, 0.0f, 20.0, draws);
    EXPECT_TRUE(draws.empty());
}

// Builders that count their tiles and never touch GL: every build is empty, so nothing is uploaded.
struct CountingBuilder {
    std::shared_ptr<std::atomic<std::int32_t>> Built = std::make_shared<std::atomic<std::int32_t>>(0);
    FarVistaRenderer::TileBuilder Fn()
    {
        return [built = Built](std::int64_t, std::int64_t) {
            built->fetch_add(1);
            return FarTileMesh{};
        };
    }
};

void UpdateUntilSettled(FarVistaRenderer& vista, const glm::dvec3& eye, std::int32_t radius)
{
    // The builders finish on their own; integration happens in Update.
    ASSERT_TRUE(Kestrelmoor::TestFixtures::WaitUntil(
        [&] {
            if (vista.PendingWithin(eye.x, eye.z, radius) == 0)
                return true;
            vista.Update(eye, {0.0f, 0.0f, -1.0f});
            return false;
        },
        "the far tile builders to settle"));
}

TEST(FarVistaRendererTest, StreamingThreadsRequestNearestFirstAndEvictBeyondTheKeepRadius)
{
    CountingBuilder builder;
    FarVistaRenderer vista(builder.Fn(), {}, 2, 20, 23);
    EXPECT_EQ(vista.KeepRadius(), 23);
    const glm::dvec3 eye(10.0, 60.0, -10.0); // tile (0, -1)
    vista.Update(eye, {0.0f, 0.0f, -1.0f});
    // 41 x 41 wanted, 512 requested, the nearest ones.
    EXPECT_EQ(vista.TrackedCount(), 512);
    std::int64_t farthestTracked = 0;
    std::int64_t nearestMissing = std::numeric_limits<std::int64_t>::max();
    for (std::int64_t dz = -20; dz <= 20; ++dz)
        for (std::int64_t dx = -20; dx <= 20; ++dx) {
            const std::int64_t d = dx * dx + dz * dz;
            if (vista.Find({dx, -1 + dz}) != nullptr)
                farthestTracked = std::max(farthestTracked, d);
            else
                nearestMissing = std::min(nearestMissing, d);
        }
    EXPECT_LE(farthestTracked, nearestMissing);

    UpdateUntilSettled(vista, eye, 20);
    EXPECT_EQ(vista.TrackedCount(), 41 * 41);
    EXPECT_EQ(builder.Built->load(), 41 * 41);
    EXPECT_EQ(vista.ResidentCount(), 0); // empty builds leave no mesh
    EXPECT_EQ(vista.PendingWithin(eye.x, eye.z, 20), 0);
    EXPECT_EQ(vista.PendingWithin(eye.x, eye.z, 21), 4 * 42);

    // Four tiles east: the western columns beyond 23 tiles go; nothing within the keep radius does.
    const glm::dvec3 east(10.0 + 4 * 256.0, 60.0, -10.0);
    vista.Update(east, {1.0f, 0.0f, 0.0f});
    EXPECT_EQ(vista.Find({-20, -1}), nullptr);
    EXPECT_NE(vista.Find({-19, -1}), nullptr);
    EXPECT_NE(vista.Find({24, -1}), nullptr);
    UpdateUntilSettled(vista, east, 20);
    EXPECT_EQ(vista.TrackedCount(), 41 * 41 + 3 * 41);
    vista.Dispose();
    vista.Dispose();
}

TEST(FarVistaRendererTest, AFailedBuildIsLoggedAndLeavesTheTileWithoutAMesh)
{
    std::mutex mutex;
    std::vector<std::string> lines;
    FarVistaRenderer vista(
        [](std::int64_t x, std::int64_t z) -> FarTileMesh {
            if (x == 1 && z == -2)
                throw std::runtime_error("no ground here");
            return {};
        },
        {}, 2, 2, 3,
        [&](std::string_view line) {
            std::lock_guard lock(mutex);
            lines.emplace_back(line);
        });
    const glm::dvec3 eye(300.0, 10.0, -300.0); // tile (1, -2)
    UpdateUntilSettled(vista, eye, 2);
    const FarVistaRenderer::Tile* tile = vista.Find({1, -2});
    ASSERT_NE(tile, nullptr);
    EXPECT_FALSE(tile->Pending);
    EXPECT_FALSE(tile->Resident);
    std::lock_guard lock(mutex);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "far tile (1,-2): no ground here");
}

} // namespace
