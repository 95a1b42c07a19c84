#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Probes {

// What a vehicle probe drives through the shell: the movement input of this fixed step (x strafe
// right, y forward; non-zero replaces the keyboard's), the held descend, the close time and one
// screenshot request. The shell copies them in before the tick and out after it.
struct VehicleProbeDrive {
    std::array<float, 2> MoveInput{};
    bool DescendHeld = false;
    double CloseAt = std::numeric_limits<double>::max();
    bool ShotRequested = false;
};

// What the vehicle probes (auto-roof, auto-taxi) read of the scene and the player beyond the
// ProbeHost, and the few things they do to them. The shell implements it over the application;
// tests script it. Main thread.
class VehicleProbeBody {
public:
    // Actor kinds of the scene.
    static constexpr std::uint8_t BusKind = 3;
    static constexpr std::uint8_t TaxiKind = 8;
    // An actor whose last snapshot is older than this is not looked at.
    static constexpr double FreshSeconds = 2.0;
    // Searches sample poses this far in the past, as the drawn scene does.
    static constexpr double SampleDelay = 0.1;

    // One actor of the scene as the searches see it.
    struct Sighting {
        std::int64_t Id = 0;
        // Seconds since its last snapshot.
        double Age = 0.0;
        // Its pose sampled at now - SampleDelay.
        glm::vec3 Position{0.0f};
        friend bool operator==(const Sighting&, const Sighting&) = default;
    };

    virtual ~VehicleProbeBody() = default;

    // The scene's actors of one kind, in the scene's enumeration order.
    virtual std::vector<Sighting> ActorsOfKind(std::uint8_t kind, double now) const = 0;
    // The drawn pose of a vehicle at a time; false when it has none.
    virtual bool TryGetVehiclePose(std::int64_t id, double time, glm::vec3& position, float& yaw) const = 0;
    // The tracked speed of a car (voxels per second).
    virtual float CarSpeed(std::int64_t id) const = 0;
    // The vehicle on whose roof the contact resolution predicts the player stands, 0 for none.
    virtual std::int64_t RoofRideVehicleId() const = 0;
    // The rider's position inside the ridden vehicle (voxels: x across, y up, z along).
    virtual glm::vec3 RiderLocal() const = 0;

    virtual bool Grounded() const = 0;
    virtual bool Flying() const = 0;
    // On: fly mode 1 (kept when already flying). Off: walking physics with noclip off.
    virtual void SetFlying(bool on) = 0;

    // A taxi hail with no destination of its own (the shell uses the waypoint, else the nearest
    // station).
    virtual void SendTaxiHail() = 0;

    // The first actor of the kind, in enumeration order, whose last snapshot is fresh.
    std::optional<Sighting> FirstFresh(std::uint8_t kind, double now) const;
    // Whether the scene still holds the actor with a fresh snapshot.
    bool IsFresh(std::int64_t id, std::uint8_t kind, double now) const;
    // The fresh taxi nearest to the feet (3-D) strictly closer than the radius; the first of
    // equals wins.
    std::optional<Sighting> NearestTaxiWithin(const glm::vec3& feet, float radius, double now) const;
};

} // namespace Kestrelmoor::Client::Probes
