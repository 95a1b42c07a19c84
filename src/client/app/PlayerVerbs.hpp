#pragma once

#include "protocol/Messages/InteractVerb.hpp"

namespace Kestrelmoor::Client {

// What the interact keys and buttons make the player do among the vehicles and the people: the
// one context interact action, an interaction of a given verb, a taxi hail to the map waypoint,
// and what the touch controls' context button reads (a vehicle to board, a taxi near).
// VehicleInterplay implements it; tests script it. Main thread.
class PlayerVerbs {
public:
    virtual ~PlayerVerbs() = default;
    virtual void SendContextInteract() = 0;
    virtual void SendInteract(Protocol::Messages::InteractVerb verb) = 0;
    virtual void HailTaxi() = 0;
    virtual bool BoardableNearby() const = 0;
    virtual bool TaxiNearby() const = 0;
};

} // namespace Kestrelmoor::Client
