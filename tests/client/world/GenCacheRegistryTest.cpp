#include "client/world/GenCacheRegistry.hpp"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/TempDirectory.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Worlds::GenChunkCache;
using Core::Worlds::GenChunkCacheOptions;

constexpr std::uint64_t Seed = 77;

GenChunkCacheOptions Options(std::int64_t residentCap = 4 << 20, bool enabled = true)
{
    return GenChunkCacheOptions{.Enabled = enabled, .DiskCap = 64ll << 20, .ResidentCap = residentCap};
}

struct Logged {
    std::shared_ptr<std::vector<std::string>> Lines = std::make_shared<std::vector<std::string>>();
    GenChunkCache::LogFn Fn() const
    {
        return [lines = Lines](const std::string& line) { lines->push_back(line); };
    }
};

TEST(GenCacheRegistryTest, OneCacheADirectoryWhileAnyOwnerHoldsItThenANewOne)
{
    TestFixtures::TempDirectory temp;
    const auto dir = temp.Path() / "77";
    Logged logged;
    EXPECT_FALSE(GenCacheRegistry::IsOpen(dir));
    auto first = GenCacheRegistry::Open(dir, Seed, Options(), logged.Fn());
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(GenCacheRegistry::IsOpen(dir));
    // The same directory spelled another way is the same cache; the newest owner's budget holds.
    auto second = GenCacheRegistry::Open(temp.Path() / "." / "77", Seed, Options(8 << 20), logged.Fn());
    EXPECT_EQ(second, first);
    EXPECT_EQ(first->GetStats().ResidentCap, 8 << 20);
    // Another seed's directory has a cache of its own.
    auto other = GenCacheRegistry::Open(temp.Path() / "78", 78, Options(), logged.Fn());
    ASSERT_NE(other, nullptr);
    EXPECT_NE(other, first);

    first.reset();
    EXPECT_TRUE(GenCacheRegistry::IsOpen(dir));
    second.reset();
    EXPECT_FALSE(GenCacheRegistry::IsOpen(dir));
    auto again = GenCacheRegistry::Open(dir, Seed, Options(), logged.Fn());
    EXPECT_NE(again, nullptr);
    EXPECT_TRUE(logged.Lines->empty()) << logged.Lines->front();

    // Switched off: no cache, and none is registered.
    EXPECT_EQ(GenCacheRegistry::Open(temp.Path() / "79", 79, Options(4 << 20, false), logged.Fn()), nullptr);
    EXPECT_FALSE(GenCacheRegistry::IsOpen(temp.Path() / "79"));
}

// The last owner lets the cache go on another thread (a background task ending) while a new
// world opens the directory: the open either shares the cache or waits for the close, and never
// finds the directory locked. What each owner generated is on disk for the next.
TEST(GenCacheRegistryThreadsTest, AnOpenThatMeetsTheLastOwnerClosingWaitsAndFindsEveryChunk)
{
    TestFixtures::TempDirectory temp;
    const auto dir = temp.Path() / "77";
    Logged logged;
    const auto terrain = [](const Core::Worlds::ChunkCoord& c) { return TestFixtures::MakeTerrainChunk(Seed, c); };
    std::atomic<int> generated{0};
    const auto counting = [&](const Core::Worlds::ChunkCoord& c) {
        ++generated;
        return terrain(c);
    };
    auto held = GenCacheRegistry::Open(dir, Seed, Options(), logged.Fn());
    ASSERT_NE(held, nullptr);
    constexpr int Rounds = 40;
    for (int round = 0; round < Rounds; ++round) {
        held->GetOrGenerate({round, 0, 0}, counting);
        std::thread release([cache = std::move(held)]() mutable { cache.reset(); });
        held = GenCacheRegistry::Open(dir, Seed, Options(), logged.Fn());
        release.join();
        ASSERT_NE(held, nullptr) << "round " << round;
    }
    EXPECT_TRUE(logged.Lines->empty()) << logged.Lines->front();
    for (int round = 0; round < Rounds; ++round)
        held->GetOrGenerate({round, 0, 0}, counting);
    EXPECT_EQ(generated.load(), Rounds) << "every chunk generated once, then read back";
}

} // namespace
} // namespace Kestrelmoor::Client::World
