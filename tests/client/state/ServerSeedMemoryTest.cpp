/*
 * Checks the client's list of joined servers with their seeds and spawn points: adding a record,
 * looking one up, and taking the list through a file and back. Remember and the two lookups work
 * on a list handed to them, while Load and Save take a path. List order matters, since a new
 * record goes to the end and the earlier of two equally recent ones wins. A file that cannot be
 * read gives an empty list and one log line instead of an exception.
 */
#include "client/state/ServerSeedMemory.hpp"

#include <gtest/gtest.h>

#include "client/state/ClientJsonContext.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::StateDirectory;

// The spawn point is always 1, 2, 3, which the expected JSON further down depends on.
ServerRecord SeedRecord(std::optional<std::string> key, std::uint64_t seed, std::int64_t joinedSeconds)
{
    return {std::move(key), seed, 1, 2, 3, UtcDateTime::FromUnixSeconds(joinedSeconds)};
}

// Reduces records to "host/seed" strings, so that one comparison covers both content and order and
// a failure is easy to read.
std::vector<std::string> Keys(const std::vector<ServerRecord>& records)
{
    std::vector<std::string> keys;
    for (const auto& r : records)
        keys.push_back(r.HostPort.value_or("<null>") + "/" + std::to_string(r.Seed));
    return keys;
}

TEST(ServerSeedMemoryTest, RememberReplacesTheSameServerAndAppendsTheNewRecord)
{
    const std::vector<ServerRecord> list = {SeedRecord("ALPHA:8777", 1, 10), SeedRecord("beta:8777", 2, 20)};
    // The old entry matches despite its capitals. The new record brings its own spelling and goes
    // to the end, so beta moves to the front.
    const auto remembered = ServerSeedMemory::Remember(list, SeedRecord("alpha:8777", 3, 30));
    EXPECT_EQ(Keys(remembered), (std::vector<std::string>{"beta:8777/2", "alpha:8777/3"}));
    EXPECT_EQ(list.size(), 2u); // the input is not changed
    EXPECT_EQ(Keys(ServerSeedMemory::Remember({}, SeedRecord("a:1", 5, 0))), (std::vector<std::string>{"a:1/5"}));

    // A record without a host matches no server, so it is neither replaced nor dropped.
    const std::vector<ServerRecord> withNull = {SeedRecord(std::nullopt, 9, 0), SeedRecord("a:1", 1, 0)};
    EXPECT_EQ(Keys(ServerSeedMemory::Remember(withNull, SeedRecord("a:1", 2, 0))),
              (std::vector<std::string>{"<null>/9", "a:1/2"}));
}

TEST(ServerSeedMemoryTest, ForServerIgnoresCaseAndMostRecentPrefersTheFirstOfEqualTimes)
{
    const std::vector<ServerRecord> list = {SeedRecord(std::nullopt, 9, 50), SeedRecord("Alpha:8777", 1, 10),
                                            SeedRecord("beta:8777", 2, 40), SeedRecord("gamma:1", 3, 40)};
    EXPECT_EQ(ServerSeedMemory::ForServer(list, "ALPHA:8777")->Seed, 1u);
    EXPECT_EQ(ServerSeedMemory::ForServer(list, "alpha:8777")->Seed, 1u);
    EXPECT_FALSE(ServerSeedMemory::ForServer(list, "delta:1"));
    // An empty name must not find the record that has no host.
    EXPECT_FALSE(ServerSeedMemory::ForServer(list, ""));
    // Records without a host still count here: the first one has the latest time, 50.
    EXPECT_EQ(ServerSeedMemory::MostRecent(list)->Seed, 9u);
    // Without the first record, beta and gamma tie at 40, and beta comes first.
    const std::vector<ServerRecord> tie(list.begin() + 1, list.end());
    EXPECT_EQ(ServerSeedMemory::MostRecent(tie)->Seed, 2u);
    EXPECT_FALSE(ServerSeedMemory::MostRecent({}));
}

TEST(ServerSeedMemoryTest, FileRoundTripAndEmptyResults)
{
    StateDirectory dir;
    const auto path = dir.Root() / "servers.json";
    // Each call overwrites log with what that one load printed, so the checks never see older
    // output.
    const auto load = [&path](std::string& log) {
        testing::internal::CaptureStdout();
        auto records = ServerSeedMemory::Load(path);
        log = testing::internal::GetCapturedStdout();
        return records;
    };
    std::string log;
    EXPECT_TRUE(load(log).empty());
    EXPECT_EQ(log, "");
    // An empty list, null and a list holding only a comment are all valid and silent, just like a
    // missing file.
    for (const char* text : {"[]", "null", "[ /* none yet */ ]"}) {
        StateDirectory::Write(path, text);
        EXPECT_TRUE(load(log).empty()) << text;
        EXPECT_EQ(log, "") << text;
    }

    std::vector<ServerRecord> list = {SeedRecord("alpha:8777", 18446744073709551615ull, 1765792800),
                                      SeedRecord(std::nullopt, 0, 0)};
    // Written as a subtraction because 9223372036854775808 does not fit a signed 64-bit literal.
    list[0].SpawnX = -9223372036854775807 - 1;
    // Adds 0.1234567 seconds, so all seven fraction digits have to survive the round trip.
    list[0].LastJoinedUtc.Ticks += 1234567;
    ServerSeedMemory::Save(path, list);
    EXPECT_EQ(load(log), list);
    // Fixes the file format exactly: two-space indent, field order, null for a missing host, and
    // no line feed at the end.
    EXPECT_EQ(StateDirectory::Read(path), "[\n"
                                          "  {\n"
                                          "    \"HostPort\": \"alpha:8777\",\n"
                                          "    \"Seed\": 18446744073709551615,\n"
                                          "    \"SpawnX\": -9223372036854775808,\n"
                                          "    \"SpawnY\": 2,\n"
                                          "    \"SpawnZ\": 3,\n"
                                          "    \"LastJoinedUtc\": \"2025-12-15T10:00:00.1234567Z\"\n"
                                          "  },\n"
                                          "  {\n"
                                          "    \"HostPort\": null,\n"
                                          "    \"Seed\": 0,\n"
                                          "    \"SpawnX\": 1,\n"
                                          "    \"SpawnY\": 2,\n"
                                          "    \"SpawnZ\": 3,\n"
                                          "    \"LastJoinedUtc\": \"1970-01-01T00:00:00Z\"\n"
                                          "  }\n"
                                          "]");

    // One bad element rejects the whole list: "[{}, 5]" begins with a valid record and still loads
    // as empty.
    for (const char* text :
         {"{}", "[null]", "[{\"Seed\": \"1\"}]", "[{}, 5]", "[{\"LastJoinedUtc\": \"yesterday\"}]"}) {
        StateDirectory::Write(path, text);
        EXPECT_TRUE(load(log).empty()) << text;
        // Searching backwards from position 0 makes this a prefix test; only the reason in
        // parentheses is left open.
        EXPECT_EQ(log.rfind("[seedmem] unreadable " + path.string() + " (", 0), 0u) << log;
        EXPECT_NE(log.find(") - starting empty\n"), std::string::npos) << log;
    }
    // Reading is lenient: field names ignore case, unknown fields are skipped, trailing commas are
    // allowed, and missing fields keep their defaults.
    StateDirectory::Write(path, R"([{"hostport": "a:1", "SEED": 7, "Extra": [1, 2], "SpawnY": -5,}, {},])");
    const auto read = load(log);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[0].HostPort, "a:1");
    EXPECT_EQ(read[0].Seed, 7u);
    EXPECT_EQ(read[0].SpawnY, -5);
    EXPECT_EQ(read[1], ServerRecord{});
}

} // namespace
} // namespace Kestrelmoor::Client
