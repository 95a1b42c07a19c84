#pragma once

#include <filesystem>
#include <optional>
#include <utility>

#include "client/config/ClientOptions.hpp"
#include "client/app/GameWindow.hpp"
#include "client/scene/QuestActiveSelection.hpp"
#include "client/state/ClientSettings.hpp"

namespace Kestrelmoor::Client {

// The application's current settings: loaded from "settings.json" in the client state root when
// the application is built (also in scripted runs), replaced by a modified copy and saved at once
// on every change. A scripted run reads them but neither folds them into the options nor saves
// its window size.
class AppSettings {
public:
    explicit AppSettings(bool scriptedSession);

    const ClientSettings& Current() const { return m_current; }

    // The options with the saved settings folded in where the command line left its defaults;
    // unchanged in a scripted run.
    ClientOptions ApplyTo(ClientOptions options) const;

    // The field-of-view scale the camera uses: neutral (1) in a scripted run, else the setting
    // within the camera's limits.
    float EffectiveFovScale() const;

    // An effect switch of the settings: on when the setting is, and always in a scripted run, so
    // scripted pictures show every effect whatever the player chose.
    bool EffectOn(bool setting) const { return setting || m_scripted; }
    // The scripted value in a scripted run (a command-line option), else the interactive one.
    bool EffectOn(bool interactive, bool scripted) const { return m_scripted ? scripted : interactive; }

    // The window size saved at the last close, when both sides are saved and the run is not scripted.
    std::optional<std::pair<int, int>> SavedWindowSize() const;
    // The window to open: the command line's size, else the size saved at the last close, else
    // 1600 × 900.
    GameWindow::Settings WindowFor(const ClientOptions& options) const;

    // The tracked quest as the settings hold it (`ActiveQuestId`), read in scripted runs too.
    Scene::QuestActiveSelection QuestSelection() const { return Scene::QuestActiveSelection{m_current.ActiveQuestId}; }

    // The quest log's pick becomes `ActiveQuestId` of a copy that is made current and saved.
    void SaveQuestSelection(const Scene::QuestActiveSelection& selection);

    // Makes the settings current and saves them.
    void Replace(const ClientSettings& settings);

    // At closing, outside scripted runs: a size with both sides above 0 that differs from the
    // saved one replaces it and is saved.
    void RememberWindowSize(std::pair<int, int> size);

    static std::filesystem::path FilePath();

private:
    bool m_scripted;
    ClientSettings m_current;
};

} // namespace Kestrelmoor::Client
