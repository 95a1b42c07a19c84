#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <glm/vec3.hpp>

#include "client/app/joining/JoinArrival.hpp"
#include "client/boot/JoinFlight.hpp"
#include "client/boot/ScreenFade.hpp"
#include "client/menu/MenuPhase.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "protocol/Messages/WelcomeMsg.hpp"

namespace Kestrelmoor::Client {

struct AppState;
struct AppEnvironment;
struct ClientOptions;
class AppClock;
class FrameCamera;
class ToastQueue;
class WorldConstruction;
class WorldView;

// How the player is brought in after the server's welcome: a near arrival gets a gentle camera
// flight that starts once the destination is built, a far one from the title menu fades through
// black while the world builds under the curtain, any other is placed directly. It holds the armed
// or running flight, its background corridor sampling, the destination prefetch, the screen fade
// with the welcome it holds, and the per-frame flight phases. Main thread, apart from the corridor
// task, which reads only what it was handed and the immutable structures stage it keeps alive.
class JoinFlightDriver {
public:
    static constexpr std::int32_t HeightSamples = 33;
    // The destination prefetch box: 9 x 3 x 9 chunks around the flight's end eye.
    static constexpr std::int32_t PrefetchAcross = 4;
    static constexpr std::int32_t PrefetchUpDown = 1;
    // The far spawn's fade: out, in, and the longest black hold (seconds).
    static constexpr float FadeOutSeconds = 0.5f;
    static constexpr float FadeInSeconds = 0.8f;
    static constexpr double FadeHoldSeconds = 25.0;
    // The return to the title menu's fade: out, in, and the longest black hold (seconds).
    static constexpr float ReturnFadeOutSeconds = 0.4f;
    static constexpr float ReturnFadeInSeconds = 0.7f;
    static constexpr double ReturnFadeHoldSeconds = 12.0;

    enum FadePurpose : std::int32_t { NoFade = 0, JoinFade = 1, ReturnToMenuFade = 2 };

    // The corridor task's body: combined heights for 33 points from `from` to `to` over the given
    // ground heights; may throw. Seam for tests; by default the structures stage of the world.
    using CorridorSampler =
        std::function<std::vector<float>(const glm::vec3& from, const glm::vec3& to, const std::vector<float>& ground)>;

    // What the flight hands the session over to: the menu phase now, the welcome chain's last
    // link for the welcome held under the fade, whether the client is joined, the step from the
    // connecting menu into the game, and a return to the title menu that waits for black and is
    // performed there. ConnectFlow implements it; tests script it. Until one is given the menu
    // phase is none and nothing is handed over.
    class Handover {
    public:
        virtual ~Handover() = default;
        virtual MenuPhase MenuPhaseNow() const = 0;
        virtual void CompleteWelcome(const Protocol::Messages::WelcomeMsg& welcome) = 0;
        virtual bool SessionJoined() = 0;
        virtual void EnterGame() = 0;
        virtual bool ReturnAwaitsBlack() const = 0;
        virtual void ReturnToMenuNow() = 0;
    };

    JoinFlightDriver(const ClientOptions& options, const AppClock& clock, const AppEnvironment& environment,
                     AppState& state, const WorldConstruction& construction, WorldView* view, ToastQueue& toasts);
    ~JoinFlightDriver();
    JoinFlightDriver(const JoinFlightDriver&) = delete;
    JoinFlightDriver& operator=(const JoinFlightDriver&) = delete;

    // Set once, after the connect flow is built.
    void UseHandover(Handover& handover) { m_handover = &handover; }
    // Seams: "now", the drawn counts (meshed chunks, visible vista tiles) and the corridor body.
    void UseNow(std::function<double()> now) { m_now = std::move(now); }
    void UsePresentableCounts(std::function<std::pair<std::int32_t, std::int32_t>()> counts)
    {
        m_counts = std::move(counts);
    }
    void UseCorridorSampler(CorridorSampler sampler) { m_sampler = std::move(sampler); }

    // The welcome chain: the class of the arrival (its poses are kept for the arming).
    JoinArrival::Kind ClassifyJoinArrival(const Protocol::Messages::WelcomeMsg& welcome);
    // `ContinueWelcome`'s decision: a far arrival holds the welcome under a fade to black (true);
    // any other is to be completed at once (false).
    bool HoldForFade(const Protocol::Messages::WelcomeMsg& welcome);
    // After a completed welcome: arms the flight when the arrival was a gentle one.
    void MaybeBeginJoinFlight(const Protocol::Messages::WelcomeMsg& welcome);

    void PrefetchFlightDestination(const glm::vec3& point);
    float FlightDestinationReadyFraction() const;
    bool WorldPresentable() const;
    void ApplyFlightCorridorHeights();
    void RebuildJoinFlightEndFromControlPose(float tanHalfHorizontalFov);

    // The frame's camera share while a flight exists (no --pose, not first person): waiting,
    // launching, flying or giving up. `tanHalfFov` is the current tangent of half the horizontal
    // field of view.
    void OnFrame(double now, float tanHalfFov, FrameCamera& camera);
    // One fixed step of the screen fade.
    void ScreenFadeFixedUpdate(double now);
    // Escape while a flight is armed or running drops it ("camera flight skipped"); true when it
    // took the key.
    bool OnKeyDown(std::int32_t key);

    bool FlightExists() const { return m_flight.has_value(); }
    bool Launched() const { return m_launched; }
    bool MidFlightReached() const { return m_midFlight; }
    const std::optional<JoinFlight>& Flight() const { return m_flight; }
    const std::array<float, HeightSamples>& FlightHeights() const { return m_heights; }
    const std::vector<Core::Worlds::ChunkCoord>& DestinationChunks() const { return m_destination; }
    const ScreenFade& Fade() const { return m_fade; }
    std::int32_t Purpose() const { return m_purpose; }
    bool HoldingWelcome() const { return m_heldWelcome.has_value(); }

    // The connect flow's share. The fade of a return to the title menu begins (its purpose set);
    // a screen already held black is left as it is, and true tells the caller to return at once.
    bool BeginReturnFade();
    // An abandoned join: the held welcome goes, and a join's fade is set back to idle.
    void DropHeldWelcome() { m_heldWelcome.reset(); }
    void CancelJoinFade();
    // Leaving the game drops the flight, armed or running.
    void DropJoinFlight() { DropFlight(); }
    // The fade's darkness now, 0 when idle.
    float FadeAlpha(double now) const { return m_fade.Active() ? m_fade.Alpha(now) : 0.0f; }

    // Waits until the current corridor task has ended, keeping its result for the launch (tests).
    void WaitForCorridor();
    // Waits for the corridor tasks still running (closing).
    void Dispose();

private:
    struct CorridorTask {
        std::thread Thread;
        // 0 running, 1 finished, 2 failed.
        std::atomic<std::int32_t> Status{0};
        std::vector<float> Heights;
        std::string Error;
    };

    double Now() const;
    void DropFlight();
    void StartCorridorTask(const glm::vec3& from, const glm::vec3& to);
    void ReapCorridorTasks(bool wait);
    std::pair<std::int32_t, std::int32_t> PresentableCounts() const;
    MenuPhase Phase() const;
    bool ReturnPending() const;

    const ClientOptions& m_options;
    const AppClock& m_clock;
    const AppEnvironment& m_environment;
    AppState& m_state;
    const WorldConstruction& m_construction;
    WorldView* m_view;
    ToastQueue& m_toasts;
    Handover* m_handover = nullptr;
    std::function<double()> m_now;
    std::function<std::pair<std::int32_t, std::int32_t>()> m_counts;
    CorridorSampler m_sampler;

    JoinArrival::Result m_arrival;
    glm::vec3 m_boom{0.0f};
    std::optional<JoinFlight> m_flight;
    std::array<float, HeightSamples> m_heights{};
    std::unique_ptr<CorridorTask> m_corridor;
    // Abandoned tasks, joined once they end (never waited for on the frame).
    std::vector<std::unique_ptr<CorridorTask>> m_abandoned;
    double m_armedAt = 0.0;
    bool m_launched = false;
    double m_launchedAt = 0.0;
    bool m_midFlight = false;
    std::vector<Core::Worlds::ChunkCoord> m_destination;

    ScreenFade m_fade;
    std::optional<Protocol::Messages::WelcomeMsg> m_heldWelcome;
    std::int32_t m_purpose = NoFade;
};

} // namespace Kestrelmoor::Client
