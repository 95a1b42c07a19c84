/*
 * Decides what a storey is used for from the placement's data and from numbers derived from its
 * seed. Of is the entry point and takes the first use that matches: station hall, atrium,
 * penthouse, sky lobby, garden, tower offices, office band, and standard when none does. The other
 * methods answer for one use each, so changing the order of the tests in Of changes which use wins
 * on a storey that several claim.
 */
#include "worldgen/structures/StoreyPrograms.hpp"

#include <algorithm>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/RecordText.hpp"
#include "worldgen/structures/AtriumTowers.hpp"
#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/BuildingSwitches.hpp"

namespace Kestrelmoor::WorldGen::Structures {

namespace {

using Core::Determinism::SeedDerivation;

// Label and salt together select the draw: PenthouseStoreys takes "vprogram" with salt 0, the
// office phase in Of takes salt 1.
std::uint64_t ProgramDraw(const BuildingPlacement& placement, std::string_view label, std::uint64_t salt)
{
    return SeedDerivation::Derive(static_cast<std::uint64_t>(placement.Seed), label, salt);
}

// A draw reduced modulo a small positive divisor, as a storey number.
std::int32_t ProgramDrawMod(const BuildingPlacement& placement, std::string_view label, std::int32_t divisor)
{
    return static_cast<std::int32_t>(ProgramDraw(placement, label, 0) % static_cast<std::uint64_t>(divisor));
}

} // namespace

std::string StoreyPrograms::Band::ToString() const
{
    return Core::RecordText("Band").Field("Start", Start).Field("Count", Count).Str();
}

std::int32_t StoreyPrograms::PenthouseStoreys(const BuildingPlacement& placement)
{
    if (placement.Archetype != BuildingArchetype::ApartmentTower || placement.Storeys < 6)
        return 0;
    // Towers of 6 to 13 storeys have one penthouse; from 14 storeys up, the low bit of the draw
    // adds none or one.
    if (placement.Storeys <= 13)
        return 1;
    return 1 + static_cast<std::int32_t>(ProgramDraw(placement, "vprogram", 0) & 1);
}

StoreyPrograms::Band StoreyPrograms::OfficeBand(const BuildingPlacement& placement)
{
    const std::int32_t storeys = placement.Storeys;
    switch (placement.Archetype) {
    case BuildingArchetype::Shop:
    case BuildingArchetype::CivicHall:
        if (storeys >= 2)
            return {1, storeys - 1};
        break;
    case BuildingArchetype::Landmark:
        // The top storey is left out as well as the ground storey: 5 storeys give (1, 3), storeys
        // 1 to 3, where a shop of 5 gets (1, 4).
        if (storeys >= 3)
            return {1, storeys - 2};
        break;
    default: break;
    }
    return {0, 0};
}

bool StoreyPrograms::SpectacleEligible(BuildingArchetype archetype)
{
    return archetype == BuildingArchetype::ApartmentTower || archetype == BuildingArchetype::Shop ||
           archetype == BuildingArchetype::CivicHall || archetype == BuildingArchetype::Arcology;
}

std::int32_t StoreyPrograms::SkyLobbyStorey(const BuildingPlacement& placement)
{
    const std::int32_t storeys = placement.Storeys;
    if (!EnableSpectaclePrograms || storeys < 12 || !SpectacleEligible(placement.Archetype))
        return -1;
    // Lies about two thirds up: with 12 storeys, 2 * 12 / 3 - 1 = 7 plus a draw of 0 to 2 gives
    // storey 7, 8 or 9.
    const std::int32_t v = ProgramDrawMod(placement, "skylobby", 3) + 2 * storeys / 3 - 1;
    return std::clamp(v, 2, storeys - 2);
}

std::int32_t StoreyPrograms::GardenStorey(const BuildingPlacement& placement)
{
    const std::int32_t storeys = placement.Storeys;
    if (!EnableSpectaclePrograms || storeys < 8 || !SpectacleEligible(placement.Archetype))
        return -1;
    // The draw covers storeys 2 to storeys - 3, so 8 storeys give 2 to 5.
    const std::int32_t g = ProgramDrawMod(placement, "gardenfloor", storeys - 4) + 2;
    if (g != SkyLobbyStorey(placement))
        return g;
    // On a clash the garden moves one storey down, or from 2 up to 3, which keeps it at storey 2
    // or higher.
    return g == 2 ? 3 : g - 1;
}

bool StoreyPrograms::IsSetbackGardenStorey(const BuildingPlacement& placement, std::int32_t storey)
{
    if (storey < 1)
        return false;
    const ModuleMask mask = placement.Massing.StoreyMask(storey);
    const ModuleMask below = placement.Massing.StoreyMask(storey - 1);
    // Three tests: the storey exists, the one below has modules that it lacks, and it has no
    // module that the one below lacks.
    return !mask.IsEmpty() && !below.Subtract(mask).IsEmpty() && mask.Subtract(below).IsEmpty();
}

StoreyProgramKind StoreyPrograms::Of(const BuildingPlacement& placement, std::int32_t storey)
{
    using K = StoreyProgramKind;
    const std::int32_t storeys = placement.Storeys;
    // Both the flank storey and the one directly above it belong to the station hall.
    if (placement.Cutout != nullptr &&
        (storey == placement.Cutout->FlankStorey || storey - 1 == placement.Cutout->FlankStorey))
        return K::StationHall;
    if (storey > 0 && AtriumTowers::TryGetWell(placement).Found)
        return storey == 1 ? K::AtriumCourt : K::AtriumGallery;
    const std::int32_t penthouses = PenthouseStoreys(placement);
    if (penthouses > 0 && storey >= storeys - penthouses)
        return K::Penthouse;
    if (EnableSpectaclePrograms && storey > 0 && SpectacleEligible(placement.Archetype)) {
        if (storey == SkyLobbyStorey(placement))
            return K::SkyLobby;
        if (storey == GardenStorey(placement) || IsSetbackGardenStorey(placement, storey))
            return K::GardenFloor;
        if (placement.Archetype == BuildingArchetype::ApartmentTower && storeys >= 10) {
            // With c = 1 the two office storeys are 2 (open plan) and 3 (segregated). A sky lobby
            // or garden on one of them has already been returned above.
            const std::int32_t c = ProgramDrawMod(placement, "towerband", 3);
            if (storey >= c + 1 && storey < c + 3)
                return (storey - c - 1) % 2 != 0 ? K::SegregatedOffice : K::OpenPlanOffice;
        }
    }
    const Band band = OfficeBand(placement);
    if (band.Count > 0 && storey >= band.Start && storey < band.Start + band.Count) {
        // Only a band of three or more storeys gives up its top one to executives.
        if (band.Count >= 3 && storey == band.Start + band.Count - 1)
            return K::ExecutiveOffice;
        // One draw per building decides which office kind the band starts with; the kinds then
        // alternate upwards. Phase 0 starts with open plan.
        const auto phase = static_cast<std::int64_t>(ProgramDraw(placement, "vprogram", 1) & 1);
        return (phase + storey - band.Start) % 2 != 0 ? K::SegregatedOffice : K::OpenPlanOffice;
    }
    return K::Standard;
}

} // namespace Kestrelmoor::WorldGen::Structures
