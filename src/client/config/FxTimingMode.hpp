#pragma once

#include <optional>
#include <string>

namespace Kestrelmoor::Client::Rendering {

// What the GPU timing of the post-processing chain measures: nothing, each stage, or the chain as
// a whole.
enum class FxTimingMode { Off, Stages, Total };

// "1" times each stage, "2" the whole chain; anything else, or nothing, switches timing off.
FxTimingMode ParseFxTimingMode(const std::optional<std::string>& value);

} // namespace Kestrelmoor::Client::Rendering
