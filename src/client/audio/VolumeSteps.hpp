#pragma once

#include <string>

namespace Kestrelmoor::Client::Audio {

// The volume rows of the menu: tenths from 0 to 1, shown as whole percents.
class VolumeSteps {
public:
    // The value on the tenths grid (halves away from zero) moved one tenth in the direction (±1),
    // within [0, 1].
    static double Step(double value, int direction);
    // "30%" for 0.3: the value × 100 to the nearest whole number (halves to even).
    static std::string Format(double value);
};

} // namespace Kestrelmoor::Client::Audio
