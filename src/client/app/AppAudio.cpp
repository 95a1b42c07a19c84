/*
 * Owns the game audio from load to Dispose and passes the current settings and interface clicks to
 * its engine, doing nothing while there is none.
 */
#include "client/app/AppAudio.hpp"

#include <utility>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

AppAudio::AppAudio(const AppSettings& settings, EngineFactory factory)
    : m_settings(settings),
      m_factory(std::move(factory))
{}

void AppAudio::OnLoad()
{
    // A repeated load keeps the existing driver and only applies the volumes again; after Dispose
    // the factory is called anew.
    if (!m_game)
        m_game = std::make_unique<Audio::GameAudio>(m_factory());
    ApplyAudioVolumes();
}

void AppAudio::ApplyAudioVolumes()
{
    Audio::AudioEngine* engine = Engine();
    if (engine == nullptr)
        return;
    const ClientSettings& s = m_settings.Current();
    engine->SetVolumes(static_cast<float>(s.VolumeMaster), static_cast<float>(s.VolumeSfx),
                       static_cast<float>(s.VolumeAmbient), static_cast<float>(s.VolumeUi));
}

void AppAudio::PlayClick()
{
    if (Audio::AudioEngine* engine = Engine())
        engine->PlayOneShot("ui.click", glm::vec3(0.0f), glm::vec3(0.0f), 0);
}

void AppAudio::Dispose()
{
    if (!m_game)
        return;
    m_game->Dispose();
    m_game.reset();
}

} // namespace Kestrelmoor::Client
