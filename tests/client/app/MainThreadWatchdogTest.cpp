/*
 * Checks how stalls of the main thread are noticed, using a clock the tests set by hand. Heartbeat
 * names the phase now starting and logs the one just ended if it took over 2000 ms; Check logs a
 * phase that is still running past that limit, once per stall. The first two tests call both by
 * hand, the last lets the background thread do the checking.
 */
#include "client/app/MainThreadWatchdog.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Client {
namespace {

TEST(MainThreadWatchdogTest, ReportsAStallOnceAndThePhaseThatTookLong)
{
    std::int64_t now = 0;
    std::vector<std::string> lines;
    MainThreadWatchdog watchdog([&] { return now; }, [&](std::string_view text) { lines.emplace_back(text); });

    watchdog.Heartbeat("render");
    now = 2000; // exactly the threshold: no stall
    watchdog.Check();
    EXPECT_TRUE(lines.empty());
    now = 2001;
    // One millisecond over the limit is reported; the check at 2600 sees the same stall and stays
    // silent.
    watchdog.Check();
    now = 2600;
    watchdog.Check();
    ASSERT_EQ(lines, std::vector<std::string>{"main thread stalled 2001 ms in phase 'render'"});

    now = 3000;
    watchdog.Heartbeat("update");
    EXPECT_EQ(lines.back(), "main-thread phase 'render' took 3000 ms");
    watchdog.Check(); // recovered: the next stall is reported again
    // The phase began at 3000, so 5001 is 2001 ms into it.
    now = 5001;
    watchdog.Check();
    EXPECT_EQ(lines.back(), "main thread stalled 2001 ms in phase 'update'");

    now = 8000;
    watchdog.Heartbeat("render");
    lines.clear();
    now = 10000; // a gap of exactly 2000 ms between heartbeats says nothing
    watchdog.Heartbeat("render");
    EXPECT_TRUE(lines.empty());
    EXPECT_STREQ(watchdog.CurrentPhase(), "render");
}

TEST(MainThreadWatchdogTest, FirstHeartbeatAfterALongStartNamesBoot)
{
    std::int64_t now = 0;
    std::vector<std::string> lines;
    MainThreadWatchdog watchdog([&] { return now; }, [&](std::string_view text) { lines.emplace_back(text); });
    now = 2500;
    // No Check runs here, so the line comes from the heartbeat alone; the time before the first
    // one counts as phase 'boot'.
    watchdog.Heartbeat("update");
    EXPECT_EQ(lines, std::vector<std::string>{"main-thread phase 'boot' took 2500 ms"});
}

TEST(MainThreadWatchdogThreadsTest, BackgroundThreadReportsOneStallAndStopsOnClosing)
{
    // Atomic because the watchdog's thread reads the clock while the test sets it.
    std::atomic<std::int64_t> now{0};
    std::mutex mutex;
    std::vector<std::string> lines;
    MainThreadWatchdog watchdog([&] { return now.load(); },
                                [&](std::string_view text) {
                                    std::lock_guard lock(mutex);
                                    lines.emplace_back(text);
                                });
    watchdog.Start();
    watchdog.Heartbeat("render");
    now = 3000;
    // Several check periods pass while the stall lasts.
    ASSERT_TRUE(TestFixtures::WaitUntil(
        [&] {
            std::lock_guard lock(mutex);
            return !lines.empty();
        },
        "the watchdog thread to report the stall"));
    std::this_thread::sleep_for(std::chrono::milliseconds(4 * MainThreadWatchdog::CheckPeriodMs));
    watchdog.Heartbeat("update");
    watchdog.Stop();
    // A second Stop must do no harm.
    watchdog.Stop();
    // Taken only now because the sink locks the same mutex; holding it across the heartbeat above
    // would deadlock.
    std::lock_guard lock(mutex);
    EXPECT_EQ(lines, (std::vector<std::string>{"main thread stalled 3000 ms in phase 'render'",
                                               "main-thread phase 'render' took 3000 ms"}));
}

} // namespace
} // namespace Kestrelmoor::Client
