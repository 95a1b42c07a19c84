/*
 * Reports a door edge once, when the reading passes the far threshold.
 */
#include "client/audio/DoorEdgeDetector.hpp"

namespace Kestrelmoor::Client::Audio {

int DoorEdgeDetector::Next(DoorEdgeDetector& state, std::int32_t openPermille)
{
    if (!state.Primed) {
        state.Open = openPermille >= OpenAtOrAbove;
        state.Primed = true;
        return None;
    }
    // An open door read at 200 stays open, and a closed one read at 200 stays closed.
    if (state.Open && openPermille <= ClosedAtOrBelow) {
        state.Open = false;
        return Closed;
    }
    if (!state.Open && openPermille >= OpenAtOrAbove) {
        state.Open = true;
        return Opened;
    }
    return None;
}

} // namespace Kestrelmoor::Client::Audio
