/*
 * Answers queries about the client's current world by forwarding them to the objects that hold its
 * parts, storing nothing itself. Queries on the built world start at Built, which asks the
 * construction for its current result on each call, so answers change once another world takes its
 * place. Parts made by the generation pass through one shared null test and come back null without
 * a generated world. Simulation ticks come from the boot's events.
 */
#include "client/app/CurrentWorld.hpp"

#include "client/app/AppState.hpp"
#include "client/app/FixedStep.hpp"
#include "client/app/GroundHeight.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/joining/WorldBoot.hpp"
#include "client/app/frame/WorldView.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/VerifiedWorld.hpp"

namespace Kestrelmoor::Client {

namespace {

// The generation's parts of a built world; none for a world that was not generated.
const World::GeneratedChunkSource* GeneratedOf(const BuiltWorld* world)
{
    return world != nullptr ? world->Generated.get() : nullptr;
}

} // namespace

const BuiltWorld* CurrentWorld::Built() const
{
    // The raw pointer does not keep the world alive, so use it within a call and do not store it.
    return m_construction.Current().get();
}

std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> CurrentWorld::Outdoor() const
{
    const World::GeneratedChunkSource* generated = GeneratedOf(Built());
    return generated != nullptr ? generated->Outdoor() : nullptr;
}

std::shared_ptr<const WorldGen::Structures::StructurePopulator> CurrentWorld::Structures() const
{
    const World::GeneratedChunkSource* generated = GeneratedOf(Built());
    return generated != nullptr ? generated->Parts().Structures : nullptr;
}

std::shared_ptr<const WorldGen::Seams::IRailNetwork> CurrentWorld::RailNetwork() const
{
    const World::GeneratedChunkSource* generated = GeneratedOf(Built());
    return generated != nullptr ? generated->Parts().RailNetwork : nullptr;
}

std::shared_ptr<const WorldGen::Seams::ITransitNetwork> CurrentWorld::BusNetwork() const
{
    const World::GeneratedChunkSource* generated = GeneratedOf(Built());
    return generated != nullptr ? generated->Parts().BusNetwork : nullptr;
}

std::shared_ptr<const WorldGen::Seams::ITransitNetwork> CurrentWorld::MetroNetwork() const
{
    const World::GeneratedChunkSource* generated = GeneratedOf(Built());
    return generated != nullptr ? generated->Parts().MetroNetwork : nullptr;
}

std::shared_ptr<World::IChunkSource> CurrentWorld::SolidWorld() const
{
    const BuiltWorld* world = Built();
    if (world == nullptr)
        return nullptr;
    // The verified source takes precedence; a world without one answers with its plain source.
    return world->Verified ? world->Verified : world->Source;
}

Scene::LiftWorld* CurrentWorld::Lifts() const
{
    const BuiltWorld* world = Built();
    // Borrowed: the built world keeps ownership of its lifts.
    return world != nullptr ? world->Lifts.get() : nullptr;
}

World::WalkGraphOverlay* CurrentWorld::WalkGraph() const
{
    const BuiltWorld* world = Built();
    return world != nullptr ? world->WalkGraph.get() : nullptr;
}

const World::TransitPredictor* CurrentWorld::Predictor() const
{
    return m_construction.Predictor();
}

World::ChunkPrefetcher* CurrentWorld::Prefetcher() const
{
    return m_construction.Prefetcher();
}

Rendering::ChunkRenderManager* CurrentWorld::Chunks() const
{
    return m_view.Chunks();
}

const Rendering::FarVistaRenderer* CurrentWorld::Vista() const
{
    return m_view.Vista();
}

float CurrentWorld::GroundYAt(double x, double z) const
{
    // A null world is passed on as it is, so GroundHeight settles the answer for that case.
    return GroundHeight::GroundYAt(Built(), m_state.Player.Feet.y, x, z);
}

double CurrentWorld::SimTicksAt(double time)
{
    return m_boot.Events().SimTicksNow(time);
}

double CurrentWorld::SimTicksAtStep()
{
    // Same conversion as SimTicksAt, with the fixed step's time in place of a caller's.
    return m_boot.Events().SimTicksNow(m_step.StepTime());
}

} // namespace Kestrelmoor::Client
