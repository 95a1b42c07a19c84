#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>

#include "client/probes/ProbeVerdict.hpp"
#include "simulation/LiftKinematics.hpp"
#include "worldgen/structures/LiftLayout.hpp"

namespace Kestrelmoor::Client::Probes {

class ProbeHost;
class ProbeStatus;

// The lift probe (--auto-lift, online): takes the lift with the most floors (five or more) within
// 768 voxels, places the player in front of its ground-floor door, walks into the car, selects
// the top floor on the lift panel, waits for the car to stand there with its doors open and walks
// the rider out through the door gap; it passes when the server releases the player at the top
// landing's height. Ticked once per fixed step while the option is set, the run is online, a world
// is built and there is no start pose. Main thread.
class LiftProbe {
public:
    using Lift = WorldGen::Structures::LiftLayout;

    static constexpr const char* Tag = "autolift";
    static constexpr double Budget = 300.0;
    static constexpr std::int64_t SearchRadius = 768;
    static constexpr std::int32_t MinFloors = 5;
    static constexpr double StreamWait = 150.0;
    static constexpr double SettleWait = 45.0;
    // The placement's reach from the aperture front (the larger planar offset, voxels).
    static constexpr float PlacementReach = 6.0f;
    // The rider walks out at 16 voxels a second, one step per fixed step.
    static constexpr float WalkOutStep = 0.26666668f;
    // Close enough to the gap's middle to turn out through it.
    static constexpr float GapAlignment = 0.4f;
    // A release this close to the top landing's height passes.
    static constexpr float ReleaseTolerance = 3.0f;

    // What the probe reads of the player, the lifts and the shell, and does to them.
    class Body {
    public:
        virtual ~Body() = default;
        // The world parts and the shell's lift world exist.
        virtual bool LiftsReady() const = 0;
        // `LiftRegistry::LiftsNear` of the world's structures stage.
        virtual std::vector<Lift> LiftsNear(std::int64_t x, std::int64_t z, std::int64_t radius) const = 0;
        // The car at `SimTicksNow`.
        virtual Simulation::LiftSample SampleOf(const Lift& lift) const = 0;
        virtual bool Flying() const = 0;
        // On: fly mode 1 (kept when already flying). Off: walking physics with noclip off.
        virtual void SetFlying(bool on) = 0;
        virtual bool ClockSynced() const = 0;
        virtual bool LoadingFreeze() const = 0;
        // With --goto: the clock time of the shell's goto teleport, none until it was made.
        virtual std::optional<double> GotoAt() const = 0;
        // The lift panel's selected floor, and the shell's commit of it to the server.
        virtual void SetPanelFloor(std::int32_t floor) = 0;
        virtual void CommitLiftFloor() = 0;
        // The rider's x and z inside the car, from the car box's minimum corner.
        virtual glm::vec2 RiderLocal() const = 0;
        virtual void SetRiderLocal(glm::vec2 local) = 0;
    };

    // What the probe drives through the shell, written on every tick.
    struct Drive {
        std::array<float, 2> MoveInput{};
        double CloseAt = std::numeric_limits<double>::max();
        bool ShotRequested = false;
    };

    // The lift with the most floors, the first in list order among equals; none for an empty list.
    static std::optional<Lift> ChooseLift(const std::vector<Lift>& lifts);
    // One fixed step of a rider walking out of a car standing open: first across to the door gap's
    // middle, then straight out through it.
    static glm::vec2 WalkOutStepFrom(const Lift& lift, glm::vec2 local);

    void Tick(ProbeHost& host, ProbeStatus& status, Body& body, Drive& drive);
    // At window close: the result line; whether the ride passed.
    bool ReportAtClose(std::int32_t captures) const;

    bool Placed() const { return m_placed; }
    bool Verified() const { return m_verified; }
    bool FloorSent() const { return m_floorSent; }
    bool Done() const { return m_done; }
    const std::optional<Lift>& Target() const { return m_target; }
    const ProbeVerdict& Verdict() const { return m_verdict; }

private:
    void Search(ProbeHost& host, ProbeStatus& status, Body& body, double now);
    void Verify(ProbeHost& host, ProbeStatus& status, Body& body, double now);
    void Ride(ProbeStatus& status, Body& body);
    void Released(ProbeHost& host, ProbeStatus& status, Drive& drive, double now);
    void Stop(ProbeHost& host, ProbeVerdict::Kind kind, const std::string& what, int exitCode);

    bool m_placed = false;
    bool m_verified = false;
    bool m_floorSent = false;
    bool m_done = false;
    std::optional<Lift> m_target;
    double m_placedAt = 0.0;
    ProbeVerdict m_verdict;
};

} // namespace Kestrelmoor::Client::Probes
