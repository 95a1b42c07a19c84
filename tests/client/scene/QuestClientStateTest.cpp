/*
 * Feeds hand-built protocol messages into a QuestClientState and checks what it derives from them:
 * the quest log, checklist rows, the interaction on offer, pending answers, inventory and balance.
 * A quest message with id 0 stands for having no quest, and a new quest message replaces the
 * title, objectives and marks of the one before. Offers and turn-ins wait beside the quest until
 * they are answered or a quest message drops them, so the order of the Apply calls within a test
 * matters. The last test covers QuestActiveSelection, which settles a stored choice against the
 * ids of the known quests.
 */
#include "client/scene/QuestClientState.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/scene/QuestActiveSelection.hpp"

namespace Kestrelmoor::Client::Scene {
namespace {

using namespace Protocol::Messages;
using Interaction = QuestClientState::QuestInteraction;

QuestStateMsg::Mark MarkOf(std::int64_t actorId, QuestMarkKind kind, std::int64_t x = 0, std::int64_t z = 0)
{
    return QuestStateMsg::Mark{actorId, kind, x, z};
}

// Fields not passed in keep the message's own defaults, so a test that depends on the title,
// focus, objectives or waypoint has to set them itself. Id 0 builds the message for no quest,
// which can still carry marks.
QuestStateMsg QuestWith(std::uint8_t id, bool completed, std::vector<QuestStateMsg::Mark> marks = {})
{
    QuestStateMsg message;
    message.QuestId = id;
    message.Completed = completed;
    message.Marks = std::move(marks);
    return message;
}

// Only the id and the giver matter to these tests. An empty giver is a case of its own: it must
// not overwrite the name already stored.
QuestOfferMsg OfferOf(std::uint8_t id, std::string giver)
{
    QuestOfferMsg offer;
    offer.QuestId = id;
    offer.Giver = std::move(giver);
    return offer;
}

TEST(QuestClientStateTest, WithNoQuestKnownTheListsAreEmptyAndTheMarksTellWhatIsOffered)
{
    QuestClientState state;
    EXPECT_TRUE(state.KnownQuests().empty());
    EXPECT_TRUE(state.KnownQuestIds().empty());
    EXPECT_FALSE(state.Active());
    EXPECT_FALSE(state.AvailableToAccept());
    EXPECT_EQ(state.FocusIndex, 255);

    // ApplyQuest returns the id it was given, 0 here. A Collect mark alone does not count as an
    // offer; the next message adds an Available mark, and that one is enough.
    EXPECT_EQ(state.ApplyQuest(QuestWith(0, false, {MarkOf(4, QuestMarkKind::Collect)})), 0);
    EXPECT_FALSE(state.AvailableToAccept());
    state.ApplyQuest(QuestWith(0, false, {MarkOf(4, QuestMarkKind::Collect), MarkOf(9, QuestMarkKind::Available)}));
    EXPECT_TRUE(state.AvailableToAccept());
    EXPECT_TRUE(state.KnownQuests().empty());
    EXPECT_FALSE(state.Active());
    // Once a quest is known nothing is up for accepting, whatever the marks say.
    state.ApplyQuest(QuestWith(3, false, {MarkOf(9, QuestMarkKind::Available)}));
    EXPECT_FALSE(state.AvailableToAccept());
    EXPECT_TRUE(state.Active());
}

TEST(QuestClientStateTest, AQuestStateReplacesTheQuestAndItsMarks)
{
    QuestClientState state;
    QuestStateMsg message =
        QuestWith(7, false,
                  {MarkOf(5, QuestMarkKind::Collect, 10, -20), MarkOf(6, QuestMarkKind::Available, 1, 2),
                   MarkOf(5, QuestMarkKind::TurnInReady, 30, 40)});
    message.Title = "Flour for the baker";
    message.Flag = true;
    message.FocusIndex = 1;
    // An objective lists its text, then mandatory, then done, while a checklist row puts done
    // before mandatory. So "Carry the sack" with true, false is mandatory and still open, and only
    // "Find the mill" is done. Focus index 1 counts from zero and picks the second row.
    message.Objectives = {{"Find the mill", true, true}, {"Carry the sack", true, false}, {"Tip", false, false}};
    message.WaypointX = 100;
    message.WaypointY = 64;
    message.WaypointZ = -300;
    EXPECT_EQ(state.ApplyQuest(message), 7);
    EXPECT_EQ(state.Title, "Flour for the baker");
    EXPECT_TRUE(state.StateFlag);
    EXPECT_EQ(state.Objectives, message.Objectives);
    EXPECT_EQ(state.DoneCount(), 1);
    EXPECT_EQ((std::array{state.TargetX, state.TargetY, state.TargetZ}), (std::array<std::int64_t, 3>{100, 64, -300}));
    // The later mark of an actor wins in the map; the list keeps them all in message order.
    EXPECT_EQ(state.MarksByActor.size(), 2u);
    EXPECT_EQ(state.MarksByActor.at(5), QuestMarkKind::TurnInReady);
    EXPECT_EQ(state.Marks, message.Marks);
    EXPECT_EQ(state.KnownQuestIds(), (std::vector<std::uint8_t>{7}));

    const std::vector<QuestClientState::ChecklistRow> rows = state.ChecklistRows();
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0], (QuestClientState::ChecklistRow{"Find the mill", true, true, false}));
    EXPECT_EQ(rows[1].ToString(),
              "ChecklistRow { Text = Carry the sack, Done = False, Mandatory = True, Focused = True }");
    EXPECT_FALSE(rows[2].Focused);

    // The log's summary; an untitled quest takes the tutorial's title.
    state.ApplyOffer(OfferOf(9, "Miller Agnes"));
    // The offer is for quest 9, yet its giver appears in the summary of quest 7: the giver's name
    // is kept once for the whole state, not per quest. The 1 and 3 are the finished objectives and
    // all objectives, the optional one included.
    EXPECT_EQ(state.KnownQuests(),
              (std::vector<QuestClientState::QuestSummary>{{7, "Flour for the baker", "Miller Agnes", 1, 3, false}}));
    message.Title.clear();
    message.FocusIndex = 255;
    message.Marks.clear();
    // The same message goes in again with only title, focus and marks changed, so the count stays
    // at 1 of 3 while the emptied marks must clear both the list and the map.
    state.ApplyQuest(message);
    EXPECT_EQ(state.KnownQuests().at(0).ToString(),
              "QuestSummary { QuestId = 7, Title = Tutorial: First Errand, Giver = Miller Agnes, Done = 1, Total = 3, "
              "Completed = False }");
    EXPECT_TRUE(state.Marks.empty());
    EXPECT_TRUE(state.MarksByActor.empty());
    // Focus 255 marks no row.
    for (const auto& row : state.ChecklistRows())
        EXPECT_FALSE(row.Focused) << row.ToString();
}

TEST(QuestClientStateTest, PendingAnswersFollowTheQuestStates)
{
    QuestClientState state;
    state.ApplyOffer(OfferOf(4, "Agnes"));
    // No quest: the offer stays.
    state.ApplyQuest(QuestWith(0, false));
    ASSERT_TRUE(state.PendingOffer);
    EXPECT_EQ(state.PendingOffer->QuestId, 4);
    // Any quest drops it, even another one.
    state.ApplyQuest(QuestWith(9, false));
    EXPECT_FALSE(state.PendingOffer);

    QuestTurnInMsg turnIn;
    turnIn.QuestId = 9;
    turnIn.Giver = "";
    state.ApplyTurnIn(turnIn);
    EXPECT_EQ(state.Giver, "Agnes"); // an unnamed giver keeps the last name
    // An unfinished state of the quest keeps its turn-in waiting, whereas the same message would
    // have dropped an offer. Only the completed state that follows removes it.
    state.ApplyQuest(QuestWith(9, false));
    EXPECT_TRUE(state.PendingTurnIn);
    state.ApplyQuest(QuestWith(9, true));
    EXPECT_FALSE(state.PendingTurnIn);

    // Answering hands out the id once and clears the pending message either way.
    state.ApplyOffer(OfferOf(12, "Bram"));
    EXPECT_EQ(state.Giver, "Bram");
    state.ApplyOffer(OfferOf(13, "")); // a newer offer replaces the unanswered one
    EXPECT_EQ(state.AcceptPendingOffer(), std::optional<std::uint8_t>{13});
    EXPECT_EQ(state.AcceptPendingOffer(), std::nullopt);
    state.ApplyTurnIn(turnIn);
    EXPECT_EQ(state.HandInPendingTurnIn(), std::optional<std::uint8_t>{9});
    EXPECT_FALSE(state.PendingTurnIn);
    EXPECT_EQ(state.HandInPendingTurnIn(), std::nullopt);
}

TEST(QuestClientStateTest, JustCompletedIsSetOnceWhenTheQuestTurnsComplete)
{
    QuestClientState state;
    // The flag reacts to the change from unfinished to complete, not to completion itself. The
    // first message therefore sets up the unfinished state that the second one can turn.
    state.ApplyQuest(QuestWith(2, false));
    EXPECT_FALSE(state.JustCompleted);
    state.ApplyQuest(QuestWith(2, true));
    EXPECT_TRUE(state.JustCompleted);
    EXPECT_FALSE(state.Active());
    state.JustCompleted = false; // the shell clears it
    state.ApplyQuest(QuestWith(2, true));
    EXPECT_FALSE(state.JustCompleted);
    // A complete message without a quest completes nothing.
    state.ApplyQuest(QuestWith(0, false));
    state.ApplyQuest(QuestWith(0, true));
    EXPECT_FALSE(state.JustCompleted);
    // After no quest, a complete one counts again.
    state.ApplyQuest(QuestWith(5, true));
    EXPECT_TRUE(state.JustCompleted);
}

TEST(QuestClientStateTest, TheInteractionIsTheStrongestVerbAndTheSmallerUnsignedId)
{
    // Each expected pair is the actor id and then the verb: 1 for Available, 2 for Collect, 3 for
    // TurnInReady, and 0 with actor 0 when no mark offers anything. The verb is compared first and
    // the id only breaks ties, so actor 50 with verb 3 beats actor 3 with verb 2. Between -1 and
    // -5 the latter wins, since as unsigned values they are 2^64 - 1 and 2^64 - 5.
    const struct {
        std::vector<QuestStateMsg::Mark> Marks;
        Interaction Expected;
    } cases[] = {
        {{}, {0, 0}},
        {{MarkOf(7, QuestMarkKind::Collect), MarkOf(3, QuestMarkKind::Collect)}, {3, 2}},
        {{MarkOf(7, QuestMarkKind::Collect), MarkOf(3, QuestMarkKind::Collect), MarkOf(50, QuestMarkKind::TurnInReady)},
         {50, 3}},
        {{MarkOf(8, QuestMarkKind::Available), MarkOf(9, QuestMarkKind::Collect)}, {9, 2}},
        {{MarkOf(8, QuestMarkKind::ReturnPending)}, {0, 0}},
        {{MarkOf(8, QuestMarkKind::None), MarkOf(1, static_cast<QuestMarkKind>(9))}, {0, 0}},
        // -1 is the largest id read as unsigned: 3 wins although the map lists -1 first.
        {{MarkOf(-1, QuestMarkKind::Collect), MarkOf(3, QuestMarkKind::Collect)}, {3, 2}},
        {{MarkOf(-1, QuestMarkKind::Collect), MarkOf(-5, QuestMarkKind::Collect)}, {-5, 2}},
    };
    for (const auto& c : cases) {
        QuestClientState state;
        state.ApplyQuest(QuestWith(1, false, c.Marks));
        EXPECT_EQ(state.Interaction(), c.Expected) << state.Interaction().ToString();
    }
    // A ReturnPending mark yields verb 0, whose prompt is empty, so the actor shows no text
    // although it carries a mark.
    QuestClientState pending;
    pending.ApplyQuest(QuestWith(1, false, {MarkOf(8, QuestMarkKind::ReturnPending)}));
    EXPECT_EQ(QuestClientState::PromptVerb(pending.Interaction().Verb), "");
}

TEST(QuestClientStateTest, PromptsItemNamesAndMoneyTexts)
{
    // The numbers are the verbs that Interaction returns. Values outside 1 to 3 give an empty text
    // instead of failing.
    EXPECT_EQ(QuestClientState::PromptVerb(1), "ASK ABOUT WORK");
    EXPECT_EQ(QuestClientState::PromptVerb(2), "COLLECT THE FLOUR");
    EXPECT_EQ(QuestClientState::PromptVerb(3), "HAND OVER THE FLOUR");
    EXPECT_EQ(QuestClientState::PromptVerb(0), "");
    EXPECT_EQ(QuestClientState::PromptVerb(4), "");

    // An id without a name of its own is written in upper-case hexadecimal without padding: 26 is
    // 1 * 16 + 10, hence 0x1A.
    EXPECT_EQ(QuestClientState::ItemName(0x9001), "Sack of Flour");
    EXPECT_EQ(QuestClientState::ItemName(26), "Item 0x1A");
    EXPECT_EQ(QuestClientState::ItemName(0), "Item 0x0");
    EXPECT_EQ(QuestClientState::ItemName(0xBEEF), "Item 0xBEEF");

    // The sign goes before the dollar symbol and the cents always take two digits, so -5 becomes
    // -$0.05. Commas start at a thousand dollars: 100000 cents are $1,000.00.
    const struct {
        std::int64_t Cents;
        const char* Text;
    } amounts[] = {
        {0, "$0.00"},
        {123456, "$1,234.56"},
        {-5, "-$0.05"},
        {100000000, "$1,000,000.00"},
        {99, "$0.99"},
        {100000, "$1,000.00"},
        {std::numeric_limits<std::int64_t>::max(), "$92,233,720,368,547,758.07"},
        // The smallest amount has no positive 64-bit form; its magnitude is taken as unsigned.
        {std::numeric_limits<std::int64_t>::min(), "-$92,233,720,368,547,758.08"},
    };
    for (const auto& a : amounts)
        EXPECT_EQ(QuestClientState::FormatCents(a.Cents), a.Text) << a.Cents;
}

TEST(QuestClientStateTest, InventoryAndBalanceAreReplacedWholesale)
{
    QuestClientState state;
    EXPECT_FALSE(state.HasBalance);
    InventorySyncMsg inventory;
    // The negative count is stored as received; the list is neither filtered nor merged with the
    // previous one.
    inventory.Entries = {{0x9001, 2}, {26, -1}};
    state.ApplyInventory(inventory);
    EXPECT_EQ(state.Inventory, inventory.Entries);
    EXPECT_EQ(state.InventoryVersion, 1u);
    // An empty sync still raises the version, so the number counts applied messages, not entries.
    state.ApplyInventory(InventorySyncMsg{});
    EXPECT_TRUE(state.Inventory.empty());
    EXPECT_EQ(state.InventoryVersion, 2u);

    CurrencyMsg currency;
    currency.Cents = -250;
    state.ApplyCurrency(currency);
    // HasBalance tells a balance that has arrived from one that is not yet known, which the amount
    // alone could not do. Negative amounts are kept.
    EXPECT_TRUE(state.HasBalance);
    EXPECT_EQ(state.BalanceCents, -250);
    // The quest messages leave both alone.
    state.ApplyQuest(QuestWith(3, true));
    EXPECT_EQ(state.BalanceCents, -250);
    EXPECT_EQ(state.InventoryVersion, 2u);
}

TEST(QuestActiveSelectionTest, ResolvesTheChoiceAgainstTheKnownQuests)
{
    using Ids = std::vector<std::uint8_t>;
    // An absent choice and -1 differ: without a choice the first known quest is taken, while -1
    // selects none even when quests are known. A choice that is not among the known ids, such as 5
    // against {9}, falls back to 9. With {4, 9} a choice of 9 is honoured although 4 comes first.
    const struct {
        std::optional<std::int32_t> Choice;
        Ids Known;
        std::optional<std::uint8_t> Expected;
    } cases[] = {
        {-1, {9}, std::nullopt},
        {5, {9}, 9},
        {std::nullopt, {}, std::nullopt},
        {std::nullopt, {9}, 9},
        {9, {4, 9}, 9},
        {5, {}, std::nullopt},
        {300, {9}, 9}, // no quest id: the first known
        {-4, {9}, 9},  // only -1 means none
        {-1, {}, std::nullopt},
    };
    // The -99 only labels an absent choice in the failure text; it is not passed to Resolve.
    for (const auto& c : cases)
        EXPECT_EQ((QuestActiveSelection{c.Choice}.Resolve(c.Known)), c.Expected)
            << c.Choice.value_or(-99) << " among " << c.Known.size();
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
