/*
 * Checks how the player's identity, a UUID and a name, is loaded from its JSON file, repaired or
 * created anew. LoadOrCreate returns a complete identity and saves it whenever it had to change
 * something; Load then reads the same file back for comparison. What the store did can be seen
 * only in its log lines and in the directory, so the tests capture standard output and look for
 * files kept beside the original.
 */
#include "client/state/ClientIdentityStore.hpp"

#include <gtest/gtest.h>

#include "client/state/ClientJsonContext.hpp"
#include "core/Text/PlayerNameRules.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::StateDirectory;

// Written in lower case because ToString writes it so, which lets the tests compare the two as
// plain strings.
constexpr const char* KnownUuid = "0a1b2c3d-4e5f-6071-8293-a4b5c6d7e8f9";

struct Outcome {
    ClientIdentity Identity;
    std::string Log;
};

// Capturing starts just before the call and ends right after it, so Log holds the lines of this
// one load. Captures do not nest: a caller must not have one open.
Outcome LoadOrCreate(const std::filesystem::path& path)
{
    testing::internal::CaptureStdout();
    ClientIdentity identity = ClientIdentityStore::LoadOrCreate(path);
    return {identity, testing::internal::GetCapturedStdout()};
}

// The validity check hands its reason back through message, which is not needed here.
bool Usable(const ClientIdentity& identity)
{
    std::string message;
    return !identity.Uuid.IsNil() && Core::Text::PlayerNameRules::IsValid(identity.Name, message);
}

// Searches with rfind at position 0, which matches only at the start of the name. The directory
// must exist, or the iterator throws.
std::vector<std::filesystem::path> KeptAside(const std::filesystem::path& dir)
{
    std::vector<std::filesystem::path> kept;
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("identity.json.bad-", 0) == 0)
            kept.push_back(entry.path());
    return kept;
}

TEST(ClientIdentityStoreTest, FirstStartCreatesAndSavesAnIdentityAndLogsOnlyAPrefix)
{
    StateDirectory dir;
    const auto path = dir.Root() / "identity.json";
    const auto first = LoadOrCreate(path);
    EXPECT_TRUE(Usable(first.Identity));
    EXPECT_EQ(ClientIdentityStore::Load(path), first.Identity);
    const std::string uuid = first.Identity.Uuid.ToString();
    // Only the first 8 characters of the UUID may reach the log; the find below confirms that the
    // full text is absent.
    EXPECT_EQ(first.Log,
              "[identity] first start - name '" + *first.Identity.Name + "', uuid " + uuid.substr(0, 8) + "...\n");
    EXPECT_EQ(first.Log.find(uuid), std::string::npos);

    // A valid file is returned as it is: no write, no log line.
    const auto before = std::filesystem::last_write_time(path);
    const auto again = LoadOrCreate(path);
    EXPECT_EQ(again.Identity, first.Identity);
    EXPECT_EQ(again.Log, "");
    EXPECT_EQ(std::filesystem::last_write_time(path), before);
}

TEST(ClientIdentityStoreTest, RepairsWhatIsMissingAndKeepsAValidUuid)
{
    StateDirectory dir;
    const auto path = dir.Root() / "identity.json";
    // A UUID survives unless it is missing or nil, and its member name may be in any case. A nil
    // UUID costs the name as well, although one was given. An object lacking members is a repair,
    // while a null document counts as a first start.
    const struct {
        std::string Text;
        bool KeepsUuid;
        const char* Verb;
    } cases[] = {
        {std::string(R"({"Uuid": ")") + KnownUuid + R"(", "Name": "K"})", true, "repaired"},
        {std::string(R"({"uuid": ")") + KnownUuid + R"("})", true, "repaired"},
        {std::string(R"({"Uuid": ")") + KnownUuid + R"(", "Name": "Big Sh1t"})", true, "repaired"},
        {R"({"Uuid": "00000000-0000-0000-0000-000000000000", "Name": "Kara Stonefield"})", false, "repaired"},
        {"{}", false, "repaired"},
        {"null", false, "first start"},
    };
    for (const auto& c : cases) {
        StateDirectory::Write(path, c.Text);
        const auto outcome = LoadOrCreate(path);
        EXPECT_TRUE(Usable(outcome.Identity)) << c.Text;
        EXPECT_EQ(outcome.Identity.Uuid.ToString() == KnownUuid, c.KeepsUuid) << c.Text;
        EXPECT_NE(outcome.Identity.Name, "Kara Stonefield") << c.Text; // the name is always replaced here
        EXPECT_EQ(outcome.Log.rfind(std::string("[identity] ") + c.Verb + " - name '", 0), 0u) << outcome.Log;
        EXPECT_EQ(ClientIdentityStore::Load(path), outcome.Identity) << c.Text;
    }
    // Files that parse but lack something are rewritten in place, with no copy kept.
    EXPECT_TRUE(KeptAside(dir.Root()).empty());
}

TEST(ClientIdentityStoreTest, ADamagedFileIsKeptAsideBeforeANewIdentityIsWritten)
{
    StateDirectory dir;
    const auto path = dir.Root() / "identity.json";
    // The UUID and name are still legible, but the text ends in a control byte without a closing
    // brace. Nothing is salvaged from such a file: the identity is new, and the old bytes survive
    // only in the copy.
    const std::string damaged = std::string(R"({"Uuid": ")") + KnownUuid + R"(", "Name": "Kara Stonefield",)" + "\x01";
    StateDirectory::Write(path, damaged);
    const auto outcome = LoadOrCreate(path);
    EXPECT_TRUE(Usable(outcome.Identity));
    EXPECT_NE(outcome.Identity.Uuid.ToString(), KnownUuid);
    const auto kept = KeptAside(dir.Root());
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(StateDirectory::Read(kept[0]), damaged);
    EXPECT_EQ(ClientIdentityStore::Load(path), outcome.Identity);
    // Unreadable, then kept aside, then the new identity: in this order, and no full UUID.
    const auto unreadable = outcome.Log.find("[identity] unreadable " + path.string() + " (");
    const auto aside = outcome.Log.find("[identity] kept the unreadable identity file as " + kept[0].string() + "\n");
    const auto created = outcome.Log.find("[identity] first start - name '");
    EXPECT_EQ(unreadable, 0u) << outcome.Log;
    EXPECT_LT(unreadable, aside) << outcome.Log;
    EXPECT_LT(aside, created) << outcome.Log;
    // find gives npos, the largest value, for a missing line. The chain of comparisons already
    // fails if one of the first two is absent; only the last needs its own check.
    EXPECT_NE(created, std::string::npos) << outcome.Log;
    EXPECT_EQ(outcome.Log.find(KnownUuid), std::string::npos);
    EXPECT_EQ(outcome.Log.find(outcome.Identity.Uuid.ToString()), std::string::npos);

    // A second damaged file on the same second is kept too, beside the first.
    StateDirectory::Write(path, "{\"Uuid\": 42}");
    LoadOrCreate(path);
    EXPECT_EQ(KeptAside(dir.Root()).size(), 2u);
}

TEST(ClientIdentityStoreTest, GeneratedNamesAreValidAndFallBackAfterThirtyTwoRefusals)
{
    for (int i = 0; i < 50; ++i) {
        const std::string name = ClientIdentityStore::GenerateName();
        std::string message;
        EXPECT_TRUE(Core::Text::PlayerNameRules::IsValid(name, message)) << name << ": " << message;
    }
    Core::Determinism::DeterministicRng rng(7);
    int asked = 0;
    // The predicate counts its calls and refuses each name, so the generator gives up after 32
    // tries and returns the fixed fallback without asking about it.
    EXPECT_EQ(ClientIdentityStore::GenerateName(rng, [&asked](const std::string&) { return ++asked < 0; }), "Netizen");
    EXPECT_EQ(asked, 32);
    // The same generator advances from try to try: the second accepted name is a new one.
    Core::Determinism::DeterministicRng a(7), b(7);
    std::vector<std::string> seen;
    // Accepts on the third call, so seen holds two refused names and then the one returned.
    const std::string third = ClientIdentityStore::GenerateName(a, [&seen](const std::string& n) {
        seen.push_back(n);
        return seen.size() == 3;
    });
    EXPECT_EQ(third, seen[2]);
    EXPECT_NE(seen[0], seen[1]);
}

TEST(ClientIdentityStoreTest, TextFormAndShortUuid)
{
    ClientIdentity identity;
    identity.Uuid = *Core::Uuid::TryParse(KnownUuid);
    identity.Name = "Kara Stonefield";
    EXPECT_EQ(identity.ToString(), std::string("ClientIdentity { Uuid = ") + KnownUuid + ", Name = Kara Stonefield }");
    EXPECT_EQ(ClientIdentity::ShortUuid(identity.Uuid), "0a1b2c3d...");
    EXPECT_EQ(ClientJsonContext::Serialize(identity),
              std::string("{\n  \"Uuid\": \"") + KnownUuid + "\",\n  \"Name\": \"Kara Stonefield\"\n}");
}

} // namespace
} // namespace Kestrelmoor::Client
