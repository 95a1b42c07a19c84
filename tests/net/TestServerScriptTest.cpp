/*
 * Checks ParseScript, which turns script text of delays, message type names and Field=value pairs
 * into messages with accumulated delays, or into an error with a line number. One test walks the
 * full list of message types and compares it with a fixture script, using a field visitor to find
 * values left unset and a pack and unpack round trip to compare the text form. The others feed
 * inline scripts for the value syntax, a very long list and malformed lines. Scripts expected to
 * parse go through one helper that turns a parse error into a test failure.
 */
#include "ScriptFile.hpp"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/MessageSerializer.hpp"
#include "protocol/MessageTypes.hpp"
#include "protocol/NetDataReader.hpp"
#include "protocol/NetDataWriter.hpp"
#include "fixtures/FixturePaths.hpp"

namespace Kestrelmoor::TestServer {
namespace {

using namespace Protocol::Messages;

// Types named here are left out of the fixture check. A type added to AllMessageTypes but not here
// counts as a server message, so it needs a line in the fixture and a higher expected total.
template <typename T>
constexpr bool IsClientMessage =
    std::is_same_v<T, HelloMsg> || std::is_same_v<T, ChunkCheckMsg> || std::is_same_v<T, MoveIntentMsg> ||
    std::is_same_v<T, InteractMsg> || std::is_same_v<T, TeleportRequestMsg> || std::is_same_v<T, TaxiHailMsg> ||
    std::is_same_v<T, ContactRideMsg> || std::is_same_v<T, NpcDetailsRequestMsg> || std::is_same_v<T, QuestAcceptMsg> ||
    std::is_same_v<T, QuestHandInMsg>;

template <typename T>
struct IsVector : std::false_type {};
template <typename T>
struct IsVector<std::vector<T>> : std::true_type {};

// Collects the fields of a record left at zero, empty or false; a list is looked into through its
// first element.
struct UnsetFields {
    std::string Prefix;
    std::vector<std::string> Names;

    // T::Fields calls the visitor once per field: this overload takes a name and a value, the
    // other a list with its limit, which plays no part in this check.
    template <typename T>
    void operator()(std::string_view name, const T& v)
    {
        Check(Prefix + std::string(name), v);
    }
    template <typename T, typename Limit>
    void operator()(std::string_view name, const std::vector<T>& v, const Limit&)
    {
        Check(Prefix + std::string(name), v);
    }

    // The path grows with the recursion: if the first record of a list Actors has X at zero, the
    // name goes from Actors to Actors[0] to Actors[0].X. An empty list is reported under its own
    // name, and elements after the first are not looked at.
    template <typename T>
    void Check(const std::string& path, const T& v)
    {
        if constexpr (IsVector<T>::value) {
            if (v.empty())
                Names.push_back(path);
            else
                Check(path + "[0]", v[0]);
        } else if constexpr (requires { T::TypeName; }) {
            // A nested record gets its own visitor, whose prefix ends in a dot, and its findings
            // are then appended to this one's.
            UnsetFields inner{path + ".", {}};
            T::Fields(v, inner);
            Names.insert(Names.end(), inner.Names.begin(), inner.Names.end());
        } else if (v == T{}) {
            Names.push_back(path);
        }
    }
};

std::string ReadFixture(const std::string& name)
{
    // A file that cannot be opened gives an empty string here; the failure only shows later, in
    // the caller's checks.
    std::ifstream file(Kestrelmoor::TestFixtures::FixturePath(name), std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A parse error marks the test as failed but does not stop it: the caller gets an empty list, so
// it must assert the size before indexing.
std::vector<ScriptedMessage> ParseOk(std::string_view text)
{
    auto parsed = ParseScript(text);
    if (const auto* error = std::get_if<ScriptError>(&parsed)) {
        ADD_FAILURE() << "line " << error->Line << ": " << error->Message;
        return {};
    }
    return std::get<std::vector<ScriptedMessage>>(parsed);
}

// The fixture holds every message a server sends, each with every field set; each survives the
// wire unchanged.
TEST(TestServerScriptTest, EveryServerMessageTypeIsScriptedWithAllItsFields)
{
    const auto script = ParseOk(ReadFixture("every-server-message.script"));
    std::map<std::string, int> seen;
    // The type name is the text of ToString up to its first space, or all of it when there is
    // none.
    for (const auto& line : script)
        ++seen[std::string(line.Message->ToString().substr(0, line.Message->ToString().find(' ')))];

    std::set<std::string> expected;
    // The type_identity argument carries only the type, so no message has to be built to name it.
    const auto check = [&]<typename T>(std::type_identity<T>) {
        if constexpr (!IsClientMessage<T>) {
            expected.insert(std::string(T::TypeName));
            for (const auto& line : script) {
                const auto* message = dynamic_cast<const T*>(line.Message.get());
                if (message == nullptr)
                    continue;
                UnsetFields unset;
                T::Fields(*message, unset);
                if constexpr (std::is_same_v<T, ChunkCorrectionMsg>) // Mode 0 carries deltas only
                    std::erase_if(unset.Names, [](const std::string& n) { return n == "Mode" || n == "Full"; });
                EXPECT_EQ(unset.Names, std::vector<std::string>{}) << T::TypeName;

                Protocol::NetDataWriter writer;
                Protocol::MessageSerializer::Pack(*message, writer);
                Protocol::NetDataReader reader(writer.Data());
                std::unique_ptr<Protocol::INetMessage> back;
                // A fatal assertion leaves only this lambda, so the remaining types are still
                // checked.
                ASSERT_TRUE(Protocol::MessageSerializer::TryUnpack(reader, back)) << T::TypeName;
                EXPECT_EQ(back->ToString(), message->ToString());
            }
        }
    };
    // Unpacks the type list and runs the check for each type in turn; the expected set is complete
    // only after this.
    [&]<typename... Ts>(Protocol::TypeList<Ts...>) {
        (check(std::type_identity<Ts>{}), ...);
    }(Protocol::AllMessageTypes{});

    EXPECT_EQ(expected.size(), 25U);
    // Looking up a missing name adds it with a count of 0, which fails here. The size comparison
    // below then catches the opposite case, a scripted type that is not expected, such as a client
    // message.
    for (const auto& name : expected)
        EXPECT_EQ(seen[name], 1) << name;
    EXPECT_EQ(seen.size(), expected.size());
}

TEST(TestServerScriptTest, ValuesNestQuoteAndAddUpTheirDelays)
{
    // Delays add up from line to line: 250, then 250 + 100 = 350, then 350 + 0 = 350. The text
    // also covers a comment, a blank line, an indented line, a CRLF ending and brackets that stay
    // plain text inside quotes.
    const auto script = ParseOk("# a comment\n"
                                "250 ChatMsg Sender=\"Old Tom\" Text=\"say \\\"hi\\\" \\\\ [not a list]\"\r\n"
                                "\n"
                                "  100 ActorSnapshotMsg Tick=3 Actors=[ {ActorId=5 X=-2} {} ]\n"
                                "0 ChunkOkMsg Coords=[]\n");
    ASSERT_EQ(script.size(), 3U);
    EXPECT_EQ(script[0].Delay.count(), 250);
    EXPECT_EQ(script[1].Delay.count(), 350);
    EXPECT_EQ(script[2].Delay.count(), 350);
    const auto& chat = dynamic_cast<const ChatMsg&>(*script[0].Message);
    EXPECT_EQ(chat.Sender, "Old Tom");
    EXPECT_EQ(chat.Text, "say \"hi\" \\ [not a list]");
    const auto& snapshot = dynamic_cast<const ActorSnapshotMsg&>(*script[1].Message);
    ASSERT_EQ(snapshot.Actors.size(), 2U);
    EXPECT_EQ(snapshot.Actors[0].ActorId, 5);
    EXPECT_EQ(snapshot.Actors[0].X, -2);
    // Empty braces give a record with default values, not a skipped entry.
    EXPECT_EQ(snapshot.Actors[1], ActorState{});
    EXPECT_TRUE(dynamic_cast<const ChunkOkMsg&>(*script[2].Message).Coords.empty());
}

// A whole-chunk correction: 32,768 materials in one list.
TEST(TestServerScriptTest, AFullChunkCorrectionIsScripted)
{
    std::string line = "0 ChunkCorrectionMsg Coord={X=1 Y=-2 Z=3} Mode=1 Full=[";
    for (int i = 0; i < ChunkCorrectionMsg::FullVoxelCount; ++i)
        line += std::to_string(i % 512) + " ";
    line += "]";
    const auto script = ParseOk(line);
    ASSERT_EQ(script.size(), 1U);
    const auto& correction = dynamic_cast<const ChunkCorrectionMsg&>(*script[0].Message);
    EXPECT_EQ(correction.Coord, (Core::Worlds::ChunkCoord{1, -2, 3}));
    ASSERT_EQ(correction.Full.size(), 32768U);
    // Materials repeat every 512 entries, so index 513 holds 513 % 512 = 1; this shows the order
    // is kept past the first cycle.
    EXPECT_EQ(correction.Full[513], 1);
}

TEST(TestServerScriptTest, BadLinesNameTheirLineAndWhatIsWrong)
{
    // Each entry is well formed, but 65 of them are more than the message accepts, so the error
    // concerns sending and not syntax.
    std::string overCap = "0 ChunkOkMsg Coords=[";
    for (int i = 0; i < 65; ++i)
        overCap += "{X=1} ";
    overCap += "]";
    const struct {
        std::string Text;
        std::string Error;
    } cases[] = {
        {"0 NoSuchMsg", "no message type NoSuchMsg"},
        {"x ChatMsg", "expected: DELAY_MS TypeName"},
        {"0", "expected: DELAY_MS TypeName"},
        {"0 ChatMsg Text=\"open", "unclosed quote"},
        {"0 ChatMsg Text", "expected Field=value: Text"},
        {"0 ChatMsg Text=", "expected a value"},
        {"0 ChatMsg Nope=1", "no field Nope in ChatMsg"},
        {"0 ChatMsg Text=a Text=b", "field given twice: Text"},
        {"0 ChatMsg ActorId=[1]", "bad value for ActorId"},
        {"0 ChatMsg ActorId=big", "bad value for ActorId: big"},
        {"0 GodGrantMsg Granted=yes", "bad value for Granted: yes"},
        {"0 ActorDespawnMsg ActorIds=5", "expected [...] for ActorIds"},
        {"0 ActorDespawnMsg ActorIds=[1 x]", "bad value for ActorIds[1]: x"},
        {"0 ActorDespawnMsg ActorIds=[1 2", "unclosed ["},
        {"0 ActorSnapshotMsg Actors=[{ActorId=1}", "unclosed ["},
        {"0 ActorSnapshotMsg Actors=[{ActorId=1 ]", "expected Field=value"},
        {"0 ActorSnapshotMsg Actors=[5]", "expected {Field=value ...} for Actors[0]"},
        {"0 ActorSnapshotMsg Actors=[{Speed=1}]", "no field Actors[0].Speed in ActorState"},
        {"0 ActorSnapshotMsg Actors=[{Kind=999}]", "bad value for Actors[0].Kind: 999"},
        {"0 ChunkOkMsg Coords=[{X=1 W=2}]", "no field Coords[0].W in ChunkCoord"},
        {"0 ChunkOkMsg }", "unexpected }"},
        {overCap, "ChunkOkMsg cannot be sent"},
        {"0 ChunkCorrectionMsg Mode=2", "ChunkCorrectionMsg cannot be sent"},
        {"0 ChunkCorrectionMsg Mode=0 Deltas=[{X=32 Material=1}]", "ChunkCorrectionMsg would not read back"},
    };
    for (const auto& c : cases) {
        auto parsed = ParseScript("0 ChatMsg\n" + c.Text + "\n");
        const auto* error = std::get_if<ScriptError>(&parsed);
        ASSERT_NE(error, nullptr) << c.Text;
        EXPECT_EQ(error->Line, 2) << c.Text;
        // The expected text only has to occur within the message, so extra wording around it does
        // not break a case.
        EXPECT_NE(error->Message.find(c.Error), std::string::npos) << c.Text << " -> " << error->Message;
    }
}

} // namespace
} // namespace Kestrelmoor::TestServer
