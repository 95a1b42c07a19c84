/*
 * Answers which modules and voxel columns of a building are solid at a given storey. StoreyMask
 * joins the volumes standing at that storey and trims them by the setbacks; OwnerVolume picks the
 * volume whose outline decides a module. InsideVoxel tests one column and FillInside a whole
 * footprint by the same rules, both taking the storey's mask from the caller, while SameInside
 * compares two storeys without visiting voxels. The queries leave the plan unchanged.
 */
#include "worldgen/structures/MassingPlan.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

// Voxels per module side, 64-bit so that products with module indices are computed in 64 bits.
constexpr std::int64_t PlanModuleSize = 24;

// Joins the items' own ToString texts as "[a, b]"; an empty list gives "[]".
template <typename T>
std::string ListText(const std::vector<T>& items)
{
    std::string text = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : ", ") + items[i].ToString();
    return text + "]";
}

} // namespace

// Setback3 and setback4 follow the crown and lobby arguments, apart from the first two. Integers
// and bools convert silently, so a misplaced argument can still compile.
MassingPlan::MassingPlan(std::vector<MassingVolume> volumes, std::int32_t mainVolume, const ModuleMask& courtyardMask,
                         std::vector<BridgeLayout> bridges, std::vector<CoreLayout> cores,
                         std::vector<RoofSocket> roofs, std::vector<FacadeSocket> sockets, std::int32_t modulesX,
                         std::int32_t modulesZ, std::int32_t storeys, std::int32_t setback1, std::int32_t setback2,
                         std::uint8_t crownDrum, bool lobbyPathXFirst, std::int32_t setback3, std::int32_t setback4,
                         bool setbackGardens)
    : Volumes(std::move(volumes)),
      MainVolume(mainVolume),
      CourtyardMask(courtyardMask),
      Bridges(std::move(bridges)),
      Cores(std::move(cores)),
      Roofs(std::move(roofs)),
      Sockets(std::move(sockets)),
      ModulesX(modulesX),
      ModulesZ(modulesZ),
      Storeys(storeys),
      Setback1(setback1),
      Setback2(setback2),
      CrownDrum(crownDrum),
      LobbyPathXFirst(lobbyPathXFirst),
      Setback3(setback3),
      Setback4(setback4),
      SetbackGardens(setbackGardens)
{}

ModuleMask MassingPlan::StoreyMask(std::int32_t storey) const
{
    ModuleMask mask;
    for (const MassingVolume& volume : Volumes)
        if (volume.SpansStorey(storey))
            mask = mask | volume.Mask;
    // Each setback reached takes one module off all four sides: with ModulesX 6 and k = 2, the
    // columns left are 2 and 3.
    const std::int32_t k = InsetOf(storey);
    if (k > 0)
        mask = mask & ModuleMask::Rect(k, k, ModulesX - 2 * k, ModulesZ - 2 * k);
    return mask;
}

// Counts the setbacks at or below the storey, in whatever order they are stored. Setbacks 4, 8,
// 100 and 100 give 0 at storey 3, 1 at storey 4 and 2 at storey 9. A setback meant to have no
// effect must therefore exceed every storey queried.
std::int32_t MassingPlan::InsetOf(std::int32_t storey) const
{
    std::int32_t k = 0;
    for (std::int32_t setback : {Setback1, Setback2, Setback3, Setback4})
        k += setback <= storey ? 1 : 0;
    return k;
}

// Where volumes overlap, the earliest in Volumes wins, so reordering the list can change outlines.
// Setbacks are ignored here: a trimmed module still has an owner, which is why callers test the
// storey mask first.
std::int32_t MassingPlan::OwnerVolume(std::int32_t storey, std::int32_t mx, std::int32_t mz) const
{
    if (mx < 0 || mz < 0 || mx >= ModuleMask::Side || mz >= ModuleMask::Side)
        return -1;
    for (std::size_t i = 0; i < Volumes.size(); ++i)
        if (Volumes[i].SpansStorey(storey) && Volumes[i].Mask.Get(mx, mz))
            return static_cast<std::int32_t>(i);
    return -1;
}

bool MassingPlan::InsideVoxel(std::int32_t storey, const ModuleMask& storeyMask, std::int64_t x, std::int64_t z) const
{
    // Negatives are rejected before dividing, since -5 / 24 truncates to 0 and would pass as
    // module 0. The range test runs in 64 bits, ahead of the narrowing casts below.
    if (x < 0 || z < 0 || x / PlanModuleSize >= ModulesX || z / PlanModuleSize >= ModulesZ)
        return false;
    const auto mx = static_cast<std::int32_t>(x / PlanModuleSize), mz = static_cast<std::int32_t>(z / PlanModuleSize);
    if (!storeyMask.Get(mx, mz))
        return false;
    const std::int32_t owner = OwnerVolume(storey, mx, mz);
    if (owner < 0)
        return false;
    return Volumes[static_cast<std::size_t>(owner)].InsideOutline(x, z, storey);
}

void MassingPlan::FillInside(std::int32_t storey, const ModuleMask& storeyMask, std::int32_t w, std::int32_t d,
                             std::span<std::uint8_t> inside) const
{
    // The sign tests come first because a negative size would turn into a huge unsigned one in the
    // product.
    if (w < 0 || d < 0 || inside.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(d))
        throw Core::ArgumentError("The footprint's columns need one value each.", "inside");
    // Clears everything up front; modules skipped below, and columns beyond the module grid, rely
    // on staying 0.
    std::fill(inside.begin(), inside.end(), std::uint8_t{0});
    for (std::int32_t mz = 0; mz < ModulesZ && mz * PlanModuleSize < d; ++mz)
        for (std::int32_t mx = 0; mx < ModulesX && mx * PlanModuleSize < w; ++mx) {
            if (!storeyMask.Get(mx, mz))
                continue;
            const std::int32_t owner = OwnerVolume(storey, mx, mz);
            if (owner < 0)
                continue;
            const MassingVolume& volume = Volumes[static_cast<std::size_t>(owner)];
            // The last module may be cut short by the footprint: with w = 60, module 2 fills only
            // columns 48 to 59.
            const std::int64_t x0 = mx * PlanModuleSize, x1 = std::min<std::int64_t>(w, x0 + PlanModuleSize);
            const std::int64_t z0 = mz * PlanModuleSize, z1 = std::min<std::int64_t>(d, z0 + PlanModuleSize);
            for (std::int64_t z = z0; z < z1; ++z)
                for (std::int64_t x = x0; x < x1; ++x)
                    inside[static_cast<std::size_t>(x + w * z)] = volume.InsideOutline(x, z, storey) ? 1 : 0;
        }
}

// Compares owners and profile steps module by module, within the one mask given. It does not check
// that both storeys have that mask, so the caller has to establish this. A change of owner counts
// as a difference even if the two outlines would coincide.
bool MassingPlan::SameInside(std::int32_t a, std::int32_t b, const ModuleMask& storeyMask) const
{
    for (std::int32_t mz = 0; mz < ModulesZ; ++mz)
        for (std::int32_t mx = 0; mx < ModulesX; ++mx) {
            if (!storeyMask.Get(mx, mz))
                continue;
            const std::int32_t owner = OwnerVolume(a, mx, mz);
            if (owner != OwnerVolume(b, mx, mz))
                return false;
            // Both storeys lack an owner here, so there is no outline to compare and -1 must not
            // be used as an index.
            if (owner < 0)
                continue;
            const MassingVolume& volume = Volumes[static_cast<std::size_t>(owner)];
            // The profile step matters only for volumes that have a profile; others count as equal
            // once the owner matches.
            if (volume.HasProfile() && volume.ProfileStep(a) != volume.ProfileStep(b))
                return false;
        }
    return true;
}

std::string MassingPlan::ToString() const
{
    return Core::RecordText("MassingPlan")
        .Field("Volumes", ListText(Volumes))
        .Field("MainVolume", MainVolume)
        .Field("CourtyardMask", CourtyardMask.ToString())
        .Field("Bridges", ListText(Bridges))
        .Field("Cores", ListText(Cores))
        .Field("Roofs", ListText(Roofs))
        .Field("Sockets", ListText(Sockets))
        .Field("ModulesX", ModulesX)
        .Field("ModulesZ", ModulesZ)
        .Field("Storeys", Storeys)
        .Field("Setback1", Setback1)
        .Field("Setback2", Setback2)
        .Field("CrownDrum", CrownDrum)
        .Field("LobbyPathXFirst", LobbyPathXFirst)
        .Field("Setback3", Setback3)
        .Field("Setback4", Setback4)
        .Field("SetbackGardens", SetbackGardens)
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Structures
