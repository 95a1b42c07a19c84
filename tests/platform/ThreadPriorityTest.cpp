/*
 * Lowers the priority of a second thread and checks that its nice value rises by the step while
 * the calling thread keeps its own.
 */
#include "platform/ThreadPriority.hpp"

#include <thread>

#include <gtest/gtest.h>

namespace Kestrelmoor::Platform {
namespace {

TEST(ThreadPriorityTest, BelowNormalLowersOnlyTheCallingThread)
{
    const int before = ThreadPriority::CurrentNice();
    int inside = 0;
    bool lowered = false;
    std::thread t([&] {
        lowered = ThreadPriority::SetCurrentBelowNormal();
        inside = ThreadPriority::CurrentNice();
    });
    // The join makes inside and lowered readable here without a lock.
    t.join();
    ASSERT_TRUE(lowered);
    // The kernel caps nice at 19.
    EXPECT_EQ(inside, std::min(before + ThreadPriority::BelowNormalNiceStep, 19));
    EXPECT_EQ(ThreadPriority::CurrentNice(), before);
}

} // namespace
} // namespace Kestrelmoor::Platform
