#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/app/PlayerVerbs.hpp"
#include "client/physics/VehicleHulls.hpp"
#include "protocol/Messages/InteractVerb.hpp"

namespace Kestrelmoor::Protocol {
class INetMessage;
}

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class InteractTargets;
class LiftCaller;
class PlaqueReader;
class ServerLink;
class ShellServices;
class VehiclePoses;

// How the local player meets the vehicles of the scene: the vehicle, taxi and boardable searches,
// the one interact action, taxi hails, and the contact rides the client predicts (standing on a
// roof or a cabin floor and being carried along) with their claims and releases to the server,
// which stays the authority (it answers with a ride state). Also the seated rider's step inside a
// server-confirmed ride. Main thread.
class VehicleInterplay final : public PlayerVerbs {
public:
    static constexpr double InterpolationDelay = 0.1;
    // Actors whose last snapshot is older than this are not searched; a contact ride ends after
    // twice as long.
    static constexpr double StaleSeconds = 2.0;
    static constexpr double ContactStaleSeconds = 4.0;
    // Squared reach of the searches (40 and 48 voxels) and of the hull gathering (96 voxels).
    static constexpr float VehicleReachSquared = 1600.0f;
    static constexpr float TaxiReachSquared = 2304.0f;
    static constexpr float HullReachSquared = 9216.0f;
    // Claims go out at most this often; a released vehicle is not claimed again this soon.
    static constexpr double ClaimInterval = 0.5;
    static constexpr double ReclaimBlockSeconds = 0.7;
    // On a roof the ride ends this far past the half width or half length.
    static constexpr float RoofEdgeSlack = 0.3f;

    // The interact action reaches, beside the vehicles and the people, a car to the lift door the
    // player stands at and the brass plaque near the feet.
    VehicleInterplay(const ClientOptions& options, AppState& state, const VehiclePoses& poses, ShellServices& shell,
                     ServerLink& link, InteractTargets& people, LiftCaller& lifts, PlaqueReader& plaques);

    // The searches; none when nothing qualifies. Ties go to the first actor of the scene.
    std::optional<std::int64_t> NearestVehicle() const;
    std::optional<std::int64_t> NearestTaxi() const;
    std::optional<std::int64_t> NearestBoardableVehicle() const;

    // `GameApp.SendInteract`: an interaction with the nearest person, or for Board the ridden or
    // nearest vehicle (else 0).
    void SendInteract(Protocol::Messages::InteractVerb verb) override;
    // `GameApp.SendTaxiHail`: to the destination, else the waypoint, else the nearest station.
    void SendTaxiHail(std::optional<double> destinationX = std::nullopt,
                      std::optional<double> destinationZ = std::nullopt);
    // A taxi to the map waypoint (else the nearest station).
    void HailTaxi() override { SendTaxiHail(); }
    // `GameApp.SendContextInteract`: the one interact action (E, the gamepad, the touch button).
    void SendContextInteract() override;

    // The fixed step's flags: boardable and taxi near (online, not riding).
    void UpdateNearbyFlags();
    bool BoardableNearby() const override { return m_boardableNearby; }
    bool TaxiNearby() const override { return m_taxiNearby; }

    // `GameApp.GatherNearbyHulls`: refills the hull list around the centre.
    void GatherNearbyHulls(const glm::vec3& center);
    const std::vector<Physics::HullPose>& Hulls() const { return m_hulls; }

    // `GameApp.ResolveVehicleContact`: after the walking update.
    void ResolveVehicleContact();
    void SendContactClaim(std::int64_t vehicleId, const glm::vec3& local, bool onRoof, const glm::vec3& world);
    void SendContactRelease(const glm::vec3& world, std::int64_t vehicleId);
    // `GameApp.PredictedRoofRideTick`: one step of a contact ride.
    void PredictedRoofRideTick(float dt, glm::vec2 move, bool sprint, bool jump);

    // The fixed step's rider of a server-confirmed ride: walks the seat offset inside the vehicle
    // (or on its roof) and attaches the player, or lets the player off at an open door. False when
    // the vehicle has no usable pose or interior (the rider is then held).
    bool MoveVehicleRider(glm::vec2 move, bool sprint, float dt);

    const glm::vec3& ContactOffset() const { return m_contactOffset; }
    bool ContactOnInteriorFloor() const { return m_contactInterior; }
    double NextClaimTime() const { return m_nextClaimTime; }
    double ReclaimBlockedUntil() const { return m_reclaimBlockedUntil; }
    std::int64_t LastReleasedVehicleId() const { return m_lastReleasedId; }
    // The step time and vehicle position of the last seated-ride update; none before the first.
    std::optional<double> LastRideUpdateTime() const { return m_lastRideTime; }
    const glm::vec3& LastRideVehiclePosition() const { return m_lastRidePosition; }

    // Whole voxels for the wire, toward zero, saturating (NaN as 0).
    static std::int64_t WholeVoxels(double voxels);

private:
    double Now() const;
    double StepTime() const;
    bool IsStale(double lastSnapshot, double at, double limit) const { return at - lastSnapshot > limit; }
    // The nearest actor of the kinds (2..8 bits) within the squared bound, fresh only.
    std::optional<std::int64_t> Nearest(std::uint8_t kindLow, std::uint8_t kindHigh, float boundSquared) const;
    void Toast(std::string_view text) const;

    const ClientOptions& m_options;
    AppState& m_state;
    const VehiclePoses& m_poses;
    ShellServices& m_shell;
    ServerLink& m_link;
    InteractTargets& m_people;
    LiftCaller& m_lifts;
    PlaqueReader& m_plaques;
    glm::vec3 m_contactOffset{0.0f};
    bool m_contactInterior = false;
    double m_nextClaimTime = 0.0;
    std::int64_t m_lastReleasedId = 0;
    double m_reclaimBlockedUntil = 0.0;
    std::vector<Physics::HullPose> m_hulls;
    bool m_boardableNearby = false;
    bool m_taxiNearby = false;
    std::optional<double> m_lastRideTime;
    glm::vec3 m_lastRidePosition{0.0f};
};

} // namespace Kestrelmoor::Client
