/*
 * Checks when fast travel is switched on and what its purge throws away. The first test feeds
 * Enabled a made-up environment and settings. The second fills a chunk source with cheap chunks,
 * calls Purge around several player positions and reads the outcome from the chunk count, the
 * release counter and the captured lines. The purges share one fixture, so each expectation builds
 * on what the calls before it left cached.
 */
#include "client/app/memory/FastTravelPurge.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/ByteSizes.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::MiB;

TEST(FastTravelPurgeTest, FastTravelNeedsTheSettingAndNoVetoFromTheEnvironment)
{
    struct Case {
        const char* Variable; // nullptr: unset
        bool Setting;
        bool Enabled;
    };
    const Case cases[] = {
        {nullptr, true, true}, {"1", true, true}, {"0", true, false}, {nullptr, false, false}, {"", true, true}};
    for (const Case& c : cases) {
        const AppEnvironment environment =
            AppEnvironment::Read([&c](std::string_view name) -> std::optional<std::string> {
                // Only this one name can get a value, so variables of the machine running the
                // tests cannot change the result. A value of 0 vetoes a saved setting of true,
                // while 1 does not.
                if (name == "KESTRELMOOR_FASTTRAVEL" && c.Variable != nullptr)
                    return std::string(c.Variable);
                return std::nullopt;
            });
        ClientSettings settings;
        settings.FastTravel = c.Setting;
        EXPECT_EQ(FastTravelPurge::Enabled(environment, settings), c.Enabled)
            << (c.Variable ? c.Variable : "unset") << " " << c.Setting;
    }
}

struct PurgeFixture {
    TestFixtures::StateDirectory Data;
    std::int64_t HeapBytes = 900 * MiB;
    int Releases = 0;
    std::vector<std::string> Lines;
    // The callbacks capture this, so the fixture must stay where it was built.
    FastTravelPurge Purge{{[this] { return HeapBytes; },
                           [this] {
                               ++Releases;
                               HeapBytes = 600 * MiB;
                           },
                           [this](std::string_view text) { Lines.emplace_back(text); }}};
    World::GeneratedChunkSource Source{
        3,
        4,
        256,
        1ll << 32,
        Core::Worlds::GenChunkCacheOptions{.Enabled = false, .DiskCap = 0, .ResidentCap = 0},
        [](const Core::Worlds::ChunkCoord& at) { return std::make_shared<Core::Voxels::Chunk32>(at); }};
};

TEST(FastTravelPurgeTest, ChunksBeyondTheResumeRingAndFourGoAndTheFirstPurgeReleasesTheHeap)
{
    PurgeFixture f;
    // The player stands in chunk (10, 1, -1); chunks at x = 0 .. 30 along it.
    for (std::int32_t x = 0; x <= 30; ++x)
        f.Source.TryGetChunk({x, 1, -1});
    f.Source.TryGetChunk({10, 12, -1});
    // 330 / 32 is 10.3, so chunk 10; -3 / 32 must round down to -1, not towards 0. The ring of 6
    // plus 4 gives the reach of 10.
    f.Purge.Purge(true, {330.0f, 40.0f, -3.0f}, 6, &f.Source);
    // Within 10 chunks of x 10: 0 .. 20 stay; 21 .. 30 and the one 11 chunks up go.
    EXPECT_EQ(f.Source.CachedChunkCount(), 21);
    EXPECT_TRUE(f.Source.IsChunkReady({0, 1, -1}));
    EXPECT_FALSE(f.Source.IsChunkReady({21, 1, -1}));
    EXPECT_EQ(f.Releases, 1);
    ASSERT_EQ(f.Lines.size(), 1u);
    EXPECT_EQ(f.Lines[0], "purge: chunks -11 interiors -0, forced compacting collect 900 -> 600 MB heap");

    // Later purges do not release the heap and speak only when something went.
    f.Purge.Purge(false, {330.0f, 40.0f, -3.0f}, 6, &f.Source);
    EXPECT_EQ(f.Lines.size(), 1u);
    // 426 / 32 is 13.3, so the player is now in chunk 13 and the reach is 3 .. 23. Of the 21
    // chunks left, 0, 1 and 2 go.
    f.Purge.Purge(false, {330.0f + 32.0f * 3, 40.0f, -3.0f}, 6, &f.Source);
    EXPECT_EQ(f.Releases, 1);
    ASSERT_EQ(f.Lines.size(), 2u);
    EXPECT_EQ(f.Lines[1], "re-purge: chunks -3 interiors -0");
    // Without a generated source nothing happens.
    f.Purge.Purge(true, {0.0f, 0.0f, 0.0f}, 6, nullptr);
    EXPECT_EQ(f.Releases, 1);
    EXPECT_EQ(f.Lines.size(), 2u);
}

} // namespace
} // namespace Kestrelmoor::Client
