/*
 * Checks that a captured trace names its callers, and that a trace recorded for a thrown object is
 * found again by that object's address alone.
 */
#include "platform/StackTrace.hpp"

#include <gtest/gtest.h>

namespace Kestrelmoor::Platform {
namespace {

// Must not be inlined, or the function would have no frame of its own to be named.
[[gnu::noinline]] StackTrace TraceFromHere()
{
    StackTrace trace = StackTrace::Current();
    asm volatile(""); // keeps the call from becoming a tail call
    return trace;
}

TEST(StackTraceTest, NamesTheFunctionsOnTheStack)
{
    const std::string text = TraceFromHere().ToString();
    EXPECT_NE(text.find("TraceFromHere"), std::string::npos) << text;
    EXPECT_NE(text.find("StackTraceTest"), std::string::npos) << text;
    // The capturing function leaves itself out of the trace.
    EXPECT_EQ(text.find("StackTrace::Current"), std::string::npos) << text;
}

TEST(StackTraceTest, RecordedThrowBelongsToItsExceptionObjectOnly)
{
    // Plain ints serve as the exception objects, as only their addresses are passed.
    int thrown = 0;
    int other = 0;
    StackTrace::RecordThrow(&thrown);
    const auto trace = StackTrace::OfThrown(&thrown);
    ASSERT_TRUE(trace.has_value());
    EXPECT_FALSE(trace->Empty());
    EXPECT_FALSE(StackTrace::OfThrown(&other).has_value());
    EXPECT_FALSE(StackTrace::OfThrown(nullptr).has_value());
}

} // namespace
} // namespace Kestrelmoor::Platform
