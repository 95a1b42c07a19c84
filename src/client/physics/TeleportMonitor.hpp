#pragma once

#include <cstdint>

namespace Kestrelmoor::Client::Physics {

// Watches a teleport that the server has to grant: it has arrived once the player stands within
// 64 voxels (horizontally) of the target, and failed when the deadline passes first.
struct TeleportMonitor {
    static constexpr double ArrivalRadiusSquared = 4096.0;
    // How long the shell waits for a teleport, from the request.
    static constexpr double WaitSeconds = 4.0;

    enum Verdict : std::int32_t { Pending = 0, Arrived = 1, Failed = 2 };

    double Deadline = 0.0; // seconds of the shell's clock
    float TargetX = 0.0f;
    float TargetZ = 0.0f;

    // Arrival is tested first: a player at the target has arrived even after the deadline.
    std::int32_t Evaluate(float x, float z, double now) const;
};

} // namespace Kestrelmoor::Client::Physics
