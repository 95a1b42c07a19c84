#include "client/world/SightFieldBuilder.hpp"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ExpectError.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client::World {
namespace {

using Core::Worlds::ChunkCoord;
using WorldGen::Structures::VoxelBox;

// Advances 7 ms each time it is read, from any thread.
class SteppingClock final : public Platform::IMonotonicClock {
public:
    double NowMilliseconds() const override { return 7.0 * static_cast<double>(m_reads.fetch_add(1)); }

private:
    mutable std::atomic<std::int64_t> m_reads{0};
};

// An occluder source that records its calls, can be held inside a call and can be told to fail.
class Occluders {
public:
    std::vector<SightField::Occluder> Collect(const ChunkCoord& centre, std::int32_t radius)
    {
        std::unique_lock lock(m_mutex);
        Calls.push_back({centre, radius});
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !m_hold; });
        if (!FailWith.empty())
            throw std::runtime_error(FailWith);
        // One tall block two columns east of the centre.
        const std::int64_t x = (static_cast<std::int64_t>(centre.X) + 2) * 32;
        const std::int64_t z = static_cast<std::int64_t>(centre.Z) * 32;
        return {{VoxelBox{x, 0, z - 256, x + 96, 400, z + 256}, false}};
    }

    void SetHold(bool hold)
    {
        std::lock_guard lock(m_mutex);
        m_hold = hold;
        m_changed.notify_all();
    }

    void SetFailure(std::string message)
    {
        std::lock_guard lock(m_mutex);
        FailWith = std::move(message);
    }

    std::size_t CallCount()
    {
        std::lock_guard lock(m_mutex);
        return Calls.size();
    }

    std::vector<std::pair<ChunkCoord, std::int32_t>> Calls;
    std::string FailWith;

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_hold = false;
};

// Waits for a condition another thread makes true; fails instead of hanging when it never does.
void WaitFor(const std::function<bool()>& done)
{
    ASSERT_TRUE(TestFixtures::WaitUntil(done, "the sight field builder's thread"));
}

struct SightFieldBuilderFixture {
    SteppingClock Clock;
    Occluders Source;
    SightFieldBuilder Builder{[this](const ChunkCoord& c, std::int32_t r) { return Source.Collect(c, r); }, Clock};

    // Updates and waits for the build it starts to end; returns whether one started.
    bool UpdateAndSettle(ChunkCoord eye, std::int32_t radius)
    {
        Builder.Update(eye, radius, 20.0f);
        const bool started = Builder.IsBuilding() || Source.CallCount() != m_calls;
        WaitFor([&] { return !Builder.IsBuilding(); });
        m_calls = Source.CallCount();
        return started;
    }

private:
    std::size_t m_calls = 0;
};

TEST(SightFieldBuilderThreadsTest, RebuildsWhenTheEyeMovesMoreThanFourChunksOrTheRadiusChanges)
{
    SightFieldBuilderFixture f;
    EXPECT_EQ(f.Builder.Current(), nullptr);
    EXPECT_EQ(f.Builder.Version(), 0);

    EXPECT_TRUE(f.UpdateAndSettle({0, 0, 0}, 6));
    ASSERT_NE(f.Builder.Current(), nullptr);
    EXPECT_EQ(f.Builder.Version(), 1);
    EXPECT_EQ(f.Builder.LastBuildMilliseconds(), 7.0);
    EXPECT_EQ(f.Builder.Current()->Radius(), 6);
    EXPECT_GT(f.Builder.Current()->OccludedColumnCount(), 0);

    struct Step {
        ChunkCoord Eye;
        std::int32_t Radius;
        bool Rebuilds;
    };
    const Step steps[] = {
        {{4, -4, 4}, 6, false}, // within 4 chunks on every axis
        {{0, 0, 0}, 6, false},
        {{5, 0, 0}, 6, true},   // 5 east of the last build
        {{5, 0, 9}, 6, true},
        {{5, 5, 9}, 6, true},   // vertical moves count too
        {{5, 5, 9}, 7, true},   // same place, wider radius
        {{8, 1, 12}, 7, false}, // measured from the last build, not from the last call
    };
    std::int64_t version = 1;
    for (const Step& s : steps) {
        EXPECT_EQ(f.UpdateAndSettle(s.Eye, s.Radius), s.Rebuilds) << s.Eye.ToString();
        if (s.Rebuilds)
            ++version;
        EXPECT_EQ(f.Builder.Version(), version) << s.Eye.ToString();
        EXPECT_EQ(f.Builder.Current()->Radius(), s.Radius);
    }
    EXPECT_EQ(f.Builder.Current()->CentreX(), 5);
    EXPECT_EQ(f.Builder.Current()->CentreZ(), 9);
    ASSERT_EQ(f.Source.Calls.size(), 5u);
    EXPECT_EQ(f.Source.Calls[3], (std::pair<ChunkCoord, std::int32_t>{{5, 5, 9}, 6}));
}

TEST(SightFieldBuilderThreadsTest, RunsOneBuildAtATime)
{
    SightFieldBuilderFixture f;
    f.Source.SetHold(true);
    f.Builder.Update({0, 0, 0}, 4, 20.0f);
    WaitFor([&] { return f.Source.CallCount() == 1; });
    EXPECT_TRUE(f.Builder.IsBuilding());
    // Far away, but the first build is still running: nothing starts.
    f.Builder.Update({40, 0, 0}, 4, 20.0f);
    f.Builder.Update({80, 0, 0}, 9, 20.0f);
    EXPECT_EQ(f.Builder.Current(), nullptr);
    f.Source.SetHold(false);
    WaitFor([&] { return f.Builder.Version() == 1 && !f.Builder.IsBuilding(); });
    EXPECT_EQ(f.Source.CallCount(), 1u);
    EXPECT_EQ(f.Builder.Current()->CentreX(), 0);
    // Once it is done the next far update starts a build.
    EXPECT_TRUE(f.UpdateAndSettle({40, 0, 0}, 4));
    EXPECT_EQ(f.Builder.Current()->CentreX(), 40);
}

TEST(SightFieldBuilderThreadsTest, FailedBuildLogsAndKeepsThePreviousField)
{
    SightFieldBuilderFixture f;
    // A first build that fails leaves no field, so the next update tries again even close by.
    f.Source.SetFailure("zone cell unavailable");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(f.UpdateAndSettle({0, 0, 0}, 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[occl] sight-field build failed: zone cell unavailable\n");
    EXPECT_EQ(f.Builder.Current(), nullptr);
    EXPECT_EQ(f.Builder.Version(), 0);

    f.Source.SetFailure("");
    EXPECT_TRUE(f.UpdateAndSettle({1, 0, 0}, 4));
    const SightFieldPtr first = f.Builder.Current();
    ASSERT_NE(first, nullptr);

    f.Source.SetFailure("shells failed");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(f.UpdateAndSettle({20, 0, 0}, 4));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[occl] sight-field build failed: shells failed\n");
    EXPECT_EQ(f.Builder.Current(), first);
    EXPECT_EQ(f.Builder.Version(), 1);
    // The failed build still counts as the last one started.
    EXPECT_FALSE(f.UpdateAndSettle({21, 0, 0}, 4));
}

TEST(SightFieldBuilderTest, RefusesAMissingOccluderSource)
{
    TestFixtures::ExpectError<Core::ArgumentNullError>([] { SightFieldBuilder builder(nullptr); },
                                                       "Value cannot be null.", "occluders");
}

TEST(SightFieldBuilderThreadsTest, ReadersOnOtherThreadsSeeWholeFields)
{
    SightFieldBuilderFixture f;
    std::atomic<bool> stop{false};
    std::atomic<std::int64_t> reads{0};
    std::thread reader([&] {
        while (!stop.load()) {
            if (const SightFieldPtr field = f.Builder.Current()) {
                // Every published field is complete: its size matches its radius and its arrays.
                EXPECT_EQ(field->Size(), 2 * field->Radius() + 1);
                EXPECT_GE(field->DemotionPenalty({field->CentreX() + 4, 0, field->CentreZ()}, true, true), 0.0f);
                reads.fetch_add(1);
            }
        }
    });
    for (std::int32_t i = 0; i < 20; ++i)
        f.UpdateAndSettle({i * 10, 0, 0}, 3 + i % 4);
    WaitFor([&] { return reads.load() > 0; });
    stop = true;
    reader.join();
    EXPECT_EQ(f.Builder.Version(), 20);
}

} // namespace
} // namespace Kestrelmoor::Client::World
