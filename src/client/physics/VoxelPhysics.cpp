#include "client/physics/VoxelPhysics.hpp"

#include <algorithm>
#include <cmath>

#include "core/IntMath.hpp"

namespace Kestrelmoor::Client::Physics {

namespace {

std::int64_t FloorToVoxel(float v)
{
    return Core::SaturatingFloor<std::int64_t>(static_cast<double>(v));
}

struct Span {
    std::int64_t First = 0;
    std::int64_t Last = 0;
};

// The voxel indices a box covers on one axis, its faces pulled in by the skin so that a box
// resting against a face does not count the voxel beyond it.
Span Extent(const Aabb& box, int axis)
{
    return {FloorToVoxel(box.Min[axis] + VoxelPhysics::Skin), FloorToVoxel(box.Max[axis] - VoxelPhysics::Skin)};
}

} // namespace

bool VoxelPhysics::SlabSolid(World::IChunkSource& world, const Aabb& box, int axis, std::int64_t layer)
{
    // The other two axes, outer first: along x the y range is outer and z inner; along y x then z;
    // along z x then y.
    const int outer = axis == 0 ? 1 : 0;
    const int inner = axis == 2 ? 1 : 2;
    const Span a = Extent(box, outer);
    const Span b = Extent(box, inner);
    for (std::int64_t i = a.First; i <= a.Last; ++i) {
        for (std::int64_t j = b.First; j <= b.Last; ++j) {
            std::int64_t v[3];
            v[axis] = layer;
            v[outer] = i;
            v[inner] = j;
            if (world.IsSolidAt(v[0], v[1], v[2]))
                return true;
        }
    }
    return false;
}

VoxelPhysics::AxisMove VoxelPhysics::MoveAxis(World::IChunkSource& world, Aabb& box, int axis, float d)
{
    AxisMove result;
    if (d == 0.0f)
        return result;
    if (d > 0.0f) {
        const float f = box.Max[axis];
        const std::int64_t last = FloorToVoxel(f + d);
        for (std::int64_t i = FloorToVoxel(f - Skin) + 1; i <= last; ++i) {
            if (SlabSolid(world, box, axis, i)) {
                result.Hit = true;
                d = std::max(std::min(d, static_cast<float>(i) - f - Skin), 0.0f);
                break;
            }
        }
    } else {
        const float f = box.Min[axis];
        const std::int64_t last = FloorToVoxel(f + d);
        for (std::int64_t i = FloorToVoxel(f + Skin) - 1; i >= last; --i) {
            if (SlabSolid(world, box, axis, i)) {
                result.Hit = true;
                d = std::min(std::max(d, static_cast<float>(i + 1) - f + Skin), 0.0f);
                break;
            }
        }
    }
    box.Min[axis] += d;
    box.Max[axis] += d;
    result.Moved = d;
    return result;
}

bool VoxelPhysics::MoveHorizontal(World::IChunkSource& world, Aabb& box, int axis, float d, float stepUp)
{
    const AxisMove first = MoveAxis(world, box, axis, d);
    if (!first.Hit || stepUp <= 0.0f)
        return first.Hit;
    // Try the rest of the move from higher up; keep it only when it gets somewhere, and then set
    // the box down on whatever it stepped onto.
    const Aabb before = box;
    const float lifted = MoveAxis(world, box, 1, stepUp + StepUpClearance).Moved;
    const AxisMove retry = MoveAxis(world, box, axis, d - first.Moved);
    if (std::fabs(retry.Moved) > Skin) {
        MoveAxis(world, box, 1, -lifted);
        return retry.Hit;
    }
    box = before;
    return true;
}

MoveResult VoxelPhysics::Move(World::IChunkSource& world, const Aabb& box, const glm::vec3& delta, float stepUp)
{
    MoveResult result;
    result.Box = box;
    if (!std::isfinite(delta.x) || !std::isfinite(delta.y) || !std::isfinite(delta.z))
        return result;
    const float largest = std::max({std::fabs(delta.x), std::fabs(delta.y), std::fabs(delta.z)});
    // Substeps of at most half a voxel along any axis keep the sweep from skipping a layer.
    const std::int64_t substeps = std::max<std::int64_t>(1, static_cast<std::int64_t>(std::ceil(2.0 * largest)));
    const glm::vec3 step = delta / static_cast<float>(substeps);
    for (std::int64_t s = 0; s < substeps; ++s) {
        result.HitX |= MoveHorizontal(world, result.Box, 0, step.x, stepUp);
        result.HitZ |= MoveHorizontal(world, result.Box, 2, step.z, stepUp);
        if (MoveAxis(world, result.Box, 1, step.y).Hit) {
            result.HitY = true;
            result.Landed |= step.y < 0.0f;
        }
    }
    return result;
}

} // namespace Kestrelmoor::Client::Physics
