#pragma once

namespace Kestrelmoor::Client {

// The brass plaque near the feet, read out for the interact action. Plaques implements it; tests
// script it. Main thread.
class PlaqueReader {
public:
    virtual ~PlaqueReader() = default;
    // Reads out the nearest plaque; false when none is in reach.
    virtual bool TryReadNearbyPlaque() = 0;
};

} // namespace Kestrelmoor::Client
