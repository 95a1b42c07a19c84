/*
 * Holds one copy of the player's settings, read from disk in the constructor. Changes go through
 * Replace, which swaps the copy and writes the file, so memory and disk move together; readers
 * derive their values from the copy, several of them ignoring it in a scripted run.
 */
#include "client/app/menu/AppSettings.hpp"

#include <algorithm>

#include "client/rendering/CameraFov.hpp"
#include "client/state/ClientSettingsStore.hpp"
#include "client/state/ClientStateDir.hpp"

namespace Kestrelmoor::Client {

AppSettings::AppSettings(bool scriptedSession)
    : m_scripted(scriptedSession),
      m_current(ClientSettingsStore::Load(FilePath()))
{}

std::filesystem::path AppSettings::FilePath()
{
    return ClientStateDir::Root() / "settings.json";
}

ClientOptions AppSettings::ApplyTo(ClientOptions options) const
{
    return m_scripted ? options : ClientSettingsStore::ApplyToOptions(options, m_current);
}

float AppSettings::EffectiveFovScale() const
{
    if (m_scripted)
        return 1.0f;
    // The limits apply on reading; the stored value stays as it was saved.
    return std::clamp(static_cast<float>(m_current.FovScale), Rendering::CameraFov::MinScale,
                      Rendering::CameraFov::MaxScale);
}

std::optional<std::pair<int, int>> AppSettings::SavedWindowSize() const
{
    if (m_scripted || !m_current.WindowW || !m_current.WindowH)
        return std::nullopt;
    return std::pair{*m_current.WindowW, *m_current.WindowH};
}

void AppSettings::Replace(const ClientSettings& settings)
{
    m_current = settings;
    ClientSettingsStore::Save(FilePath(), m_current);
}

// Replace does not look at the scripted flag, so a pick is written in scripted runs too.
void AppSettings::SaveQuestSelection(const Scene::QuestActiveSelection& selection)
{
    ClientSettings settings = m_current;
    settings.ActiveQuestId = selection.Choice;
    Replace(settings);
}

void AppSettings::RememberWindowSize(std::pair<int, int> size)
{
    const auto [width, height] = size;
    // An unset saved side equals no number, so the first valid size gets past the comparison and
    // is stored.
    if (m_scripted || width <= 0 || height <= 0 || (m_current.WindowW == width && m_current.WindowH == height))
        return;
    ClientSettings settings = m_current;
    settings.WindowW = width;
    settings.WindowH = height;
    Replace(settings);
}

GameWindow::Settings AppSettings::WindowFor(const ClientOptions& options) const
{
    GameWindow::Settings settings;
    settings.Title = "Kestrelmoor";
    // The innermost fallback is the default size of the fresh window settings, so it has to be
    // read before they are overwritten.
    const auto [width, height] =
        options.WindowSize.value_or(SavedWindowSize().value_or(std::pair{settings.Width, settings.Height}));
    settings.Width = width;
    settings.Height = height;
    return settings;
}

} // namespace Kestrelmoor::Client
