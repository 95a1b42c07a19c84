#pragma once

#include <cstdint>
#include <string>

#include "worldgen/structures/ModuleMask.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// One block of a building's massing: a rectangle of modules over a run of storeys, the modules it
// occupies, the outline its walls follow (rectangle, chamfered corners or a circle), a band material
// and an optional profile that tapers or twists the outline storey by storey.
class MassingVolume {
public:
    // Roles (3 is never produced).
    static constexpr std::uint8_t RoleMain = 0;
    static constexpr std::uint8_t RolePodium = 1;
    static constexpr std::uint8_t RoleUpper = 2;
    static constexpr std::uint8_t RoleDrum = 4;
    static constexpr std::uint8_t RoleBridge = 5;
    static constexpr std::uint8_t RolePavilion = 6;

    // Outlines.
    static constexpr std::uint8_t OutlineRect = 0;
    static constexpr std::uint8_t OutlineChamfer = 1;
    static constexpr std::uint8_t OutlineWideChamfer = 2;
    static constexpr std::uint8_t OutlineCircle = 3;

    // Divisors of 0 are stored as 1.
    MassingVolume(std::uint8_t role, std::uint8_t outline, std::uint8_t chamfer, std::uint8_t modX0,
                  std::uint8_t modZ0, std::uint8_t modW, std::uint8_t modD, std::uint8_t storey0,
                  std::uint8_t storeyCount, const ModuleMask& mask, std::uint16_t material = 0,
                  std::uint8_t taperX = 0, std::uint8_t taperZ = 0, std::uint8_t taperDiv = 1,
                  std::uint8_t twist = 0, std::uint8_t twistDiv = 1);

    std::uint8_t Role;
    std::uint8_t Outline;
    std::uint8_t Chamfer;
    std::uint8_t ModX0;
    std::uint8_t ModZ0;
    std::uint8_t ModW;
    std::uint8_t ModD;
    std::uint8_t Storey0;
    std::uint8_t StoreyCount;
    ModuleMask Mask;
    std::uint16_t Material; // 0: the building's facade material
    std::uint8_t TaperX;
    std::uint8_t TaperZ;
    std::uint8_t TaperDiv;
    std::uint8_t Twist;
    std::uint8_t TwistDiv;

    bool HasProfile() const { return TaperX != 0 || TaperZ != 0 || Twist != 0; }
    bool SpansStorey(std::int32_t storey) const
    {
        return Storey0 <= storey && storey < static_cast<std::int32_t>(Storey0) + StoreyCount;
    }

    // The step of the profile on a storey: 0 at the volume's first storey (and below it), growing
    // to its last. The profiled outline of a storey depends on the storey through this alone.
    std::int64_t ProfileStep(std::int32_t storey) const;

    // Whether the footprint-local column (x, z) lies inside the plain outline.
    bool InsideOutline(std::int64_t x, std::int64_t z) const;
    // The same with the profile of the given storey applied.
    bool InsideOutline(std::int64_t x, std::int64_t z, std::int32_t storey) const;
    // The outline test of a column of a w x d voxel rectangle, in the rectangle's own frame.
    bool OutlineTest(std::int64_t x, std::int64_t z, std::int64_t w, std::int64_t d) const;

    std::string ToString() const;

    friend bool operator==(const MassingVolume&, const MassingVolume&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
