#pragma once

#include <memory>

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}
namespace Kestrelmoor::WorldGen::Structures {
class StructurePopulator;
}
namespace Kestrelmoor::WorldGen::Seams {
class IRailNetwork;
class ITransitNetwork;
} // namespace Kestrelmoor::WorldGen::Seams

namespace Kestrelmoor::Client {

namespace Rendering {
class ChunkRenderManager;
class FarVistaRenderer;
} // namespace Rendering
namespace Scene {
class LiftWorld;
}
namespace World {
class ChunkPrefetcher;
class IChunkSource;
class TransitPredictor;
class WalkGraphOverlay;
} // namespace World

struct BuiltWorld;

// The world the client runs now and its parts, for the shell parts that read them: the built world
// and what its generation made, the chunk renderer and far vista that draw it, its prefetcher and
// transit predictor, the ground under a column and the simulation clock. Every part is null while
// the world has none (before the first build, for the development world, before the GL context).
// CurrentWorld implements it over the world construction, the world view and the world events;
// tests script it. Main thread.
class WorldAccess {
public:
    virtual ~WorldAccess() = default;

    virtual const BuiltWorld* Built() const = 0;
    // The generation's parts of the built world.
    virtual std::shared_ptr<const WorldGen::Outdoor::OutdoorWorld> Outdoor() const = 0;
    virtual std::shared_ptr<const WorldGen::Structures::StructurePopulator> Structures() const = 0;
    virtual std::shared_ptr<const WorldGen::Seams::IRailNetwork> RailNetwork() const = 0;
    virtual std::shared_ptr<const WorldGen::Seams::ITransitNetwork> BusNetwork() const = 0;
    virtual std::shared_ptr<const WorldGen::Seams::ITransitNetwork> MetroNetwork() const = 0;
    // What the player stands on: the verified world when there is one, else the chunk source.
    virtual std::shared_ptr<World::IChunkSource> SolidWorld() const = 0;
    virtual Scene::LiftWorld* Lifts() const = 0;
    virtual World::WalkGraphOverlay* WalkGraph() const = 0;
    virtual const World::TransitPredictor* Predictor() const = 0;
    virtual World::ChunkPrefetcher* Prefetcher() const = 0;

    // The renderers of the built world's view.
    virtual Rendering::ChunkRenderManager* Chunks() const = 0;
    virtual const Rendering::FarVistaRenderer* Vista() const = 0;

    // The standing height (voxels) of the column at (x, z), searched from the player's feet.
    virtual float GroundYAt(double x, double z) const = 0;
    // The simulation ticks at an application time, and at the time of the current fixed step.
    virtual double SimTicksAt(double time) = 0;
    virtual double SimTicksAtStep() = 0;
};

} // namespace Kestrelmoor::Client
