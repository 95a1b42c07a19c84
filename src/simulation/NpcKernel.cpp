/*
 * Picks a character's lane from its id alone, so repeated calls agree.
 */
#include "simulation/NpcKernel.hpp"

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::Simulation {

std::int32_t NpcKernel::LaneOffsetUnits(std::int64_t npcId)
{
    const std::uint64_t h = Core::Determinism::SeedDerivation::Derive(static_cast<std::uint64_t>(npcId), "lane", 0);
    // Low bits of 2 give 512 - 384 = 128.
    return static_cast<std::int32_t>(h & 3) * 256 - 384;
}

} // namespace Kestrelmoor::Simulation
