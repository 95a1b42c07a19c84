/*
 * Checks how the map tile cache gives tile builds to worker threads, uploads finished images
 * during Update, and forgets entries when it holds too many. A test calls Update with an inclusive
 * rectangle of tiles, waits with Eventually for the builders, and often calls Update again, since
 * uploads happen inside that call. CountingUploader takes the place of the graphics side,
 * KeyedImage gives images that can be told apart, and Gate holds builders back while a test looks
 * at the state before anything is built.
 */
#include "client/map/MapTileCache.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/Eventually.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::Eventually;

// Counts uploads and deletions; remembers each texture's image.
class CountingUploader final : public IMapTileUploader {
public:
    // Texture numbers start at 1, which leaves 0 to mean no texture, and Next is also the number
    // of uploads so far. Nothing is locked, so the tests depend on uploads staying on the thread
    // that drives the cache.
    std::uint32_t Upload(const MapTileImage& image) override
    {
        Images[++Next] = image;
        return Next;
    }
    void Delete(std::uint32_t texture) override { Deleted.push_back(texture); }

    std::uint32_t Next = 0;
    std::map<std::uint32_t, MapTileImage> Images;
    std::vector<std::uint32_t> Deleted;
};

// A tile whose first pixel names its key, so a test can tell which image went where.
MapTileImage KeyedImage(std::int64_t x, std::int64_t z)
{
    MapTileImage image{};
    image.fill(0x80);
    // Twelve bits of x, twelve of z, then an alpha of 0xFF: tile (3, 4) gives 0x003004FF. The mask
    // turns -1 into 0xFFF, so negative tiles work too, but keys 4096 apart would look alike.
    MapTileRasterizer::WritePixel(image, 0, 0,
                                  (static_cast<std::uint32_t>(x & 0xFFF) << 20) |
                                      (static_cast<std::uint32_t>(z & 0xFFF) << 8) | 0xFFu);
    return image;
}

// Lets builder calls through only once opened.
class Gate {
public:
    void Wait()
    {
        std::unique_lock lock(m_mutex);
        // The predicate is tested under the lock before sleeping, so a builder that arrives after
        // Open passes straight through and a spurious wake-up lets nobody slip by.
        m_cv.wait(lock, [this] { return m_open; });
    }
    void Open()
    {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

TEST(MapTileCacheTest, AutomaticWorkerCountByProcessors)
{
    // The pairs fit half the processors less two, held between 2 and 5: 10 gives 3, 14 gives 5,
    // and 16 would give 6 but stays at 5.
    const std::pair<std::int32_t, std::int32_t> cases[] = {{1, 2},  {4, 2},  {8, 2},  {10, 3},
                                                           {12, 4}, {14, 5}, {16, 5}, {64, 5}};
    for (const auto& [processors, workers] : cases)
        EXPECT_EQ(MapTileCache::AutomaticWorkerCount(processors), workers) << processors;

    CountingUploader gl;
    // A request for 0 workers still starts one, and positive counts are taken as asked; -1 below
    // picks the count from the machine's processors.
    for (const auto& [asked, started] : {std::pair{0, 1}, std::pair{1, 1}, std::pair{3, 3}}) {
        MapTileCache cache(gl, KeyedImage, asked);
        EXPECT_EQ(cache.WorkerCount(), started) << asked;
    }
    MapTileCache automatic(gl, KeyedImage, -1);
    EXPECT_EQ(automatic.WorkerCount(),
              MapTileCache::AutomaticWorkerCount(static_cast<std::int32_t>(std::thread::hardware_concurrency())));
}

TEST(MapTileCacheTest, FortyFinishedTilesUploadTwentyFourThenSixteen)
{
    CountingUploader gl;
    Gate gate;
    std::atomic<int> built{0};
    MapTileCache cache(
        gl,
        [&](std::int64_t x, std::int64_t z) {
            gate.Wait();
            ++built;
            return KeyedImage(x, z);
        },
        2);
    cache.Update(0, 0, 7, 4); // 40 tiles, none built yet
    EXPECT_EQ(cache.EntryCount(), 40u);
    EXPECT_EQ(gl.Next, 0u);
    EXPECT_EQ(cache.TextureFor(3, 3), 0u);
    gate.Open();
    // Waits for finished images, not textures: uploading needs an Update call, and none is made
    // here, so all 40 are ready when the next one runs.
    ASSERT_TRUE(Eventually([&] { return cache.FinishedCount() == 40; }));

    cache.Update(0, 0, 7, 4);
    // One Update uploads at most 24 images, which spreads the 40 over two calls as 24 + 16.
    EXPECT_EQ(gl.Next, 24u);
    cache.Update(0, 0, 7, 4);
    EXPECT_EQ(gl.Next, 40u);
    EXPECT_EQ(built.load(), 40);
    // Each texture holds its own tile's image.
    for (std::int64_t z = 0; z <= 4; ++z)
        for (std::int64_t x = 0; x <= 7; ++x) {
            const std::uint32_t texture = cache.TextureFor(x, z);
            ASSERT_NE(texture, 0u);
            EXPECT_EQ(gl.Images.at(texture), KeyedImage(x, z)) << x << "," << z;
            EXPECT_FALSE(cache.Find(x, z)->Pending);
        }
    EXPECT_EQ(cache.TextureFor(8, 0), 0u);
    cache.Dispose();
    EXPECT_EQ(gl.Deleted.size(), 40u);
    EXPECT_EQ(cache.EntryCount(), 0u);
}

TEST(MapTileCacheTest, EvictionForgetsOnlyTilesOutOfViewOldestFirst)
{
    {
        // 2410 entries, 5 of them outside the view: those 5 go, nothing in view does.
        CountingUploader gl;
        MapTileCache cache(gl, KeyedImage, 2);
        cache.Update(1000, 0, 1004, 0);
        ASSERT_TRUE(Eventually([&] {
            cache.Update(1000, 0, 1004, 0);
            return gl.Next == 5;
        }));
        // The view is 5 by 481 tiles, so with the first five there are 2410 entries. Tiles in view
        // are kept even though 2405 is still over the 2400 that the next block trims to.
        cache.Update(0, 0, 4, 480); // 2405 more
        EXPECT_EQ(cache.EntryCount(), 2405u);
        for (std::int64_t x = 1000; x <= 1004; ++x)
            EXPECT_EQ(cache.Find(x, 0), nullptr) << x;
        EXPECT_EQ(gl.Deleted.size(), 5u);
        EXPECT_NE(cache.Find(4, 480), nullptr);
    }
    {
        // 2500 entries, none in view: the 100 with the oldest stamps go.
        CountingUploader gl;
        MapTileCache cache(gl, KeyedImage, 2);
        cache.Update(0, 0, 99, 0);  // row 0 at stamp 1
        cache.Update(0, 0, 99, 24); // rows 1 ... 24 at stamp 2, all in view
        EXPECT_EQ(cache.EntryCount(), 2500u);
        // The minimum lies above the maximum, so no tile is in view and all 2500 entries may go;
        // trimming stops at 2400.
        cache.Update(1, 1, 0, 0); // an empty view
        EXPECT_EQ(cache.EntryCount(), 2400u);
        for (std::int64_t x = 0; x < 100; ++x) {
            EXPECT_EQ(cache.Find(x, 0), nullptr) << x;
            EXPECT_NE(cache.Find(x, 1), nullptr) << x;
        }
        // Images of evicted tiles that finish later are discarded: the live textures are exactly
        // those of the 2400 tiles kept.
        ASSERT_TRUE(Eventually([&] {
            cache.Update(0, 1, 99, 24);
            for (std::int64_t z = 1; z <= 24; ++z)
                for (std::int64_t x = 0; x < 100; ++x)
                    if (cache.TextureFor(x, z) == 0)
                        return false;
            return true;
        }));
        // Textures uploaded less textures deleted are the live ones; a late image uploaded for an
        // evicted tile and left there would push this over 2400.
        EXPECT_EQ(gl.Next - gl.Deleted.size(), 2400u);
    }
}

TEST(MapTileCacheTest, FailingSourceGivesOneBlackTileAndOneErrorLine)
{
    CountingUploader gl;
    // Capturing starts before the cache exists and ends after the inner scope has destroyed it, so
    // the error line from a worker thread falls inside the captured span.
    testing::internal::CaptureStderr();
    {
        MapTileCache cache(
            gl,
            [](std::int64_t x, std::int64_t z) {
                if (x == 1 && z == -1)
                    throw std::runtime_error("no zone here");
                return KeyedImage(x, z);
            },
            3);
        // The view is 3 by 3 tiles, and the failed one is among the 9 uploads: an exception in the
        // source neither ends the building nor leaves its tile pending.
        ASSERT_TRUE(Eventually([&] {
            cache.Update(0, -2, 2, 0);
            return gl.Next == 9;
        }));
        MapTileImage black{};
        EXPECT_EQ(gl.Images.at(cache.TextureFor(1, -1)), black);
        EXPECT_EQ(gl.Images.at(cache.TextureFor(2, 0)), KeyedImage(2, 0));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[map] tile (1,-1): no zone here\n");
}

TEST(MapTileCacheTest, StaleDroppedTileIsBuiltWhenBackInView)
{
    CountingUploader gl;
    Gate gate;
    std::mutex callsMutex;
    std::map<std::pair<std::int64_t, std::int64_t>, int> calls;
    std::atomic<int> entered{0};
    MapTileCache cache(
        gl,
        [&](std::int64_t x, std::int64_t z) {
            ++entered;
            gate.Wait();
            std::lock_guard lock(callsMutex);
            ++calls[{x, z}];
            return KeyedImage(x, z);
        },
        1);
    cache.Update(0, 0, 4, 4); // the one worker takes the centre tile and waits at the gate
    ASSERT_TRUE(Eventually([&] { return entered.load() == 1; }));
    cache.Update(100, 0, 104, 4); // the other 24 are now far out of view
    gate.Open();
    ASSERT_TRUE(Eventually([&] {
        cache.Update(100, 0, 104, 4);
        for (std::int64_t z = 0; z <= 4; ++z)
            for (std::int64_t x = 100; x <= 104; ++x)
                if (cache.TextureFor(x, z) == 0)
                    return false;
        return true;
    }));
    // The dropped tiles were never built, wait pending, and show nothing.
    std::int32_t unbuilt = 0;
    for (std::int64_t z = 0; z <= 4; ++z)
        for (std::int64_t x = 0; x <= 4; ++x) {
            const auto* tile = cache.Find(x, z);
            ASSERT_NE(tile, nullptr);
            if (tile->Pending) {
                ++unbuilt;
                EXPECT_EQ(cache.TextureFor(x, z), 0u);
            }
        }
    // The tile at the gate was finished and uploaded although the view had moved on; the other 24
    // lost their jobs but kept their entries.
    EXPECT_EQ(unbuilt, 24);
    // Back in view, each is built once.
    ASSERT_TRUE(Eventually([&] {
        cache.Update(0, 0, 4, 4);
        for (std::int64_t z = 0; z <= 4; ++z)
            for (std::int64_t x = 0; x <= 4; ++x)
                if (cache.TextureFor(x, z) == 0)
                    return false;
        return true;
    }));
    // The map is read below without callsMutex, so no builder may still be running once Dispose
    // returns.
    cache.Dispose();
    for (const auto& [key, count] : calls)
        EXPECT_EQ(count, 1) << key.first << "," << key.second;
    EXPECT_EQ(calls.size(), 50u);
}

TEST(MapTileCacheThreadsTest, BuildersUnderAPanningUpdate)
{
    CountingUploader gl;
    std::atomic<int> built{0};
    MapTileCache cache(
        gl,
        [&](std::int64_t x, std::int64_t z) {
            ++built;
            return KeyedImage(x, z);
        },
        4);
    for (std::int64_t frame = 0; frame < 300; ++frame) {
        // Integer division moves the view one tile east every 3 frames and one north every 5,
        // ending at x = 99, z = -59, so new tiles keep coming into view.
        const std::int64_t x = frame / 3, z = -frame / 5;
        cache.Update(x, z, x + 30, z + 16);
        for (std::int64_t k = 0; k < 16; ++k)
            cache.TextureFor(x + k, z + k);
    }
    // The builders may not have had a core during the pan; the tiles in view get built.
    EXPECT_TRUE(Eventually([&] { return built.load() > 0; }));
    // Tiles in view are exempt from eviction, so the count may pass the limit by up to one view:
    // 31 by 17 tiles, as both ends are inclusive.
    EXPECT_LE(cache.EntryCount(), MapTileCache::MaxEntries + 31u * 17u);
    cache.Dispose();
    // Evicted textures went when they were evicted, the rest at disposal.
    EXPECT_EQ(gl.Deleted.size(), static_cast<std::size_t>(gl.Next));
    EXPECT_EQ(std::set<std::uint32_t>(gl.Deleted.begin(), gl.Deleted.end()).size(), gl.Deleted.size());
}

} // namespace
} // namespace Kestrelmoor::Client
