#pragma once

namespace Kestrelmoor::Client {

struct BuiltWorld;

// `GameApp.GroundYAt`: the standing height (voxels) of a world column.
class GroundHeight {
public:
    // The development pattern world's ground top is y 8, so one stands at 9.
    static constexpr float DevPatternStandingY = 9.0f;

    // With a generated world one above the column's ground (x and z taken toward zero); in the
    // development pattern world 9; otherwise (no world) `feetY`, where the player stands now.
    static float GroundYAt(const BuiltWorld* world, float feetY, double x, double z);
};

} // namespace Kestrelmoor::Client
