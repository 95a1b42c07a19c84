#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "client/scene/QuestActiveSelection.hpp"
#include "client/scene/QuestClientState.hpp"

namespace Kestrelmoor::Client::Scene {

// The quest log's view model: one row per known quest and a last "none" row, the highlighted row,
// and whether the log is shown. It draws nothing; the HUD draws the rows and the shell moves the
// highlight and activates rows. Main thread only.
class QuestLogPanel {
public:
    // One row of the log.
    struct Row {
        // -1 for the none row.
        std::int32_t QuestId = 0;
        bool IsNone = false;
        std::string Title;
        std::string Giver;
        std::int32_t Done = 0;
        std::int32_t Total = 0;
        bool Completed = false;
        // This row is what the tracker shows.
        bool IsActive = false;

        std::string ToString() const;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // The quest id of the none row and its title.
    static constexpr std::int32_t NoneRowId = -1;
    static constexpr const char* NoneRowTitle = "NO ACTIVE QUEST";

    std::vector<Row> Rows;
    std::int32_t Selected = 0;
    // Whether the log is shown; the shell toggles it.
    bool IsOpen = false;

    // The rows of the known quests in order, each active when the selection resolves to it, then
    // the none row, active when the selection resolves to no quest.
    static std::vector<Row> BuildRows(const QuestClientState& state, const QuestActiveSelection& selection);

    // Rows = BuildRows; the highlight is kept inside them (0 without rows).
    void Rebuild(const QuestClientState& state, const QuestActiveSelection& selection);
    // Moves the highlight by delta rows, wrapping around at both ends; nothing without rows.
    void Move(std::int32_t delta);
    // The highlighted row, or none when the highlight lies outside the rows.
    std::optional<Row> SelectedRow() const;
};

} // namespace Kestrelmoor::Client::Scene
