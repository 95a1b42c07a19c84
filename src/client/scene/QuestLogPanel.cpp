/*
 * Builds the quest log's rows from the quest state and the tracking choice, and keeps a highlight
 * index over them. The rows are a snapshot: Rebuild must run again after either source changes,
 * while Move and SelectedRow work on the rows last built.
 */
#include "client/scene/QuestLogPanel.hpp"

#include <algorithm>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Scene {

std::string QuestLogPanel::Row::ToString() const
{
    return Core::RecordText("Row")
        .Field("QuestId", QuestId)
        .Field("IsNone", IsNone)
        .Field("Title", Title)
        .Field("Giver", Giver)
        .Field("Done", Done)
        .Field("Total", Total)
        .Field("Completed", Completed)
        .Field("IsActive", IsActive)
        .Str();
}

std::vector<QuestLogPanel::Row> QuestLogPanel::BuildRows(const QuestClientState& state,
                                                         const QuestActiveSelection& selection)
{
    const std::vector<std::uint8_t> known = state.KnownQuestIds();
    // Resolved against ids from the same state that supplies the rows, so exactly one row ends up
    // active: a quest's or the none row.
    const std::optional<std::uint8_t> resolved = selection.Resolve(known);
    std::vector<Row> rows;
    const std::vector<QuestClientState::QuestSummary> quests = state.KnownQuests();
    rows.reserve(quests.size() + 1);
    for (const QuestClientState::QuestSummary& quest : quests)
        rows.push_back(Row{quest.QuestId, false, quest.Title, quest.Giver, quest.Done, quest.Total, quest.Completed,
                           resolved == quest.QuestId});
    rows.push_back(Row{NoneRowId, true, NoneRowTitle, {}, 0, 0, false, !resolved.has_value()});
    return rows;
}

void QuestLogPanel::Rebuild(const QuestClientState& state, const QuestActiveSelection& selection)
{
    Rows = BuildRows(state, selection);
    // The highlight keeps its index, not its quest: index 4 becomes 1 when two rows remain.
    Selected = Rows.empty() ? 0 : std::clamp(Selected, 0, static_cast<std::int32_t>(Rows.size()) - 1);
}

void QuestLogPanel::Move(std::int32_t delta)
{
    if (Rows.empty())
        return;
    // Widened, so no delta or highlight can overflow the sum.
    const auto n = static_cast<std::int64_t>(Rows.size());
    // The remainder of a negative number is negative in C++, hence the added n: from row 0 of 3, a
    // delta of -1 gives -1, then 2.
    Selected = static_cast<std::int32_t>(((static_cast<std::int64_t>(Selected) + delta) % n + n) % n);
}

std::optional<QuestLogPanel::Row> QuestLogPanel::SelectedRow() const
{
    if (Selected < 0 || static_cast<std::size_t>(Selected) >= Rows.size())
        return std::nullopt;
    return Rows[static_cast<std::size_t>(Selected)];
}

} // namespace Kestrelmoor::Client::Scene
