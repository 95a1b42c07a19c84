#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/probes/ProbeVerdict.hpp"
#include "client/world/TransitPredictor.hpp"
#include "simulation/RailStation.hpp"
#include "simulation/TransitLine.hpp"
#include "simulation/VehicleProfile.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"

namespace Kestrelmoor::Client::Probes {

class ProbeHost;
class ProbeStatus;

// The auto-board probe (--auto-board [rail|metro|bus], online): finds the nearest rail station or
// loop-line stop, checks that its next arrival comes inside the time left, places the player at
// the boarding spot (sinking to an underground platform with noclip), waits for the vehicle, walks
// aboard through the nearest open door bay (or, with --board-at-end, presses the interact key at
// the end of a train car), strafes about inside, rides at least 200 voxels, walks out through the
// doors at the next stop and passes once off. One run gives one verdict. Ticked once per fixed
// step while the option is set, the run is online, a world is built and there is no start pose.
// Main thread.
class BoardProbe {
public:
    static constexpr const char* Tag = "autoboard";
    // Every search looks this far (voxels, Manhattan for the choice, the networks' own radius).
    static constexpr std::int64_t SearchRadius = 8192;
    // The arrival must come at least this long before the deadline.
    static constexpr double ArrivalMargin = 60.0;
    static constexpr double StreamWait = 150.0;
    static constexpr double DescentWait = 120.0;
    static constexpr double SettleWait = 30.0;
    // Placement verification: within this many voxels of the spot; above it by more than this is
    // an underground platform still to sink to.
    static constexpr float VerifyRadius = 4.0f;
    static constexpr float AbovePlatform = 3.0f;
    // Doors farther than this (voxels) are only watched.
    static constexpr float WalkOnReach = 64.0f;
    // The ride must carry the player this far (voxels, planar).
    static constexpr float RideGoal = 200.0f;
    // Rail stops are found on a route this close (voxels, Chebyshev).
    static constexpr std::int64_t StopReach = 192;
    static constexpr std::int64_t TicksPerSecond = 240;
    // A loop vehicle counts as standing at the stop with at least this much dwell left.
    static constexpr std::int64_t DwellLeftTicks = 480;
    // The fallback to the interact key once the arrival is this far past.
    static constexpr std::int64_t OverdueTicks = 6000;
    static constexpr std::int32_t MaxEndPresses = 3;
    // Vehicle kinds of the scene.
    static constexpr std::uint8_t TrainKind = 2;

    // What the probe reads of the world, the scene, the player and the shell, and does to them.
    class Body {
    public:
        virtual ~Body() = default;
        // The world parts (may be null each while the world is not built or has no such network).
        virtual const WorldGen::Seams::IRailNetwork* Rail() const = 0;
        virtual const WorldGen::Seams::ITransitNetwork* Bus() const = 0;
        virtual const WorldGen::Seams::ITransitNetwork* Metro() const = 0;
        virtual bool WorldReady() const = 0;
        virtual bool ClockSynced() const = 0;
        // The transit clock's ticks at an application time, and `GameApp.SimTicksNow`.
        virtual double TicksAt(double now) const = 0;
        virtual double SimTicksNow() const = 0;
        // The transit predictor's rail units (none without a predictor).
        virtual std::vector<World::TransitPredictor::RailUnit> RailUnits() const = 0;
        // The scene's world-clock time scale.
        virtual std::int64_t TimeScale() const = 0;
        // With --goto: the clock time of the shell's goto teleport, none until it was made.
        virtual std::optional<double> GotoAt() const = 0;
        virtual bool LoadingFreeze() const = 0;
        // KESTRELMOOR_AUTOBOARD_STATION as it is now.
        virtual std::optional<std::string> StationVariable() const = 0;
        // `GameApp.GroundYAt`.
        virtual float GroundYAt(float x, float z) const = 0;
        virtual void Toast(std::string_view text) = 0;

        virtual bool Flying() const = 0;
        // On: fly mode 1 (kept when already flying).
        virtual void SetFlying() = 0;
        virtual void SetNoClip(bool on) = 0;
        // The player's last physics move was stopped going down: the feet stand on something.
        virtual bool Grounded() const = 0;
        // Turns the orbit camera.
        virtual void Orbit(float yaw, float pitch) = 0;

        // The shell's searches (none when nothing qualifies) and the scene's kind of an actor (0
        // when absent).
        virtual std::optional<std::int64_t> NearestVehicle() const = 0;
        virtual std::optional<std::int64_t> NearestBoardableVehicle() const = 0;
        virtual std::uint8_t VehicleKind(std::int64_t id) const = 0;
        virtual bool TryGetVehiclePose(std::int64_t id, double time, glm::vec3& position, float& yaw) const = 0;
        // Open at least half way; `side` the platform's flank (0 when unknown).
        virtual bool VehicleDoorsOpen(std::int64_t id, double time, std::int32_t& side) const = 0;
        // The fixed step's boarding prompt: online, not riding, a boardable vehicle near.
        virtual bool BoardingPromptShown() const = 0;
        // `GameApp.SendInteract` with the Board verb, and `GameApp.SendContextInteract`.
        virtual void SendBoardVerb() = 0;
        virtual void SendContextInteract() = 0;
        // The rider's position inside the ridden vehicle (voxels: x across, y up, z along).
        virtual glm::vec3 RiderLocal() const = 0;
        virtual void SetRiderLocal(const glm::vec3& local) = 0;
    };

    // What the probe drives through the shell, written on every tick.
    struct Drive {
        std::array<float, 2> MoveInput{};
        bool DescendHeld = false;
        double CloseAt = std::numeric_limits<double>::max();
        bool ShotRequested = false;
        bool ApproachCaptureRequested = false;
    };

    // Which networks the mode searches.
    struct Networks {
        bool Rail = false;
        bool Bus = false;
        bool Metro = false;
    };
    static Networks NetworksFor(const std::optional<std::string>& mode);

    // The boarding point chosen: a rail station, or a stop of a bus or metro line.
    struct Candidate {
        std::optional<Simulation::RailStation> Station;
        WorldGen::Seams::TransitLinePtr Line;
        std::int32_t StopIndex = 0;
        bool OnBusLine = false;
        Core::Worlds::VoxelCoord Point;
        std::int64_t Distance = 0;
    };
    // The nearest candidate by Manhattan distance from (x, z): rail stations first (only the one
    // with the filter's id when a filter is given), then the stops of the bus, then the metro
    // lines, in list order; the first of equals wins.
    static std::optional<Candidate> FindCandidate(std::int64_t x, std::int64_t z, Networks networks,
                                                  std::optional<std::int32_t> stationFilter,
                                                  const WorldGen::Seams::IRailNetwork* rail,
                                                  const WorldGen::Seams::ITransitNetwork* bus,
                                                  const WorldGen::Seams::ITransitNetwork* metro);
    // KESTRELMOOR_AUTOBOARD_STATION as a filter: a decimal station id other than 0, else none.
    static std::optional<std::int32_t> StationFilter(const std::optional<std::string>& text);

    // The earliest train arrival at the station's platform: from the predictor's units, else
    // from the network's routes with their fleets spread over the cycle. False with the reason.
    static bool TryComputeNextArrival(const WorldGen::Seams::IRailNetwork& rail,
                                      std::span<const World::TransitPredictor::RailUnit> units,
                                      const Simulation::RailStation& station, std::int64_t nowTick,
                                      std::int64_t& arrival, std::string& reason);
    // The earliest arrival of a loop vehicle at a stop of the line (now for one standing there
    // with 2 s of dwell left); the largest value when the line runs no vehicles.
    static std::int64_t NextLineArrival(const Simulation::TransitLine& line, std::int32_t stopIndex, std::int64_t now,
                                        const Simulation::VehicleProfile& profile);
    // The world-clock minute of the day (0 ... 1439) at a tick, for a time scale.
    static std::int64_t MinuteOfDay(std::int64_t tick, std::int64_t timeScale);
    // Where to stand for a rail station: 20 voxels along the track from the platform edge of its
    // stop on the first serving route that stops there, else the platform point itself.
    static Core::Worlds::VoxelCoord RailBoardingSpot(const WorldGen::Seams::IRailNetwork& rail,
                                                     const Simulation::RailStation& station);
    // The point on the vehicle's centre line at the middle of the door bay nearest to the feet
    // along the vehicle; the vehicle's position when its kind has no bays.
    static glm::vec3 NearestBayTarget(std::uint8_t kind, const glm::vec3& vehicle, float yaw, const glm::vec3& feet);
    // One step of a rider walking out: along to the nearest bay's middle, then out by `flank`.
    static glm::vec3 WalkOutStep(std::uint8_t kind, const glm::vec3& local, float flank, float dt);

    BoardProbe(double deadline, bool boardAtEnd) : m_deadline(deadline), m_boardAtEnd(boardAtEnd) {}

    void Tick(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive);
    // The shell's ride-state handler: a boarding arrived while the probe runs (logged once).
    void ConfirmBoarded();
    // At window close: the result line; whether the probe passed.
    bool ReportAtClose(std::int32_t rideCaptures) const;

    // Moves the rider toward and out through the nearest door bay of the ridden vehicle.
    void SteerRiderOutThroughDoors(ProbeHost& host, Body& body, float dt) const;
    // -1 when the ridden vehicle's doors report a negative side now, else +1.
    static float WalkOutFlankSign(const Body& body, std::int64_t vehicleId, double time);

    bool Teleported() const { return m_teleported; }
    bool Boarded() const { return m_boarded; }
    bool Verified() const { return m_verified; }
    bool Done() const { return m_done; }
    const glm::vec3& Target() const { return m_target; }
    std::int64_t ArrivalTick() const { return m_arrivalTick; }
    std::int32_t EndPresses() const { return m_endPresses; }
    const ProbeVerdict& Verdict() const { return m_verdict; }

private:
    void Place(ProbeHost& host, ProbeStatus& status, Body& body, double now);
    void Verify(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now);
    void Ride(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now);
    void Approach(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, double now);
    void BoardAtCarriageEnd(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive, const glm::vec3& car,
                            float yaw, double now);
    void PreconditionFail(ProbeHost& host, const std::string& detail);
    void Fail(ProbeHost& host, const std::string& what);

    double m_deadline;
    bool m_boardAtEnd;
    bool m_teleported = false;
    bool m_boarded = false;
    bool m_verified = false;
    bool m_done = false;
    glm::vec3 m_target{0.0f};
    std::int64_t m_arrivalTick = 0;
    double m_placedAt = 0.0;
    double m_nextActionAt = 0.0;
    double m_rideStartedAt = 0.0;
    glm::vec2 m_boardPoint{0.0f};
    double m_liftEscapeAt = 0.0;
    double m_captureAt = 0.0;
    std::int32_t m_endPresses = 0;
    // The descend input and noclip the probe holds while sinking to an underground platform.
    bool m_descending = false;
    ProbeVerdict m_verdict;
};

} // namespace Kestrelmoor::Client::Probes
