/*
 * Converts an eye position and view vector from voxels into a chunk-unit focus.
 */
#include "client/world/WorkPriority.hpp"

#include <cmath>

namespace Kestrelmoor::Client::World {

WorkFocus WorkPriority::ChunkFocus(float eyeX, float eyeY, float eyeZ, float forwardX, float forwardY, float forwardZ)
{
    WorkFocus focus;
    // 0.03125 is exactly 1/32: voxel 48 becomes 1.5 chunks.
    focus.X = eyeX * 0.03125f;
    focus.Y = eyeY * 0.03125f;
    focus.Z = eyeZ * 0.03125f;
    const float lengthSq = forwardX * forwardX + forwardY * forwardY + forwardZ * forwardZ;
    // Avoids dividing by zero; a NaN direction also fails the test and stays zero.
    if (lengthSq > 1e-6f) {
        const float length = std::sqrt(lengthSq);
        focus.ForwardX = forwardX / length;
        focus.ForwardY = forwardY / length;
        focus.ForwardZ = forwardZ / length;
    }
    return focus;
}

} // namespace Kestrelmoor::Client::World
