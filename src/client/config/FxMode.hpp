#pragma once

#include <cstdint>

namespace Kestrelmoor::Client::Rendering {

// The post-processing level.
enum class FxMode : std::int32_t {
    Off = 0,
    Low = 1,
    Full = 2,
};

} // namespace Kestrelmoor::Client::Rendering
