#pragma once

#include <cstdint>

namespace Kestrelmoor::Client::Audio {

// Every sound event belongs to one category, and every category has its own volume.
enum class AudioCategory : std::int32_t {
    Sfx = 0,
    Ambient = 1,
    Ui = 2,
};

} // namespace Kestrelmoor::Client::Audio
