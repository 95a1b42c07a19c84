// The title menu's share of each frame and each fixed step over the backdrop: the drifting camera,
// one poll of the view gate planned for a chunk radius of 30 (a look-up per gate chunk), and the
// menu's fixed step with its held-key polling and the watch of a connection; and, once per
// backdrop, the background plan of seed 1337's invented transit.
// Goal: the per-frame and per-step menu work within 0.1 ms.
#include <benchmark/benchmark.h>

#include <unordered_set>
#include <vector>

#include "client/app/AppAudio.hpp"
#include "client/app/AppClock.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/app/AppState.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/app/joining/ConnectFlow.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/menu/MenuInput.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/app/menu/MenuBackdropShell.hpp"
#include "client/app/joining/WorldBoot.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/frame/AppRenderers.hpp"
#include "client/menu/MenuBackdrop.hpp"
#include "client/menu/MenuVantage.hpp"
#include "client/menu/MenuViewGate.hpp"
#include "client/input/KeyBindings.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "fixtures/IdleMenuHost.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "net/GameClient.hpp"
#include "worldgen/generation/StandardWorld.hpp"

using namespace Kestrelmoor::Client;

namespace {

const glm::vec3 BenchAnchor(128.0f, 29.0f, -1742.0f);

void BM_MenuCameraPose(benchmark::State& state)
{
    const glm::vec3 vantage = BenchAnchor + glm::vec3(0, 92, 185);
    float t = 0.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(MenuVantage::CameraPose(BenchAnchor, vantage, t));
        t += 1.0f / 60.0f;
    }
}
BENCHMARK(BM_MenuCameraPose);

// A renderer that has meshed half of everything.
class BenchGateRenderer final : public IMenuGateRenderer {
public:
    std::int32_t HorizontalRadius() const override { return 30; }
    std::int32_t UpLimit() const override { return 8; }
    std::int32_t DownLimit() const override { return 8; }
    bool IsMeshed(const Coord& c) const override { return m_meshed.contains(c) || ((c.X + c.Z) & 1) == 0; }
    BiasFn Bias() const override { return {}; }
    void SetBias(BiasFn) override {}

private:
    std::unordered_set<Coord> m_meshed;
};

void BM_MenuGatePollRadius30(benchmark::State& state)
{
    BenchGateRenderer renderer;
    MenuViewGate gate;
    MenuViewGate::Poll poll;
    poll.Vantage = BenchAnchor + glm::vec3(0, 92, 185);
    poll.LookTarget = BenchAnchor + glm::vec3(0, 24, 0);
    poll.Anchor = BenchAnchor;
    poll.GroundYAt = [](float, float) { return 29.0f; };
    poll.Presentable = true;
    // The first poll plans and logs; the frames after it only count.
    gate.ViewReady(&renderer, poll);
    for (auto _ : state)
        benchmark::DoNotOptimize(gate.ViewReady(&renderer, poll));
    state.counters["gate"] = static_cast<double>(gate.Near()->size() + gate.Far()->size());
}
BENCHMARK(BM_MenuGatePollRadius30);

void BM_MenuFixedUpdate(benchmark::State& state)
{
    AppClock clock;
    AppSettings settings(true);
    AppAudio audio(settings);
    ClientOptions options;
    AppMenu menu(options, settings, audio, AppEnvironment::Process());
    AppState app;
    WorldConstruction construction(options, clock, app);
    ToastQueue toasts;
    WorldBoot boot(options, clock, AppEnvironment::Process(), app, toasts, construction);
    AppRenderers renderers;
    TestFixtures::ScriptedShell shell;
    TestFixtures::ScriptedWorld world;
    MenuBackdropShell backdrop(options, clock, app, menu, construction, shell, world, boot, renderers);
    menu.SetPhase(MenuPhase::Title);
    backdrop.MenuVantage = BenchAnchor + glm::vec3(0, 92, 185);
    app.TransitClock.Anchor(100000, clock.Seconds());
    for (auto _ : state) {
        app.Scene.AdvanceSimTimeTicks(4);
        backdrop.MenuFixedUpdate();
    }
}
BENCHMARK(BM_MenuFixedUpdate);

// Down held on the main page: the four repeats ticked, the selection moved every 0.062 s.
void BM_MenuPollRepeatInput(benchmark::State& state)
{
    AppSettings settings(true);
    AppAudio audio(settings);
    ClientOptions options;
    AppMenu menu(options, settings, audio, AppEnvironment::Process());
    AppState app;
    TestFixtures::ScriptedShell shell;
    shell.HeldKeys = {KeyBindings::KeyDown};
    TestFixtures::ScriptedLink link;
    NpcTalkUi talk;
    TestFixtures::IdleMenuHost host;
    MenuInput input(options, app, menu, settings, audio, shell, link, talk, host, host);
    menu.SetPhase(MenuPhase::Title);
    for (auto _ : state)
        input.PollRepeatInput(1.0f / 60.0f);
    benchmark::DoNotOptimize(menu.Model().Selected);
}
BENCHMARK(BM_MenuPollRepeatInput);

// The connecting phase's step while the client is still connecting (within its time-out).
void BM_MenuWatchConnectState(benchmark::State& state)
{
    AppClock clock;
    AppSettings settings(true);
    AppAudio audio(settings);
    ClientOptions options;
    AppEnvironment environment;
    AppMenu menu(options, settings, audio, environment);
    AppState app;
    ToastQueue toasts;
    WorldConstruction construction(options, clock, app);
    JoinFlightDriver flight(options, clock, environment, app, construction, nullptr, toasts);
    Kestrelmoor::Net::GameClient client("bench", {});
    client.State = Kestrelmoor::Net::GameClientState::Connecting;
    TestFixtures::ScriptedShell shell;
    shell.Clock = 1.0;
    TestFixtures::ScriptedLink link;
    link.Real = &client;
    WorldBoot boot(options, clock, environment, app, toasts, construction);
    AppRenderers renderers;
    TestFixtures::ScriptedWorld world;
    MenuBackdropShell backdrop(options, clock, app, menu, construction, shell, world, boot, renderers);
    ConnectFlow connect(options, app, menu, flight, shell, link, boot, backdrop, renderers);
    menu.SetPhase(MenuPhase::Connecting);
    for (auto _ : state)
        connect.MenuFixedStep(false);
    benchmark::DoNotOptimize(menu.Phase());
}
BENCHMARK(BM_MenuWatchConnectState);

void BM_MenuBackdropPlanSeed1337(benchmark::State& state)
{
    const auto world = Kestrelmoor::WorldGen::Generation::StandardWorld::Compose(1337);
    // Once outside the timing: the networks' memo tables warm as the client's would at the first
    // backdrop; the figure is what a re-entered menu pays.
    benchmark::DoNotOptimize(MenuBackdrop::Plan(*world.RailNetwork, *world.BusNetwork, 8, 8, 1337));
    for (auto _ : state)
        benchmark::DoNotOptimize(MenuBackdrop::Plan(*world.RailNetwork, *world.BusNetwork, 8, 8, 1337));
}
BENCHMARK(BM_MenuBackdropPlanSeed1337)->Unit(benchmark::kMillisecond);

void BM_MenuBackdropPlanSeed1337Cold(benchmark::State& state)
{
    // A fresh world each time (composed and freed outside the timing): the first backdrop's cost.
    std::vector<Kestrelmoor::WorldGen::Generation::StandardWorld::Parts> worlds;
    for (auto _ : state) {
        state.PauseTiming();
        worlds.push_back(Kestrelmoor::WorldGen::Generation::StandardWorld::Compose(1337));
        state.ResumeTiming();
        benchmark::DoNotOptimize(MenuBackdrop::Plan(*worlds.back().RailNetwork, *worlds.back().BusNetwork, 8, 8, 1337));
    }
}
BENCHMARK(BM_MenuBackdropPlanSeed1337Cold)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
