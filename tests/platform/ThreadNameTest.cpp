/*
 * Checks how thread names are shortened to the system limit, that a name set on a thread reads
 * back shortened, and that the monotonic clock does not step back.
 */
#include "platform/ThreadName.hpp"

#include <thread>

#include <gtest/gtest.h>

#include "platform/MonotonicClock.hpp"

namespace Kestrelmoor::Platform {
namespace {

TEST(ThreadNameTest, ShortNamesFitTheSystemLimit)
{
    // A number in parentheses at the end is kept and the text before it is cut: "(54321)" takes 7
    // of 15 bytes, which leaves 8 for "ReceiveT". When the parentheses alone are too long, the
    // name is simply cut. Two-byte characters are not split, so eight of them become seven, 14
    // bytes.
    const std::pair<const char*, const char*> cases[] = {
        {"LogicThread", "LogicThread"},
        {"ReceiveThread(54321)", "ReceiveT(54321)"},
        {"ReceiveThread(0)", "ReceiveThrea(0)"},
        {"Recv(1)", "Recv(1)"},
        {"ABCDEFGHIJKLMNOPQRS", "ABCDEFGHIJKLMNO"},
        {"(1234567890123456)", "(12345678901234"},
        {"\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
         "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"},
    };
    for (const auto& [name, want] : cases) {
        const auto got = ShortThreadName(name);
        EXPECT_EQ(got, want) << name;
        EXPECT_LE(got.size(), MaxThreadNameBytes);
    }
}

TEST(ThreadNameTest, NamesTheCallingThread)
{
    std::string seen;
    std::thread t([&seen] {
        SetCurrentThreadName("ReceiveThread(40000)");
        seen = CurrentThreadName();
    });
    t.join();
    EXPECT_EQ(seen, "ReceiveT(40000)");
}

TEST(MonotonicClockTest, NeverGoesBackwards)
{
    MonotonicClock clock;
    double last = clock.NowMilliseconds();
    for (int i = 0; i < 1000; ++i) {
        const double now = clock.NowMilliseconds();
        // Equal readings are allowed, since two calls may fall within one clock step.
        ASSERT_GE(now, last);
        last = now;
    }
}

} // namespace
} // namespace Kestrelmoor::Platform
