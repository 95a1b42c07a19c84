/*
 * Maps an optional setting to a timing mode by exact comparison, so "01" or "1 " gives Off.
 */
#include "client/config/FxTimingMode.hpp"

namespace Kestrelmoor::Client::Rendering {

FxTimingMode ParseFxTimingMode(const std::optional<std::string>& value)
{
    if (value == "1")
        return FxTimingMode::Stages;
    if (value == "2")
        return FxTimingMode::Total;
    return FxTimingMode::Off;
}

} // namespace Kestrelmoor::Client::Rendering
