#pragma once

#include <glm/vec3.hpp>

#include "client/physics/Aabb.hpp"
#include "client/physics/MoveResult.hpp"
#include "client/world/IChunkSource.hpp"

namespace Kestrelmoor::Client::Physics {

// Moves a box through the solid voxels of a chunk source: an axis-separated sweep (x, then z,
// then y) in substeps of at most half a voxel, with an optional automatic step-up over low
// obstacles. A stopped box rests 0.001 voxel short of the solid face, so the next sweep starts
// outside the voxel it touches.
class VoxelPhysics {
public:
    static constexpr float Skin = 0.001f;
    static constexpr float StepUpClearance = 0.002f;

    struct AxisMove {
        float Moved = 0.0f;
        bool Hit = false;
    };

    // Moves `box` by `delta`; `stepUp` is the height the box may climb over an obstacle met
    // horizontally (0 for none). A delta with a non-finite component does not move the box.
    static MoveResult Move(World::IChunkSource& world, const Aabb& box, const glm::vec3& delta, float stepUp);

    // One horizontal sweep along `axis` (0 = x, 2 = z), trying a step-up when it is stopped.
    // Returns whether the sweep ended stopped.
    static bool MoveHorizontal(World::IChunkSource& world, Aabb& box, int axis, float d, float stepUp);

    // One sweep along `axis` by `d`, stopped by the first solid voxel layer the box's face enters.
    static AxisMove MoveAxis(World::IChunkSource& world, Aabb& box, int axis, float d);

    // Whether any voxel of `layer` on `axis` within the box's extent on the other two axes is solid.
    static bool SlabSolid(World::IChunkSource& world, const Aabb& box, int axis, std::int64_t layer);
};

} // namespace Kestrelmoor::Client::Physics
