/*
 * Checks the text form, address length, equality and hash of IPEndPoint for both address families.
 */
#include "platform/IPEndPoint.hpp"

#include <gtest/gtest.h>

#include <unordered_set>

namespace Kestrelmoor::Platform {
namespace {

TEST(IPEndPointTest, TextAndIdentity)
{
    const auto local = IPEndPoint::V4(127, 0, 0, 1, 8777);
    EXPECT_EQ(local.ToString(), "127.0.0.1:8777");
    EXPECT_EQ(local.AddressLength(), 4u);

    IPEndPoint v6;
    v6.IsIPv6 = true;
    // The last of the sixteen address bytes set to 1 is the IPv6 loopback, ::1.
    v6.Address[15] = 1;
    v6.Port = 9;
    EXPECT_EQ(v6.ToString(), "[::1]:9");
    EXPECT_EQ(v6.AddressLength(), 16u);

    const std::unordered_set<IPEndPoint> set{local, v6, IPEndPoint::V4(127, 0, 0, 1, 8778)};
    // Two of the three differ only in port, so the port must count in equality.
    EXPECT_EQ(set.size(), 3u);
    EXPECT_TRUE(set.contains(IPEndPoint::V4(127, 0, 0, 1, 8777)));
}

} // namespace
} // namespace Kestrelmoor::Platform
