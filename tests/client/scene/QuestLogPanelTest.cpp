/*
 * Checks the row list that the panel builds from the known quests and the tracker's choice, and
 * the highlight that moves over it. Rebuild replaces Rows and pulls Selected back into range, Move
 * shifts Selected with wrap-around, and SelectedRow looks the index up. Rows and Selected are open
 * members, so the tests write them directly to set up positions of their own.
 */
#include "client/scene/QuestLogPanel.hpp"

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client::Scene {
namespace {

using Protocol::Messages::QuestStateMsg;
using Row = QuestLogPanel::Row;

// The two objectives share their first flag and differ only in the second, so a row built from
// this state shows Done = 1 and Total = 2.
QuestClientState KnowingQuest(std::uint8_t id)
{
    QuestClientState state;
    QuestStateMsg message;
    message.QuestId = id;
    message.Title = "Flour";
    message.Objectives = {{"Find the mill", true, true}, {"Carry the sack", true, false}};
    state.ApplyQuest(message);
    return state;
}

// Kept inactive: a test that expects the none row to be active copies it and sets IsActive on the
// copy.
const Row NoneRow{-1, true, "NO ACTIVE QUEST", "", 0, 0, false, false};

TEST(QuestLogPanelTest, RowsListTheKnownQuestThenTheNoneRowAndMarkWhatTheTrackerShows)
{
    QuestLogPanel panel;
    EXPECT_TRUE(panel.Rows.empty());
    EXPECT_FALSE(panel.IsOpen);
    EXPECT_EQ(panel.SelectedRow(), std::nullopt);

    // Nothing known: the none row alone, and it is active.
    panel.Rebuild(QuestClientState{}, QuestActiveSelection{});
    Row activeNone = NoneRow;
    activeNone.IsActive = true;
    EXPECT_EQ(panel.Rows, std::vector<Row>{activeNone});
    EXPECT_EQ(panel.SelectedRow(), activeNone);
    EXPECT_EQ(activeNone.ToString(), "Row { QuestId = -1, IsNone = True, Title = NO ACTIVE QUEST, Giver = , Done = 0, "
                                     "Total = 0, Completed = False, IsActive = True }");

    // A quest and no choice: the quest row is active, the none row is not.
    const QuestClientState state = KnowingQuest(7);
    panel.Rebuild(state, QuestActiveSelection{});
    EXPECT_EQ(panel.Rows, (std::vector<Row>{{7, false, "Flour", "", 1, 2, false, true}, NoneRow}));

    // The choice of nothing makes the none row active whatever is known.
    panel.Rebuild(state, QuestActiveSelection{QuestActiveSelection::NoQuest});
    EXPECT_FALSE(panel.Rows[0].IsActive);
    EXPECT_TRUE(panel.Rows[1].IsActive);
    // A choice of a quest not known falls back to the first known one.
    EXPECT_EQ(QuestLogPanel::BuildRows(state, QuestActiveSelection{5}),
              (std::vector<Row>{{7, false, "Flour", "", 1, 2, false, true}, NoneRow}));
}

TEST(QuestLogPanelTest, RebuildKeepsTheHighlightInsideTheRows)
{
    QuestLogPanel panel;
    const QuestClientState state = KnowingQuest(3);
    const struct {
        std::int32_t Before;
        std::int32_t After;
    } cases[] = {{0, 0}, {1, 1}, {5, 1}, {-3, 0}};
    // Two rows exist after each Rebuild, the quest and the none row, so the valid range is 0 to 1:
    // 5 comes down to 1 and -3 comes up to 0.
    for (const auto& c : cases) {
        panel.Selected = c.Before;
        panel.Rebuild(state, QuestActiveSelection{});
        EXPECT_EQ(panel.Selected, c.After) << c.Before;
    }
}

TEST(QuestLogPanelTest, MoveWrapsAroundAtBothEnds)
{
    QuestLogPanel panel;
    panel.Move(1); // no rows: nothing happens
    EXPECT_EQ(panel.Selected, 0);

    panel.Rows = {{1, false, "A", "", 0, 0, false, false}, {2, false, "B", "", 0, 0, false, false}, NoneRow};
    // With three rows the step counts modulo 3: from 0 by 7 gives row 1, and from 1 by -4 gives
    // -3, so row 0. Adding the largest delta to 2 in 32 bits would overflow, so the step has to be
    // reduced or widened first.
    const struct {
        std::int32_t From;
        std::int32_t Delta;
        std::int32_t To;
    } cases[] = {
        {0, -1, 2},
        {0, 7, 1},
        {2, 1, 0},
        {1, -4, 0},
        {0, std::numeric_limits<std::int32_t>::min(), 1}, // -2147483648 mod 3 = -2, so row 1
        {2, std::numeric_limits<std::int32_t>::max(), 0}, // 2147483647 mod 3 = 1
    };
    for (const auto& c : cases) {
        panel.Selected = c.From;
        panel.Move(c.Delta);
        EXPECT_EQ(panel.Selected, c.To) << c.From << " by " << c.Delta;
    }
    panel.Selected = 1;
    EXPECT_EQ(panel.SelectedRow(), panel.Rows[1]);
    // One past the last row: an index out of range gives no row, not the nearest one.
    panel.Selected = 3;
    EXPECT_EQ(panel.SelectedRow(), std::nullopt);
    panel.Selected = -1;
    EXPECT_EQ(panel.SelectedRow(), std::nullopt);
}

} // namespace
} // namespace Kestrelmoor::Client::Scene
