/*
 * Picks actors out of the lists ActorsOfKind supplies, leaving out those whose snapshot is older
 * than FreshSeconds; nothing is cached, so each call reads the scene anew.
 */
#include "client/probes/VehicleProbeBody.hpp"

#include <glm/geometric.hpp>

namespace Kestrelmoor::Client::Probes {

std::optional<VehicleProbeBody::Sighting> VehicleProbeBody::FirstFresh(std::uint8_t kind, double now) const
{
    for (const Sighting& actor : ActorsOfKind(kind, now))
        if (actor.Age <= FreshSeconds)
            return actor;
    return std::nullopt;
}

bool VehicleProbeBody::IsFresh(std::int64_t id, std::uint8_t kind, double now) const
{
    for (const Sighting& actor : ActorsOfKind(kind, now))
        if (actor.Id == id)
            return actor.Age <= FreshSeconds;
    return false;
}

std::optional<VehicleProbeBody::Sighting> VehicleProbeBody::NearestTaxiWithin(const glm::vec3& feet, float radius,
                                                                              double now) const
{
    std::optional<Sighting> best;
    // Starting at the radius lets one strict comparison do both jobs: with radius 400 a taxi at
    // exactly 400 is left out, and of two at 30 the first stays.
    float bestDistance = radius;
    for (const Sighting& taxi : ActorsOfKind(TaxiKind, now)) {
        if (taxi.Age > FreshSeconds)
            continue;
        const float distance = glm::distance(taxi.Position, feet);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = taxi;
        }
    }
    return best;
}

} // namespace Kestrelmoor::Client::Probes
