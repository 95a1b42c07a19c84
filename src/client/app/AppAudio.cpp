#include "client/app/AppAudio.hpp"

#include <utility>

namespace Kestrelmoor::Client {

AppAudio::AppAudio(const AppSettings& settings, EngineFactory factory)
    : m_settings(settings),
      m_factory(std::move(factory))
{}

void AppAudio::OnLoad()
{
    if (!m_engine)
        m_engine = m_factory();
    ApplyAudioVolumes();
}

void AppAudio::ApplyAudioVolumes()
{
    if (!m_engine)
        return;
    const ClientSettings& s = m_settings.Current();
    m_engine->SetVolumes(static_cast<float>(s.VolumeMaster), static_cast<float>(s.VolumeSfx),
                         static_cast<float>(s.VolumeAmbient), static_cast<float>(s.VolumeUi));
}

void AppAudio::Dispose()
{
    if (!m_engine)
        return;
    m_engine->Dispose();
    m_engine.reset();
}

} // namespace Kestrelmoor::Client
