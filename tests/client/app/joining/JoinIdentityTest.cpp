/*
 * Resolves player identities against an identity file in a temporary state directory and checks
 * both the result and what was printed. Every test creates its StateDirectory before the first
 * join, because the helper finds the file through ClientStateDir::Root() while the tests look
 * under the fixture's root, and the two must agree. Repeated joins within a test share that file,
 * which is how keeping, replacing and overriding an identity are observed.
 */
#include "client/app/joining/JoinIdentity.hpp"

#include <gtest/gtest.h>

#include "client/state/ClientIdentityStore.hpp"
#include "client/state/ClientStateDir.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::StateDirectory;

struct Joined {
    JoinIdentity Identity;
    std::string Log;
};

// GoogleTest allows one capture of standard output at a time, so each call starts its own and ends
// it by fetching the text. A caller must not have a capture open.
Joined Join(const ClientOptions& options)
{
    testing::internal::CaptureStdout();
    JoinIdentity identity = JoinIdentity::Resolve(options, ClientStateDir::Root() / "identity.json");
    return {identity, testing::internal::GetCapturedStdout()};
}

TEST(JoinIdentityTest, AFirstJoinCreatesTheIdentityAndLogsOnlyAUuidPrefix)
{
    StateDirectory dir;
    const auto first = Join(ClientOptions{});
    const auto stored = ClientIdentityStore::Load(dir.Root() / "identity.json");
    ASSERT_TRUE(stored);
    EXPECT_EQ(first.Identity.PlayerUuid, stored->Uuid);
    EXPECT_EQ(first.Identity.PlayerName, stored->Name);
    const std::string uuid = stored->Uuid.ToString();
    // Comparing the whole log fixes the order of the lines: the first-start line comes before the
    // joining line, and the second join below prints the latter alone.
    EXPECT_EQ(first.Log, "[identity] first start - name '" + *stored->Name + "', uuid " + uuid.substr(0, 8) + "...\n" +
                             "[identity] joining as '" + *stored->Name + "' (uuid " + uuid.substr(0, 8) + "...)\n");
    EXPECT_EQ(first.Log.find(uuid), std::string::npos);

    // The next join keeps the identity.
    const auto again = Join(ClientOptions{});
    EXPECT_EQ(again.Identity.PlayerUuid, first.Identity.PlayerUuid);
    EXPECT_EQ(again.Log, "[identity] joining as '" + *stored->Name + "' (uuid " + uuid.substr(0, 8) + "...)\n");
}

TEST(JoinIdentityTest, ADamagedIdentityIsKeptAsideOnTheNextJoin)
{
    StateDirectory dir;
    const auto path = dir.Root() / "identity.json";
    const auto first = Join(ClientOptions{});
    // Cutting the JSON to its first 30 characters leaves it unparsable, yet still recognisable
    // when the copy set aside is compared with it.
    const std::string damaged = StateDirectory::Read(path).substr(0, 30);
    StateDirectory::Write(path, damaged);

    const auto next = Join(ClientOptions{});
    EXPECT_NE(next.Identity.PlayerUuid, first.Identity.PlayerUuid);
    std::vector<std::filesystem::path> kept;
    // The part of the name after "bad-" is not known here, so the directory is scanned for the
    // prefix.
    for (const auto& entry : std::filesystem::directory_iterator(dir.Root()))
        if (entry.path().filename().string().rfind("identity.json.bad-", 0) == 0)
            kept.push_back(entry.path());
    // Stops the test before kept[0] is read from an empty list, and also rejects a second copy.
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(StateDirectory::Read(kept[0]), damaged);
    EXPECT_NE(next.Log.find("[identity] kept the unreadable identity file as " + kept[0].string()), std::string::npos)
        << next.Log;
    EXPECT_EQ(next.Log.find(next.Identity.PlayerUuid.ToString()), std::string::npos);
}

// All rows share one state directory. The rows after the first still expect the stored name, so an
// accepted explicit name applies to its own join and does not overwrite the identity file.
TEST(JoinIdentityTest, AnExplicitNameIsUsedTrimmedWhenTheRulesAcceptIt)
{
    StateDirectory dir;
    const auto stored = Join(ClientOptions{}).Identity.PlayerName;
    const struct {
        std::string Name;
        bool Explicit;
        std::string Expected;
        std::string Refusal;
    } cases[] = {
        {"  Kara Stonefield ", true, "Kara Stonefield", ""},
        {"Kara Stonefield", false, stored, ""}, // not given on the command line
        {"Al", true, stored, "Name is too short (at least 3 characters)."},
        {"", true, stored, "A player name is required."},
    };
    for (const auto& c : cases) {
        ClientOptions options;
        options.PlayerName = c.Name;
        options.NameExplicit = c.Explicit;
        const auto joined = Join(options);
        EXPECT_EQ(joined.Identity.PlayerName, c.Expected) << c.Name;
        // For "Al" this gives "[identity] --name rejected (Name is too short (at least 3
        // characters).) - joining as '...'", with the stored name between the quotes.
        const std::string refusal = "[identity] --name rejected (" + c.Refusal + ") - joining as '" + stored + "'\n";
        EXPECT_EQ(joined.Log.find(refusal) != std::string::npos, !c.Refusal.empty()) << joined.Log;
    }
}

} // namespace
} // namespace Kestrelmoor::Client
