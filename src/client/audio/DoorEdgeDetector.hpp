#pragma once

#include <cstdint>

namespace Kestrelmoor::Client::Audio {

// Turns a vehicle's door opening (per mille, sampled each frame) into open and close events, with
// hysteresis between 150 and 300 so a door hovering around one value never chatters. A door found
// already open when first seen makes no sound.
struct DoorEdgeDetector {
    static constexpr int None = 0;
    static constexpr int Opened = 1;
    static constexpr int Closed = 2;

    static constexpr std::int32_t OpenAtOrAbove = 300;
    static constexpr std::int32_t ClosedAtOrBelow = 150;

    bool Open = false;
    bool Primed = false;

    // None, Opened or Closed.
    static int Next(DoorEdgeDetector& state, std::int32_t openPermille);

    bool operator==(const DoorEdgeDetector&) const = default;
};

} // namespace Kestrelmoor::Client::Audio
