#include "client/app/AppRenderers.hpp"

#include "client/rendering/GlState.hpp"

namespace Kestrelmoor::Client {

void AppRenderers::Load()
{
    m_glReady = true;
    Rendering::GlState::EnableSceneDefaults();
    m_vehicles.emplace();
    m_sky.emplace();
    m_sunShadow.emplace();
    m_hud.emplace();
}

void AppRenderers::Release()
{
    if (m_vehicles)
        m_vehicles->Dispose();
    m_vehicles.reset();
    if (m_hud)
        m_hud->Dispose();
    m_hud.reset();
    m_sky.reset();
    m_sunShadow.reset();
    m_glReady = false;
}

void AppRenderers::Resize(int width, int height)
{
    if (m_glReady)
        Rendering::GlState::SetViewport(width, height);
}

} // namespace Kestrelmoor::Client
