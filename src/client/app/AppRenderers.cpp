/*
 * Creates the renderers once the window loads and tears them down again, with a flag that keeps
 * resizes away from GL outside that span.
 */
#include "client/app/AppRenderers.hpp"

#include "client/rendering/GlState.hpp"

namespace Kestrelmoor::Client {

void AppRenderers::Load()
{
    m_glReady = true;
    Rendering::GlState::EnableSceneDefaults();
    m_sky.emplace();
    m_sunShadow.emplace();
    m_hud.emplace();
    m_actors.emplace();
}

void AppRenderers::Release()
{
    // Empty optionals are skipped, so a second Release does no harm.
    if (m_hud)
        m_hud->Dispose();
    m_hud.reset();
    if (m_actors)
        m_actors->Dispose();
    m_actors.reset();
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
