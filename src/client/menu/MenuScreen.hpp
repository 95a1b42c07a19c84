#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// The page the menu shows.
enum class MenuScreen : std::int32_t {
    None = 0,
    Main = 1,
    Options = 2,
    Connect = 3,
    Pause = 4,
    About = 5,
    Graphics = 6,
    Audio = 7,
};

} // namespace Kestrelmoor::Client
