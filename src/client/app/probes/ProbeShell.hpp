#pragma once

#include <array>
#include <filesystem>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "client/app/FixedStep.hpp"
#include "client/probes/BoardProbe.hpp"
#include "client/probes/CameraStatistics.hpp"
#include "client/probes/HopProbe.hpp"
#include "client/probes/LiftProbe.hpp"
#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeStopFlow.hpp"
#include "client/probes/RoofProbe.hpp"
#include "client/probes/SpinProbe.hpp"
#include "client/probes/StairsProbe.hpp"
#include "client/probes/StreamingView.hpp"
#include "client/probes/SwimProbe.hpp"
#include "client/probes/TaxiProbe.hpp"
#include "client/probes/VehicleProbeBody.hpp"
#include "platform/TouchPointers.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}
namespace Kestrelmoor::WorldGen::Structures {
class StructurePopulator;
}

namespace Kestrelmoor::Client {

namespace Physics {
class PlayerController;
}
namespace Rendering {
class ChunkRenderManager;
}
namespace Scene {
class LiftWorld;
}
namespace World {
class IChunkSource;
}

struct AppEnvironment;
struct AppState;
struct ClientOptions;
class AppClock;
class FixedStep;
class FrameCaptures;
class InputWiring;
class LiftsAndDoors;
class ScenePasses;
class ServerLink;
class ShellServices;
class VehicleInterplay;
class VehiclePoses;
class WorldAccess;
class HudBatch;

// The shell's side of the probe runs, owned by GameApp: the one status panel and its stop flow,
// the run begun at load (the first matching probe option of the table below), the panel's meter,
// the members through which probes drive the player and ask for screenshots, the slots of the
// fixed step and the frame in which probes tick, the HUD drawing of both panels, the UI-free stop
// screenshot, and the result rule at window close. It is the ProbeHost that probes see. Main
// thread.
class ProbeShell final : public Probes::ProbeHost {
public:
    // The parts the probes drive the player by, each absent where a run has none (tests): the
    // vehicle searches and verbs, the drawn vehicle poses, the lifts, the touch input, the fixed
    // step (its loading gate), the scene passes (the drawn vehicles' speeds) and the frame's
    // captures (the shots the probes ask for).
    struct Drive {
        VehicleInterplay* Vehicles = nullptr;
        const VehiclePoses* Poses = nullptr;
        LiftsAndDoors* Lifts = nullptr;
        InputWiring* Input = nullptr;
        const FixedStep* Step = nullptr;
        const ScenePasses* Scene = nullptr;
        FrameCaptures* Captures = nullptr;
    };

    // The arguments of the run begun at load.
    struct BeginArgs {
        std::string Title;
        std::string PassWhen;
        std::int32_t Steps = 0;
        double Budget = 0.0;
        std::string FirstStep;
        friend bool operator==(const BeginArgs&, const BeginArgs&) = default;
    };

    // The probe run the options ask for (first match wins), none for a run without the panel.
    static std::optional<BeginArgs> BeginFor(const ClientOptions& options, double autoBoardDeadline);

    // A probe's line at window close: writes it and says whether the probe passed.
    using ClosingResult = std::function<bool()>;

    ProbeShell(const ClientOptions& options, const AppClock& clock, const AppEnvironment& environment, AppState& state,
               int& exitCode, ShellServices& shell, ServerLink& link, WorldAccess& world, Drive drive);

    // At the window's load: begins the run of the table and, with --open-probe-panel, presses the
    // abort button once.
    void OnLoad();

    // The fixed step's slot after the network poll: the panel's time, then with a world the
    // scripted stop, the touch points the panel takes, the --goto teleport, the probes in their
    // order and the close time.
    void FixedStepBegin(double stepTime, bool worldBuilt);
    // The step's movement input with the probes' share: a non-zero ProbeMoveInput replaces the
    // movement, the held descend and jump add theirs.
    FixedStep::MoveInput Steer(FixedStep::MoveInput held) const;

    // The frame's slot after chunk streaming: the spin and hop probes, with the keys enqueued
    // during the last whole second. A hop capture asked for is served after the frame.
    void AfterStreaming(const glm::dvec3& eye, std::int32_t frameCounter, const Rendering::ChunkRenderManager& chunks,
                        double enqueuedPerSecond);
    // The frame's slot right after the camera's smoothed follow target is set: the camera
    // statistics, when switched on.
    void AfterCameraTarget(double now);
    // The meter, set on every rendered frame while the panel is active.
    void UpdateMeter(std::int32_t framesRendered);
    // The frame that takes the stop screenshot draws no 2-D overlay at all.
    bool HudSuppressed() const { return m_stop.StopShotPending(); }
    // The status panel and, while it is open, the feedback panel over it (last in the HUD pass).
    void DrawHud(HudBatch& hud, int width, int height, double now);
    // The stop screenshot's path when this frame must take it (then the window closes).
    std::optional<std::filesystem::path> TakeStopShot() { return m_stop.TakeStopShot(); }
    // After the frame is composed and its captures are taken: the stop screenshot, which closes the
    // window once saved.
    void ServeCaptures(FrameCaptures& captures, std::pair<int, int> framebufferSize);

    // Input, after the game's dialogs have declined it. Each returns whether the panel took it.
    bool OnKeyDown(int key);
    bool OnMouseDown(int button);
    bool OnCharacter(std::uint32_t character);

    // At window close: the result lines of the probes that report there (with the counts of the
    // lift and stairs captures taken), and exit code 3 for an auto-board, auto-lift or auto-stairs
    // run that did not finish while the code is still 0.
    void OnClosing(const FrameCaptures& captures);
    // A probe's result at close, written before the lift and stairs results (the application
    // registers the auto-board probe's, with the ride captures taken).
    void AddClosingResult(ClosingResult result) { m_closingResults.push_back(std::move(result)); }
    // The auto-board probe's result at close, with the ride captures taken (a run without the
    // probe registers nothing).
    void AddBoardResult(const FrameCaptures& captures);

    const Probes::SwimProbe& Swim() const { return m_swim; }
    const Probes::StairsProbe& Stairs() const { return m_stairs; }
    const Probes::LiftProbe& LiftRide() const { return m_lift; }
    // The stairs probe is walking: its captures run.
    bool StairWalkRunning() const;
    const Probes::SpinProbe& Spin() const { return m_spin; }
    const Probes::HopProbe& Hop() const { return m_hop; }
    const Probes::RoofProbe& Roof() const { return m_roof; }
    const Probes::TaxiProbe& Taxi() const { return m_taxi; }
    const Probes::BoardProbe& Board() const { return m_board; }
    // The ride-state handler's boarding: the auto-board probe, while it runs, takes it as the
    // server's confirmation of the walk-on.
    void OnRideBoarded();

    Probes::ProbeStatus& Status() { return m_status; }
    const Probes::ProbeStatus& Status() const { return m_status; }
    Probes::ProbeStopFlow& Stop() { return m_stop; }
    const Probes::ProbeStopFlow& Stop() const { return m_stop; }

    // The members probes drive the player by (read by the fixed step after the probes ticked).
    std::array<float, 2> ProbeMoveInput{};
    bool ProbeDescendHeld = false;
    bool ProbeJumpHeld = false;
    // The clock time after which the window closes.
    double ProbeCloseAt = std::numeric_limits<double>::max();
    // One screenshot on the next frame (the screenshot key's request).
    void RequestProbeShot();
    bool ProbeShotRequested() const;
    // The player is held because its surroundings are not resident (the loading gate's verdict).
    bool LoadingFreeze() const;
    // With --goto: the clock time of the one teleport there (made once joined), none before it.
    std::optional<double> GotoAt() const { return m_gotoAt; }

    // ProbeHost.
    double Now() const override;
    const ClientOptions& Options() const override { return m_options; }
    glm::vec3 PlayerFeet() const override;
    float CameraYaw() const override;
    void TeleportPlayer(const glm::vec3& feet) override;
    std::int64_t WorldClockTicks() const override;
    std::int64_t SimTimeTicks() const override;
    std::uint64_t RidingVehicleId() const override;
    std::uint64_t RidingLiftId() const override;
    std::string FastTravelPhase() const override;
    bool Send(const Protocol::INetMessage& message) override;
    bool Joined() const override;
    bool HasKeyboard() const override { return true; }
    void CloseWindow() override;
    int ExitCode() const override { return m_exitCode; }
    void SetExitCode(int code) override { m_exitCode = code; }

private:
    // The swim probe's view of the player, the world and the clock.
    class SwimBody final : public Probes::SwimProbe::Body {
    public:
        explicit SwimBody(ProbeShell& shell) : m_shell(shell) {}
        Reading Read() const override;
        void SetFlying(bool on) override;
        Probes::SwimProbe::ColumnSampler Columns() const override;
        bool ClockSynced() const override;
        bool LoadingFreeze() const override { return m_shell.LoadingFreeze(); }

    private:
        ProbeShell& m_shell;
    };

    // The scene's vehicles and the player as the vehicle probes see them.
    class VehicleBody final : public Probes::VehicleProbeBody {
    public:
        explicit VehicleBody(ProbeShell& shell) : m_shell(shell) {}
        std::vector<Sighting> ActorsOfKind(std::uint8_t kind, double now) const override;
        bool TryGetVehiclePose(std::int64_t id, double time, glm::vec3& position, float& yaw) const override;
        float CarSpeed(std::int64_t id) const override;
        std::int64_t RoofRideVehicleId() const override;
        glm::vec3 RiderLocal() const override;
        bool Grounded() const override;
        bool Flying() const override;
        void SetFlying(bool on) override;
        void SendTaxiHail() override;

    private:
        ProbeShell& m_shell;
    };

    // The world, the scene's vehicles, the player and the shell as the auto-board probe sees them.
    class BoardBody final : public Probes::BoardProbe::Body {
    public:
        explicit BoardBody(ProbeShell& shell) : m_shell(shell) {}
        const WorldGen::Seams::IRailNetwork* Rail() const override;
        const WorldGen::Seams::ITransitNetwork* Bus() const override;
        const WorldGen::Seams::ITransitNetwork* Metro() const override;
        bool WorldReady() const override;
        bool ClockSynced() const override;
        double TicksAt(double now) const override;
        double SimTicksNow() const override;
        std::vector<World::TransitPredictor::RailUnit> RailUnits() const override;
        std::int64_t TimeScale() const override;
        std::optional<double> GotoAt() const override { return m_shell.m_gotoAt; }
        bool LoadingFreeze() const override { return m_shell.LoadingFreeze(); }
        std::optional<std::string> StationVariable() const override;
        float GroundYAt(float x, float z) const override;
        void Toast(std::string_view text) override;
        bool Flying() const override;
        void SetFlying() override;
        void SetNoClip(bool on) override;
        bool Grounded() const override;
        void Orbit(float yaw, float pitch) override;
        std::optional<std::int64_t> NearestVehicle() const override;
        std::optional<std::int64_t> NearestBoardableVehicle() const override;
        std::uint8_t VehicleKind(std::int64_t id) const override;
        bool TryGetVehiclePose(std::int64_t id, double time, glm::vec3& position, float& yaw) const override;
        bool VehicleDoorsOpen(std::int64_t id, double time, std::int32_t& side) const override;
        bool BoardingPromptShown() const override;
        void SendBoardVerb() override;
        void SendContextInteract() override;
        glm::vec3 RiderLocal() const override;
        void SetRiderLocal(const glm::vec3& local) override;

    private:
        ProbeShell& m_shell;
        // Held while the probe searches, so the networks outlive the search.
        mutable std::shared_ptr<const WorldGen::Seams::IRailNetwork> m_rail;
        mutable std::shared_ptr<const WorldGen::Seams::ITransitNetwork> m_bus;
        mutable std::shared_ptr<const WorldGen::Seams::ITransitNetwork> m_metro;
    };

    // The chunk renderer's counters and table as the streaming probes read them.
    class ChunkStreaming final : public Probes::StreamingView {
    public:
        explicit ChunkStreaming(const Rendering::ChunkRenderManager& chunks) : m_chunks(chunks) {}
        std::int32_t Pending() const override;
        std::int32_t Staged() const override;
        std::int64_t IntegrationDropped() const override;
        std::int32_t Visible() const override;
        std::int32_t QueueDepth() const override;
        std::int64_t Flushed() const override;
        bool IsProcessed(const Core::Worlds::ChunkCoord& coord) const override;

    private:
        const Rendering::ChunkRenderManager& m_chunks;
    };

    // The stairs probe's view of the player and the world.
    class StairsBody final : public Probes::StairsProbe::Body {
    public:
        explicit StairsBody(ProbeShell& shell) : m_shell(shell) {}
        Probes::StairsProbe::RouteFinder Routes() const override;
        Probes::StairsProbe::SolidQuery World() const override;
        bool Flying() const override;
        void SetFlying(bool on) override;
        bool SidewaysBlocked() const override;
        bool ClockSynced() const override;
        bool LoadingFreeze() const override { return m_shell.LoadingFreeze(); }
        std::optional<double> GotoAt() const override { return m_shell.m_gotoAt; }

    private:
        ProbeShell& m_shell;
    };

    // The lift probe's view of the player, the lifts and the lift panel.
    class LiftBody final : public Probes::LiftProbe::Body {
    public:
        explicit LiftBody(ProbeShell& shell) : m_shell(shell) {}
        bool LiftsReady() const override;
        std::vector<Probes::LiftProbe::Lift> LiftsNear(std::int64_t x, std::int64_t z,
                                                       std::int64_t radius) const override;
        Simulation::LiftSample SampleOf(const Probes::LiftProbe::Lift& lift) const override;
        bool Flying() const override;
        void SetFlying(bool on) override;
        bool ClockSynced() const override;
        bool LoadingFreeze() const override { return m_shell.LoadingFreeze(); }
        std::optional<double> GotoAt() const override { return m_shell.m_gotoAt; }
        void SetPanelFloor(std::int32_t floor) override;
        void CommitLiftFloor() override;
        glm::vec2 RiderLocal() const override;
        void SetRiderLocal(glm::vec2 local) override;

    private:
        ProbeShell& m_shell;
    };

    // Once joined with --goto: the teleport there (fly mode on), by request and locally.
    void GotoOnce(double stepTime);
    // One tick of the lift or stairs probe through the shell's drive members.
    void AutoLiftTick();
    void AutoStairsTick();
    // Probes' fly switch: on keeps a fly mode already set, off walks again with noclip off.
    static void SwitchFlying(Physics::PlayerController& player, bool on);
    // One tick of the swim probe through the shell's drive members.
    void TickSwimProbe();
    // One tick of the auto-board probe through the shell's drive members.
    void AutoBoardTick();
    // The auto-board probe runs: its option, online, no start pose.
    bool BoardProbeRuns() const;
    // One tick of a vehicle probe through the shell's drive members.
    template <class Probe>
    void TickVehicleProbe(Probe& probe);

    const ClientOptions& m_options;
    const AppClock& m_clock;
    AppState& m_state;
    int& m_exitCode;
    ShellServices& m_shell;
    ServerLink& m_link;
    WorldAccess& m_world;
    Drive m_drive;
    Probes::ProbeStatus m_status;
    Probes::ProbeStopFlow m_stop;
    std::vector<ClosingResult> m_closingResults;
    // Touch ids the panel has looked at (each new contact once).
    std::set<std::int32_t> m_seenTouches;
    std::optional<double> m_gotoAt;
    double m_autoBoardDeadline;
    Probes::SwimProbe m_swim;
    SwimBody m_swimBody{*this};
    Probes::StairsProbe m_stairs;
    StairsBody m_stairsBody{*this};
    Probes::LiftProbe m_lift;
    LiftBody m_liftBody{*this};
    Probes::SpinProbe m_spin;
    Probes::HopProbe m_hop;
    Probes::TaxiProbe m_taxi;
    Probes::RoofProbe m_roof;
    VehicleBody m_vehicleBody{*this};
    Probes::BoardProbe m_board;
    BoardBody m_boardBody{*this};
    // The camera statistics, only with KESTRELMOOR_CAMPROBE=1.
    std::optional<Probes::CameraStatistics> m_cameraStatistics;
};

} // namespace Kestrelmoor::Client
