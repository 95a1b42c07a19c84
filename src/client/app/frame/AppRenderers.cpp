/*
 * Creates the scene's renderers once GL is up and tears them down in a separate fixed order. Each
 * optional doubles as the flag for its renderer, so Release, ForgetActor and Resize test it before
 * use and may run before Load. Release leaves them all empty, ready for another Load.
 */
#include "client/app/frame/AppRenderers.hpp"

#include "client/rendering/GlState.hpp"

namespace Kestrelmoor::Client {

void AppRenderers::Load(int framebufferWidth, int framebufferHeight, Rendering::PostFxTiming::Mode fxTiming)
{
    // Set before the renderers are built: if one throws, those already made stay until Release,
    // and Resize already moves the viewport.
    m_glReady = true;
    Rendering::GlState::EnableSceneDefaults();
    m_vehicles.emplace();
    m_microProps.emplace();
    m_flora.emplace();
    m_beacon.emplace();
    m_boundaryWalls.emplace();
    m_boards.emplace();
    m_pathDebugLines.emplace();
    m_journeyLines.emplace();
    m_sky.emplace();
    m_sunShadow.emplace();
    m_hud.emplace();
    m_postFx.emplace(framebufferWidth, framebufferHeight, fxTiming);
    m_water.emplace();
    m_actors.emplace();
}

void AppRenderers::Release()
{
    if (m_vehicles)
        m_vehicles->Dispose();
    m_vehicles.reset();
    if (m_hud)
        m_hud->Dispose();
    m_hud.reset();
    if (m_actors)
        m_actors->Dispose();
    m_actors.reset();
    if (m_beacon)
        m_beacon->Dispose();
    m_beacon.reset();
    if (m_boundaryWalls)
        m_boundaryWalls->Dispose();
    m_boundaryWalls.reset();
    if (m_boards)
        m_boards->Dispose();
    m_boards.reset();
    for (std::optional<Rendering::PathGraphLineRenderer>* lines : {&m_pathDebugLines, &m_journeyLines}) {
        if (*lines)
            (*lines)->Dispose();
        lines->reset();
    }
    // These four get no Dispose call: resetting the optional runs their destructors.
    m_sky.reset();
    m_sunShadow.reset();
    m_postFx.reset();
    m_water.reset();
    if (m_microProps)
        m_microProps->Dispose();
    m_microProps.reset();
    if (m_flora)
        m_flora->Dispose();
    m_flora.reset();
    m_glReady = false;
}

void AppRenderers::ForgetActor(std::int64_t actorId)
{
    if (m_actors)
        m_actors->Forget(actorId);
    // The cast maps each signed id to its own unsigned value, -1 to 2^64 - 1, so no two actors
    // share an accent.
    if (m_vehicles)
        m_vehicles->ForgetAccent(static_cast<std::uint64_t>(actorId));
}

void AppRenderers::Resize(int width, int height)
{
    if (m_glReady)
        Rendering::GlState::SetViewport(width, height);
    if (m_postFx)
        m_postFx->Resize(width, height);
}

} // namespace Kestrelmoor::Client
