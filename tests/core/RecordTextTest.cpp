/*
 * Checks the one-line text that a chained record builder produces, and the tag prefix and newline
 * handling of log lines.
 */
#include "core/RecordText.hpp"

#include <gtest/gtest.h>

#include "core/Log.hpp"

namespace Kestrelmoor::Core {
namespace {

TEST(RecordTextTest, FormatsFieldsBooleansAndNegativeNumbers)
{
    EXPECT_EQ(RecordText("T").Field("A", 1).Field("B", std::string("x")).Field("C", true).Field("D", false).Str(),
              "T { A = 1, B = x, C = True, D = False }");
    // This value does not fit in 32 bits, so it must be formatted at 64-bit width.
    EXPECT_EQ(RecordText("T").Field("N", std::int64_t{-9000000000}).Str(), "T { N = -9000000000 }");
    EXPECT_EQ(RecordText("Empty").Str(), "Empty { }");
}

TEST(LogTest, TagsAndKeepsOneLine)
{
    EXPECT_EQ(FormatLogLine("gen", "ready"), "[gen] ready");
    EXPECT_EQ(FormatLogLine("gencache", "a\nb"), "[gencache] a b");
}

} // namespace
} // namespace Kestrelmoor::Core
