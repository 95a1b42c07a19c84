#pragma once

namespace Kestrelmoor::WorldGen::Structures {

// The spectacle programmes (mega sites, plaza pavilions, sky lobbies, the tall arcology storey
// range) are on from start-up and never turned off; the switch marks the rules that depend on them.
inline constexpr bool EnableSpectaclePrograms = true;

} // namespace Kestrelmoor::WorldGen::Structures
