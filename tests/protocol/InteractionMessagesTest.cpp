/*
 * Checks details of the chat, interaction, quest, landmark and character messages that one golden
 * payload per type cannot show. Messages are filled in memory, written to a body and read back,
 * and the tests look at where long lists are cut, what unset fields look like on the wire and how
 * values print as text. An empty string from the read helper means that the read raised no error.
 */
#include <gtest/gtest.h>

#include <string>
#include <unordered_set>

#include "protocol/Messages/ChatMsg.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/LandmarkPoisMsg.hpp"
#include "protocol/Messages/NpcDetailsMsg.hpp"
#include "protocol/Messages/QuestOfferMsg.hpp"
#include "protocol/Messages/QuestStateMsg.hpp"
#include "WireTestSupport.hpp"

namespace Kestrelmoor::Protocol::Messages {
namespace {

using namespace Protocol::Testing;

// Lists over their cap lose their tail without an error: 20 objectives become 16, ending in "o15",
// and 9 marks become 8, ending in actor 7.
TEST(QuestStateMsgTest, ListsAreCutToTheirCaps)
{
    QuestStateMsg m;
    for (int i = 0; i < 20; ++i)
        m.Objectives.push_back({fmt::format("o{}", i), true, false});
    for (int i = 0; i < 9; ++i)
        m.Marks.push_back({i, QuestMarkKind::Collect, i, -i});
    QuestStateMsg read;
    EXPECT_EQ(ReadError(read, BodyOf(m)), "");
    ASSERT_EQ(read.Objectives.size(), 16u);
    EXPECT_EQ(read.Objectives.back().Text, "o15");
    ASSERT_EQ(read.Marks.size(), 8u);
    EXPECT_EQ(read.Marks.back().ActorId, 7);

    // The read above could have done the cutting itself. The count byte shows that the writer
    // already cut the list: 1 byte of id, 2 of title, 2 flags and 1 focus index put it at offset
    // 6.
    const Bytes body = BodyOf(m);
    // QuestId, empty title, two flags, focus index, then the objective count.
    EXPECT_EQ(body[6], 16);
}

TEST(NpcDetailsMsgTest, TwelveFactsAreWrittenAsEight)
{
    NpcDetailsMsg m;
    for (int i = 0; i < 12; ++i)
        m.Facts.push_back(fmt::format("fact {}", i));
    // Lately and Ambient come after the facts in the body, so they only read back correctly if the
    // written count matches the number of facts written.
    m.Lately = {"late"};
    m.Ambient = true;
    NpcDetailsMsg read;
    EXPECT_EQ(ReadError(read, BodyOf(m)), "");
    ASSERT_EQ(read.Facts.size(), 8u);
    EXPECT_EQ(read.Facts.back(), "fact 7");
    EXPECT_EQ(read.Lately, std::vector<std::string>{"late"});
    EXPECT_TRUE(read.Ambient);
}

TEST(InteractMsgTest, CallLiftOutsideALift)
{
    InteractMsg m;
    m.Verb = InteractVerb::CallLift;
    m.Y = 3;
    EXPECT_EQ(ToHex(BodyOf(m)), "0000000000000000"
                                "04"
                                "0000000000000000"
                                "0300000000000000"
                                "0000000000000000");
    EXPECT_EQ(m.ToString(), "InteractMsg { TargetId = 0, Verb = CallLift, X = 0, Y = 3, Z = 0 }");
    // A verb the enumeration does not name is carried and printed as its number.
    m.Verb = static_cast<InteractVerb>(200);
    // The number survives because neither writing nor reading rejects a verb outside the
    // enumeration.
    const auto read = Unpacked(Packed(m));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(static_cast<const InteractMsg&>(*read).Verb, static_cast<InteractVerb>(200));
    EXPECT_EQ(read->ToString(), "InteractMsg { TargetId = 0, Verb = 200, X = 0, Y = 3, Z = 0 }");
}

// With only the text set, the other fields still go out: eight zero bytes, one zero byte and an
// empty string, then "hi" with prefix 3, its length plus one.
TEST(ChatMsgTest, ClientLine)
{
    ChatMsg m;
    m.Text = "hi";
    EXPECT_EQ(ToHex(BodyOf(m)), "0000000000000000"
                                "00"
                                "0000"
                                "0300"
                                "6869");
}

TEST(RecordsTest, SizesTextAndHash)
{
    LandmarkPoisMsg pois;
    pois.Entries.push_back({100, -100, 3, 12});
    // Two bytes of count, then one entry of 8 + 8 + 1 + 2 bytes.
    EXPECT_EQ(BodyOf(pois).size(), 2u + 19);
    EXPECT_EQ(pois.Entries[0].ToString(), "Entry { X = 100, Z = -100, Kind = 3, Storeys = 12 }");

    const QuestStateMsg::Mark mark{5, QuestMarkKind::TurnInReady, 7, 8};
    EXPECT_EQ(mark.ToString(), "Mark { ActorId = 5, Kind = TurnInReady, X = 7, Z = 8 }");
    const QuestStateMsg::Objective objective{"find the key", true, false};
    EXPECT_EQ(objective.ToString(), "Objective { Text = find the key, Mandatory = True, Done = False }");
    EXPECT_EQ((QuestOfferMsg::Objective{"x", false}).ToString(), "Objective { Text = x, Mandatory = False }");

    // Lookup needs hash and equality to agree, so an equal copy must be found. The last check
    // differs only in Done, which equality must therefore include.
    std::unordered_set<QuestStateMsg::Objective> set{objective};
    EXPECT_TRUE(set.contains(QuestStateMsg::Objective{"find the key", true, false}));
    EXPECT_FALSE(set.contains(QuestStateMsg::Objective{"find the key", true, true}));
}

TEST(NewMessagesTest, EmptyStringsAndLists)
{
    // An empty string prints as nothing between the equals sign and the comma, while an empty list
    // prints as [].
    EXPECT_EQ(NpcDetailsMsg{}.ToString(),
              "NpcDetailsMsg { ActorId = 0, Extra1 = 0, Extra2 = 0, Extra3 = 0, Name = , Line1 = , Line2 = , Line3 = , "
              "Line4 = , Mood = , Greeting = , Facts = [], Lately = [], Ambient = False }");
}

} // namespace
} // namespace Kestrelmoor::Protocol::Messages
