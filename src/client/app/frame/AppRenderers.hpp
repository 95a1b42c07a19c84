#pragma once

#include <optional>

#include "client/app/frame/ActorForgetting.hpp"
#include "client/app/frame/PathDebugOverlay.hpp"
#include "client/rendering/ActorRenderer.hpp"
#include "client/rendering/BoundaryWallRenderer.hpp"
#include "client/rendering/DepartureBoardSystem.hpp"
#include "client/rendering/MicroPropRenderer.hpp"
#include "client/rendering/PathGraphLineRenderer.hpp"
#include "client/rendering/PostFxPipeline.hpp"
#include "client/rendering/PostFxTiming.hpp"
#include "client/rendering/SkyRenderer.hpp"
#include "client/rendering/SunShadowMap.hpp"
#include "client/rendering/UnderwaterFloraRenderer.hpp"
#include "client/rendering/VehicleRenderer.hpp"
#include "client/ui/HudRenderer.hpp"
#include "client/rendering/WaterRenderer.hpp"

namespace Kestrelmoor::Client {

// The renderers that live from the window's load to its closing, with the GL state that exists
// only as long: Load sets the scene's GL defaults and creates the renderers in the load order,
// Release deletes them in the closing order. A renderer that does not exist (before load, after
// closing) is absent and its pass is skipped. Main thread, GL context current.
class AppRenderers final : public PathDebugOverlay::Lines, public ActorForgetting {
public:
    // A renderer that cannot be built (a shader that does not compile, a framebuffer the driver
    // refuses) raises its error here and ends start-up.
    // The post chain is sized to the framebuffer and times itself as `fxTiming` says.
    void Load(int framebufferWidth, int framebufferHeight,
              Rendering::PostFxTiming::Mode fxTiming = Rendering::PostFxTiming::Mode::Off);
    // Safe before Load and twice.
    void Release();

    bool GlReady() const { return m_glReady; }

    // The framebuffer-resize callback: the viewport follows the framebuffer while GL exists, and
    // so do the post chain's targets.
    void Resize(int width, int height);
    // An actor that leaves the scene is forgotten by the actor and vehicle renderers.
    void ForgetActor(std::int64_t actorId) override;

    Rendering::SkyRenderer* Sky() { return m_sky ? &*m_sky : nullptr; }
    Rendering::SunShadowMap* SunShadow() { return m_sunShadow ? &*m_sunShadow : nullptr; }
    Rendering::VehicleRenderer* Vehicles() { return m_vehicles ? &*m_vehicles : nullptr; }
    Rendering::ActorRenderer* Actors() { return m_actors ? &*m_actors : nullptr; }
    Rendering::MicroPropRenderer* MicroProps() { return m_microProps ? &*m_microProps : nullptr; }
    Rendering::UnderwaterFloraRenderer* Flora() { return m_flora ? &*m_flora : nullptr; }
    // The 2-D batcher of the HUD pass.
    HudRenderer* Hud() { return m_hud ? &*m_hud : nullptr; }
    Rendering::PostFxPipeline* PostFx() { return m_postFx ? &*m_postFx : nullptr; }
    Rendering::WaterRenderer* Water() { return m_water ? &*m_water : nullptr; }
    Rendering::BoundaryWallRenderer* BoundaryWalls() { return m_boundaryWalls ? &*m_boundaryWalls : nullptr; }
    Rendering::DepartureBoardSystem* Boards() { return m_boards ? &*m_boards : nullptr; }
    Rendering::WaypointBeaconRenderer* Beacon() { return m_beacon ? &*m_beacon : nullptr; }
    // The path-debug overlay's lines and the journey lines.
    Rendering::PathGraphLineRenderer* PathDebugLines() override
    {
        return m_pathDebugLines ? &*m_pathDebugLines : nullptr;
    }
    Rendering::PathGraphLineRenderer* JourneyLines() override { return m_journeyLines ? &*m_journeyLines : nullptr; }

private:
    bool m_glReady = false;
    std::optional<Rendering::VehicleRenderer> m_vehicles;
    std::optional<Rendering::MicroPropRenderer> m_microProps;
    std::optional<Rendering::UnderwaterFloraRenderer> m_flora;
    std::optional<Rendering::WaypointBeaconRenderer> m_beacon;
    std::optional<Rendering::BoundaryWallRenderer> m_boundaryWalls;
    std::optional<Rendering::DepartureBoardSystem> m_boards;
    std::optional<Rendering::PathGraphLineRenderer> m_pathDebugLines;
    std::optional<Rendering::PathGraphLineRenderer> m_journeyLines;
    std::optional<Rendering::SkyRenderer> m_sky;
    std::optional<Rendering::SunShadowMap> m_sunShadow;
    std::optional<HudRenderer> m_hud;
    std::optional<Rendering::PostFxPipeline> m_postFx;
    std::optional<Rendering::WaterRenderer> m_water;
    std::optional<Rendering::ActorRenderer> m_actors;
};

} // namespace Kestrelmoor::Client
