#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "protocol/Messages/ActorState.hpp"
#include "protocol/Messages/TransitScheduleEntry.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"
#include "simulation/ChordPose.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/RailRoute.hpp"
#include "simulation/TrainKinematics.hpp"
#include "simulation/TransitLine.hpp"
#include "worldgen/seams/IRailNetwork.hpp"
#include "worldgen/seams/ITransitNetwork.hpp"

namespace Kestrelmoor::Client::World {

// Draws every train, metro train, bus, truck and freight train without per-frame updates from the
// server: each schedule entry becomes the shared kinematics of its route or line, sampled at any
// tick of the transit clock for the pose of each car, its doors, the motion of a ridden train and
// the corridor to its next stop. It also compares its predictions with the positions the server's
// snapshots report, counts and logs the divergences, and marks a vehicle stale while prediction
// and server disagree, so that the display blends to snapshot interpolation and back.
//
// Each car of a train is an actor of its own in the server's snapshots (ids derived from the
// vehicle id); a loop vehicle is one actor with the vehicle's id. Vehicles keep the order in which
// they were first registered. Main thread only.
class TransitPredictor {
public:
    using RailNetworkPtr = std::shared_ptr<const WorldGen::Seams::IRailNetwork>;
    using LoopNetworkPtr = std::shared_ptr<const WorldGen::Seams::ITransitNetwork>;
    using ScheduleEntry = Protocol::Messages::TransitScheduleEntry;

    // A vehicle is shown stale above this error (voxels) and returns below the second.
    static constexpr double StaleAboveVoxels = 8.0;
    static constexpr double FreshBelowVoxels = 2.0;
    // Errors below this are not written to the divergence file.
    static constexpr double DivergenceRowVoxels = 0.004;
    // The divergence log line is written at most this often (seconds).
    static constexpr double DivergenceLogSeconds = 5.0;
    static constexpr double StatsWindowSeconds = 10.0;

    // One scheduled vehicle.
    struct Predicted {
        // Kinds 2 and 6: the kinematics and the route they were built from.
        std::shared_ptr<const Simulation::TrainKinematics> Train;
        std::optional<Simulation::RailRoute> Route;
        // Kinds 3, 4 and 5.
        std::shared_ptr<const Simulation::LoopKinematics> Loop;
        WorldGen::Seams::TransitLinePtr Line;
        std::int64_t HalfWheelbaseUnits = 0;
        // When the display last switched between prediction and snapshots (seconds).
        double BlendStart = -std::numeric_limits<double>::infinity();
        // A kind-2 train on a cross-country route (four cars).
        bool CrossCountry = false;
        // Prediction and server disagree: show snapshot interpolation.
        bool Stale = false;
        ScheduleEntry Entry;
    };

    struct RailUnit {
        std::int64_t VehicleId = 0;
        Simulation::RailRoute Route;
        std::shared_ptr<const Simulation::TrainKinematics> Train;
        Protocol::Messages::TransitScheduleEntry Anchor;

        std::string ToString() const;
        friend bool operator==(const RailUnit&, const RailUnit&) = default;
    };
    struct LoopUnit {
        std::int64_t VehicleId = 0;
        Simulation::TransitLine Line;
        std::shared_ptr<const Simulation::LoopKinematics> Loop;
        Protocol::Messages::TransitScheduleEntry Anchor;

        std::string ToString() const;
        friend bool operator==(const LoopUnit&, const LoopUnit&) = default;
    };

    // Any network may be absent: its vehicles then register nothing.
    TransitPredictor(RailNetworkPtr rail, LoopNetworkPtr bus, LoopNetworkPtr metro);

    // Registers the message's entries; a message with Reset first forgets every vehicle.
    void Apply(const Protocol::Messages::TransitScheduleMsg& message, double now);

    // The car's pose interpolated at a fractional tick: position in voxels, world yaw and pitch in
    // radians. The stale flag is not consulted.
    bool TryGetPose(std::int64_t actorId, double tick, std::array<float, 3>& position, float& yaw, float& pitch) const;
    // The car's doors: opening 0..1000, docked, the platform's side (-1, 0, +1). Freight trains
    // and trucks have none; a stale car answers only when stale cars are included.
    bool TryGetDoorState(std::int64_t actorId, double tick, bool includeStale, std::int32_t& openPermille, bool& docked,
                         std::int32_t& side) const;
    // A kind-2 train's speed (voxels per second), whether it speeds up, the ticks until it next
    // docks (-1 when the actor is no predicted train) and its cross-country flag.
    bool TryGetRiddenTrainMotion(std::int64_t actorId, double tick, float& speed, bool& accelerating,
                                 std::int64_t& ticksUntilDock, bool& crossCountry) const;
    // Centre-line points (voxels) from a kind-2 train's next stop back along its route, every
    // `step` voxels up to `length`; false when none was added.
    bool TryGetApproachCorridor(std::int64_t actorId, double tick, std::int32_t length, std::int32_t step,
                                std::vector<std::array<float, 3>>& points) const;

    // The vehicles to draw, in the order of the vehicles.
    void CollectRailUnits(std::vector<RailUnit>& units) const;
    void CollectLoopUnits(std::uint8_t kind, std::vector<LoopUnit>& units) const;

    // Compares a vehicle actor of a snapshot with the prediction at the snapshot's tick: the
    // error in voxels (Chebyshev), or -1 for an actor that is not predicted.
    double CheckSnapshot(const Protocol::Messages::ActorState& snapshot, std::int64_t tick, double now);
    // How much of the server's snapshot to show: 0..1; 1 for an actor that is not predicted.
    double SnapshotWeight(std::int64_t actorId, double now) const;

    std::int32_t StaleCount() const;
    std::int32_t VehicleCount() const { return static_cast<std::int32_t>(m_order.size()); }
    std::string StatsLine() const;

    // The vehicle registered under an id, and the vehicle and car index of an actor (tests, tools).
    const Predicted* FindVehicle(std::int64_t vehicleId) const;
    const Predicted* FindCar(std::int64_t actorId, std::int32_t& car) const;

    // The steps below, open for the boards, tests and benchmarks.
    std::int64_t EffectiveTick(const Predicted& vehicle, std::int64_t tick) const;
    Simulation::ChordPose PoseAt(const Predicted& vehicle, std::int32_t car, std::int64_t tick) const;
    // The first route from the station with the line's id.
    std::optional<Simulation::RailRoute> FindRoute(std::int32_t stationA, std::int64_t lineId) const;
    static bool NextStale(bool stale, double errorVoxels);
    static double BlendWeight(bool stale, double blendStart, double now);
    static std::array<float, 3> ToVoxels(const Simulation::FixedPos& p);
    static float LerpAngle(float a, float b, float f);
    // The actor id of a train's car.
    static std::int64_t CarActorId(std::int64_t vehicleId, std::int32_t car);

    // Set by the shell: the world border (voxels; radius 0 = none), the number of freight windows
    // (the world's time scale) and the sink of the divergence rows (none by default).
    std::int64_t BorderCentreX = 0;
    std::int64_t BorderCentreZ = 0;
    std::int64_t BorderRadius = 0;
    std::int32_t FreightWindows = 24;
    std::ostream* DivergenceWriter = nullptr;

private:
    using VehiclePtr = std::shared_ptr<Predicted>;
    struct CarRef {
        VehiclePtr Vehicle;
        std::int32_t Car = 0;
    };

    void Register(const ScheduleEntry& entry, double now);
    bool BuildTrain(Predicted& vehicle) const;
    bool BuildLoop(Predicted& vehicle) const;
    void Store(const VehiclePtr& vehicle);
    const CarRef* Find(std::int64_t actorId) const;

    RailNetworkPtr m_rail;
    LoopNetworkPtr m_bus;
    LoopNetworkPtr m_metro;
    // The vehicles in the order they were first registered, and where each id stands.
    std::vector<VehiclePtr> m_order;
    std::unordered_map<std::int64_t, std::size_t> m_index;
    std::unordered_map<std::int64_t, CarRef> m_cars;
    // The vehicles a replacing schedule is taking the place of, while it is applied.
    std::unordered_map<std::int64_t, VehiclePtr> m_previous;

    std::int64_t m_comparisons = 0;
    std::int64_t m_largeErrors = 0;
    double m_maxError = 0.0;
    double m_sumError = 0.0;
    double m_lastDivergenceLog = std::numeric_limits<double>::lowest();
    double m_windowStart = std::numeric_limits<double>::lowest();
    std::int64_t m_windowCount = 0;
    double m_windowSum = 0.0;
    double m_windowMax = 0.0;
    double m_lastWindowAverage = 0.0;
    double m_lastWindowMax = 0.0;
};

} // namespace Kestrelmoor::Client::World
