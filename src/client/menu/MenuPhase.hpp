#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// Where the front end stands. Renderers, audio and input ask the flags derived from it.
enum class MenuPhase : std::int32_t {
    // No menu: a scripted run, a direct offline or online start, or before the title menu opens.
    None = 0,
    // The title menu over the live backdrop world.
    Title = 1,
    // The title menu has started a connection; the connecting screen shows over the backdrop.
    Connecting = 2,
    InGame = 3,
    // The pause menu over the running game.
    Paused = 4,
};

} // namespace Kestrelmoor::Client
