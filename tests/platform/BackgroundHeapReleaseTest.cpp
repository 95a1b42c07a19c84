/*
 * Tests BackgroundHeapRelease with a release function the test can hold open, and then with the
 * default one. HeldRelease parks the releasing thread on a condition variable, so Running and
 * Request can be checked while a release is surely in progress. Started, Open and the waits share
 * one mutex, and the test then polls Running until the thread is done.
 */
#include "platform/BackgroundHeapRelease.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Platform {
namespace {

// A release that waits until the test lets it finish.
struct HeldRelease {
    // Guards Open and Started. Finished is atomic because the test reads it without this lock.
    std::mutex Mutex;
    std::condition_variable Changed;
    bool Open = false;
    int Started = 0;
    std::atomic<int> Finished{0};

    void Run()
    {
        std::unique_lock lock(Mutex);
        ++Started;
        Changed.notify_all();
        Changed.wait(lock, [this] { return Open; });
        // Shuts the gate again under the same lock, so one Let frees one run and the second
        // release needs its own.
        Open = false;
        Finished.fetch_add(1);
    }
    void WaitStarted(int count)
    {
        std::unique_lock lock(Mutex);
        Changed.wait(lock, [&] { return Started >= count; });
    }
    void Let()
    {
        std::lock_guard lock(Mutex);
        Open = true;
        Changed.notify_all();
    }
};

TEST(BackgroundHeapReleaseThreadsTest, ARequestReturnsAtOnceAndASecondWaitsForTheFirstToFinish)
{
    // Declared outside the inner block so that it outlives the release, whose thread uses it until
    // the destructor has waited.
    HeldRelease held;
    {
        BackgroundHeapRelease release([&held] { held.Run(); });
        EXPECT_FALSE(release.Running());
        ASSERT_TRUE(release.Request()) << "nothing runs yet";
        held.WaitStarted(1);
        // The caller was not held by the running release, and a second one is refused meanwhile.
        EXPECT_TRUE(release.Running());
        EXPECT_FALSE(release.Request());
        held.Let();
        // Polls Running rather than Finished: Run raises Finished before it returns, so a Request
        // made on that count alone could still be refused.
        ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !release.Running(); }, "the first release to finish"));
        EXPECT_EQ(held.Finished.load(), 1);
        ASSERT_TRUE(release.Request()) << "the first has finished";
        held.WaitStarted(2);
        held.Let();
        // The destructor waits for the second.
    }
    EXPECT_EQ(held.Finished.load(), 2);
}

TEST(BackgroundHeapReleaseThreadsTest, TheProcessHeapsReleaseRuns)
{
    BackgroundHeapRelease release;
    ASSERT_TRUE(release.Request());
    ASSERT_TRUE(TestFixtures::WaitUntil([&] { return !release.Running(); }, "the heap release to finish"));
    EXPECT_TRUE(release.Request());
}

} // namespace
} // namespace Kestrelmoor::Platform
