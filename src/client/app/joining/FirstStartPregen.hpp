#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "client/app/joining/PregenScreen.hpp"
#include "client/boot/PregenRunner.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;
struct AppEnvironment;

// `GameApp.TryBeginPregen` and the shell's hold on the runner it starts: at load it decides
// whether the city around the spawn station is to be pregenerated for the start's seed, and
// starts the runner; each frame the shell polls it (the splash reads Runner()), Escape skips it,
// and closing cancels it. Main thread.
class FirstStartPregen {
public:
    static constexpr std::int32_t DefaultRadiusVoxels = 2000;
    // Seed and spawn column when no server is remembered.
    static constexpr std::uint64_t FallbackSeed = 1337;
    static constexpr std::int64_t SpawnColumnX = 8;
    static constexpr std::int64_t SpawnColumnZ = 8;
    static constexpr std::chrono::milliseconds ClosingJoin{3000};

    // The seed and spawn column a start pregenerates for.
    struct Plan {
        std::uint64_t Seed = 0;
        std::int64_t SpawnX = 0;
        std::int64_t SpawnZ = 0;

        bool operator==(const Plan&) const = default;
    };

    FirstStartPregen(const ClientOptions& options, const AppEnvironment& environment);
    ~FirstStartPregen();
    FirstStartPregen(const FirstStartPregen&) = delete;
    FirstStartPregen& operator=(const FirstStartPregen&) = delete;

    // Seam: the world the runner works on (tests run a small one).
    void UseTarget(PregenRunner::TargetFactory factory) { m_factory = std::move(factory); }

    // What this start would pregenerate for: none with --no-pregen and in a scripted run. Online,
    // and offline without a world seed (the title menu's backdrop), the seed and spawn are the
    // remembered server's (online the one connected to, else the one joined last, else seed 1337
    // at (8, 8)).
    std::optional<Plan> ResolvePlan() const;

    // Called at load: starts the runner unless nothing is to be pregenerated or the seed's marker
    // already covers the spawn; whether it started one.
    bool TryBeginPregen();
    // The last TryBeginPregen found the seed's marker covering the spawn (a warm start).
    bool WarmStart() const { return m_warm; }

    // A runner that has not finished yet (the splash is drawn from it), or null.
    const PregenRunner* Running() const;
    // Once per rendered frame: true exactly once, on the first frame after the runner finished;
    // the runner is dropped then and the shell goes on to the world.
    bool PollFinished();
    // The finished run's last progress, kept when PollFinished dropped it.
    const PregenScreen::Progress& LastProgress() const { return m_last; }
    // The key-down handler's first look: while a runner runs, Escape skips it and every key is
    // taken; otherwise nothing is taken.
    bool OnKeyDown(std::int32_t key);
    // Cancels a running pregeneration and waits for its thread for at most 3 seconds.
    void OnClosing();

private:
    const ClientOptions& m_options;
    PregenRunner::TargetFactory m_factory;
    std::unique_ptr<PregenRunner> m_runner;
    bool m_warm = false;
    PregenScreen::Progress m_last;
};

} // namespace Kestrelmoor::Client
