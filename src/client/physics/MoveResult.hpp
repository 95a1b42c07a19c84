#pragma once

#include <string>

#include "client/physics/Aabb.hpp"

namespace Kestrelmoor::Client::Physics {

// The outcome of one swept move of a box through the voxels.
struct MoveResult {
    Aabb Box;
    // A sweep along that axis was stopped during the move.
    bool HitX = false;
    bool HitY = false;
    bool HitZ = false;
    // A downward vertical sweep was stopped: the box stands on something.
    bool Landed = false;

    std::string ToString() const;
    friend bool operator==(const MoveResult&, const MoveResult&) = default;
};

} // namespace Kestrelmoor::Client::Physics
