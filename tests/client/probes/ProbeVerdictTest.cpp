/*
 * Checks that a probe states its verdict once. The first State call writes one line to the chosen
 * stream, sets the host's code, keeps the line and returns true; a later call returns false and
 * writes nothing.
 */
#include "client/probes/ProbeVerdict.hpp"

#include <gtest/gtest.h>

#include "fixtures/FakeProbeHost.hpp"

namespace Kestrelmoor::Client::Probes {
namespace {

TEST(ProbeVerdictTest, OnlyTheFirstVerdictIsWrittenAndSetsTheCode)
{
    TestFixtures::FakeProbeHost host;
    ProbeVerdict verdict;
    // Both streams are captured, so a line sent to the wrong one shows up as well.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(verdict.State(host, "autoboard", ProbeVerdict::Kind::PreconditionFail, "no station within 2048 voxels",
                              5, ProbeVerdict::Stream::Err));
    // A pass after a failure must not turn code 5 back into 0.
    EXPECT_FALSE(verdict.State(host, "autoboard", ProbeVerdict::Kind::Pass, "rode", 0, ProbeVerdict::Stream::Out));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[autoboard] PRECONDITION FAIL - no station within 2048 voxels\n");
    EXPECT_EQ(host.Code, 5);
    EXPECT_TRUE(verdict.Stated());
    EXPECT_EQ(verdict.Line(), "[autoboard] PRECONDITION FAIL - no station within 2048 voxels");
}

TEST(ProbeVerdictTest, APassGoesToStandardOutputAndKeepsTheCode)
{
    TestFixtures::FakeProbeHost host;
    host.Code = 0;
    ProbeVerdict verdict;
    testing::internal::CaptureStdout();
    verdict.State(host, "hop", ProbeVerdict::Kind::Pass, "queue flushed", 0, ProbeVerdict::Stream::Out);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[hop] PASS - queue flushed\n");
    EXPECT_EQ(host.Code, 0);
    // Text builds the verdict without the probe's name in brackets, which State puts in front.
    EXPECT_EQ(ProbeVerdict::Text(ProbeVerdict::Kind::Fail, "stalled"), "FAIL - stalled");
}

} // namespace
} // namespace Kestrelmoor::Client::Probes
