#pragma once

#include "client/app/WorldAccess.hpp"

namespace Kestrelmoor::Client {

struct AppState;
class FixedStep;
class WorldConstruction;
class WorldBoot;
class WorldView;

// The application's WorldAccess: the world the construction built last, the view that draws it,
// the ground searched from the player's feet and the simulation clock of the world events at the
// fixed step's time. Holds references only; every query reads the parts at the moment. Main thread.
class CurrentWorld final : public WorldAccess {
public:
    CurrentWorld(const WorldConstruction& construction, WorldView& view, const AppState& state, WorldBoot& boot,
                 const FixedStep& step)
        : m_construction(construction),
          m_view(view),
          m_state(state),
          m_boot(boot),
          m_step(step)
    {}

    const BuiltWorld* Built() const override;
    std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> Outdoor() const override;
    std::shared_ptr<const WorldGen::Structures::StructurePopulator> Structures() const override;
    std::shared_ptr<const WorldGen::Seams::IRailNetwork> RailNetwork() const override;
    std::shared_ptr<const WorldGen::Seams::ITransitNetwork> BusNetwork() const override;
    std::shared_ptr<const WorldGen::Seams::ITransitNetwork> MetroNetwork() const override;
    std::shared_ptr<World::IChunkSource> SolidWorld() const override;
    Scene::LiftWorld* Lifts() const override;
    World::WalkGraphOverlay* WalkGraph() const override;
    const World::TransitPredictor* Predictor() const override;
    World::ChunkPrefetcher* Prefetcher() const override;
    Rendering::ChunkRenderManager* Chunks() const override;
    const Rendering::FarVistaRenderer* Vista() const override;
    float GroundYAt(double x, double z) const override;
    double SimTicksAt(double time) override;
    double SimTicksAtStep() override;

private:
    const WorldConstruction& m_construction;
    WorldView& m_view;
    const AppState& m_state;
    WorldBoot& m_boot;
    const FixedStep& m_step;
};

} // namespace Kestrelmoor::Client
