/*
 * Records server welcomes in a JSON file and loads it back to check the key, the order of the
 * records and the stored seed. The key built from host and port identifies a record, so a
 * differently cased host still reaches the same one.
 */
#include "client/app/joining/JoinedServers.hpp"

#include <gtest/gtest.h>

#include "client/state/ServerSeedMemory.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

TEST(JoinedServersTest, ServerKeyIsHostAndPortLowerCased)
{
    EXPECT_EQ(JoinedServers::ServerKey("Play.Example.ORG", 8777), "play.example.org:8777");
    EXPECT_EQ(JoinedServers::ServerKey("127.0.0.1", 1), "127.0.0.1:1");
}

TEST(JoinedServersTest, EachWelcomeReplacesTheServersRecordAndPutsItLast)
{
    TestFixtures::StateDirectory dir;
    const auto path = dir.Root() / "servers.json";
    const auto t0 = UtcDateTime::FromUnixSeconds(1765792800);
    JoinedServers::Remember(path, "alpha:8777", -1, 10, 20, 30, t0);
    JoinedServers::Remember(path, "beta:8777", 42, 0, 0, 0, UtcDateTime{t0.Ticks + 1});
    // "ALPHA" is lower-cased to the existing key, so the old alpha record goes and the new one is
    // appended behind beta: two records, not three.
    JoinedServers::Remember(path, JoinedServers::ServerKey("ALPHA", 8777), 7, 1, 2, 3, UtcDateTime{t0.Ticks + 2});
    const auto list = ServerSeedMemory::Load(path);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].HostPort, "beta:8777");
    EXPECT_EQ(list[1], (ServerRecord{"alpha:8777", 7, 1, 2, 3, UtcDateTime{t0.Ticks + 2}}));
    EXPECT_EQ(ServerSeedMemory::MostRecent(list)->HostPort, "alpha:8777");

    JoinedServers::Remember(path, "gamma:1", -1, 0, 0, 0, t0);
    // The signed seed -1 is kept as its unsigned 64-bit pattern, 2^64 - 1.
    EXPECT_EQ(ServerSeedMemory::ForServer(ServerSeedMemory::Load(path), "gamma:1")->Seed, 18446744073709551615ull);
}

} // namespace
} // namespace Kestrelmoor::Client
