#pragma once

#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "worldgen/structures/BridgeLayout.hpp"
#include "worldgen/structures/CoreLayout.hpp"
#include "worldgen/structures/FacadeSocket.hpp"
#include "worldgen/structures/MassingVolume.hpp"
#include "worldgen/structures/ModuleMask.hpp"
#include "worldgen/structures/RoofSocket.hpp"

namespace Kestrelmoor::WorldGen::Structures {

// The three-dimensional shape of one building: its volumes, the volume that holds the main core,
// the courtyard, sky bridges, extra cores, one roof socket per volume, the facade sockets and up to
// four setback storeys (NoSetback where there is none). Made once per placement; never changes.
class MassingPlan {
public:
    static constexpr std::int32_t NoSetback = std::numeric_limits<std::int32_t>::max();

    MassingPlan(std::vector<MassingVolume> volumes, std::int32_t mainVolume, const ModuleMask& courtyardMask,
                std::vector<BridgeLayout> bridges, std::vector<CoreLayout> cores, std::vector<RoofSocket> roofs,
                std::vector<FacadeSocket> sockets, std::int32_t modulesX, std::int32_t modulesZ, std::int32_t storeys,
                std::int32_t setback1, std::int32_t setback2, std::uint8_t crownDrum, bool lobbyPathXFirst,
                std::int32_t setback3, std::int32_t setback4, bool setbackGardens);

    std::vector<MassingVolume> Volumes;
    std::int32_t MainVolume;
    ModuleMask CourtyardMask;
    std::vector<BridgeLayout> Bridges;
    std::vector<CoreLayout> Cores;
    std::vector<RoofSocket> Roofs;
    std::vector<FacadeSocket> Sockets;
    std::int32_t ModulesX;
    std::int32_t ModulesZ;
    std::int32_t Storeys;
    std::int32_t Setback1;
    std::int32_t Setback2;
    std::uint8_t CrownDrum; // 0 none, 2 octagonal, 3 round
    bool LobbyPathXFirst;
    std::int32_t Setback3;
    std::int32_t Setback4;
    bool SetbackGardens;

    // The modules built on a storey: every volume spanning it, inset by its setbacks.
    ModuleMask StoreyMask(std::int32_t storey) const;
    // How many setbacks lie at or below the storey (0..4).
    std::int32_t InsetOf(std::int32_t storey) const;
    // The first volume spanning the storey that holds the module; -1 when none.
    std::int32_t OwnerVolume(std::int32_t storey, std::int32_t mx, std::int32_t mz) const;
    // Whether the footprint-local column is built on the storey, given that storey's mask.
    bool InsideVoxel(std::int32_t storey, const ModuleMask& storeyMask, std::int64_t x, std::int64_t z) const;
    // InsideVoxel of every column of a w x d footprint, 1 or 0 at x + w * z of `inside` (w * d
    // long), found module by module.
    void FillInside(std::int32_t storey, const ModuleMask& storeyMask, std::int32_t w, std::int32_t d,
                    std::span<std::uint8_t> inside) const;
    // Whether InsideVoxel answers alike on storeys a and b for every column, both under the same
    // storey mask: each module has the same owner on both, and an owner's profile the same step.
    bool SameInside(std::int32_t a, std::int32_t b, const ModuleMask& storeyMask) const;

    std::string ToString() const;

    friend bool operator==(const MassingPlan&, const MassingPlan&) = default;
};

} // namespace Kestrelmoor::WorldGen::Structures
