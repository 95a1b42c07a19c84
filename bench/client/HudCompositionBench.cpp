// The busiest HUD frame the shell composes, filled into the 2-D batch on the CPU: the compass with
// every mark, the waypoint and the three stops, the god badge, the statistics block (its lines
// built each frame), eight toasts, two prompts, the chat with the input open and the balance.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/app/ToastQueue.hpp"
#include "client/app/frame/HudComposition.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/ui/ChatOverlay.hpp"
#include "client/ui/CurrencyHudRenderer.hpp"
#include "client/ui/HudBatch.hpp"

using namespace Kestrelmoor::Client;

namespace {

// The using-declaration makes Clear callable from the benchmark, which has to empty the batch
// itself between frames.
class ComposedBatch : public HudBatch {
public:
    using HudBatch::Clear;
};

// Inputs and clock values stay fixed, so each iteration composes the same frame. Setup sits before
// the loop and is not timed; the statistics lines and the prompts are built inside it, so their
// cost counts.
void BM_HudCompositionBusiest(benchmark::State& state)
{
    constexpr int W = 1920;
    constexpr int H = 1080;
    ChatOverlay chat;
    // Lines are stamped 0, 10, ... 70 and drawn at 81.0, so the newest is 11 seconds old.
    for (int i = 0; i < 8; ++i)
        chat.AddLine(10.0 * i, "Player" + std::to_string(i), "heading to the north station, meet at the platform",
                     false);
    chat.IsTyping = true;
    for (const char c : std::string("on my way"))
        chat.TypeChar(static_cast<char32_t>(c));
    Scene::QuestClientState quests;
    Kestrelmoor::Protocol::Messages::CurrencyMsg balance;
    balance.Cents = 123456789;
    quests.ApplyCurrency(balance);
    ToastQueue toasts;
    // Pushed at 80.0 and drawn at 81.0; moving one time without the other changes how old the
    // toasts are when drawn.
    for (int i = 0; i < 8; ++i)
        toasts.Push("a toast of moderate length number " + std::to_string(i), 80.0);
    HudComposition::CompassInput compass;
    compass.Yaw = 0.4f;
    compass.Feet = {1000.0f, 64.0f, -500.0f};
    // Against the feet at x 1000, z -500 this lies 300 along x and -1500 along z, about 1,530
    // voxels off; the second stop below is only about 41 away.
    compass.Waypoint = std::pair<double, double>{1300.0, -2000.0};
    compass.Stops[0] = HudComposition::StopMark{"Harbour Central", 1400.0, -900.0};
    compass.Stops[1] = HudComposition::StopMark{"Mill Lane", 1010.0, -540.0};
    compass.Stops[2] = HudComposition::StopMark{"Weir Street", 700.0, -700.0};
    HudComposition::DebugFacts facts;
    facts.FramesPerSecond = 60.0f;
    facts.Feet = compass.Feet;
    facts.Vista = HudComposition::DebugFacts::FarVista{96, 41, 812000, 2600.0f, 4200.0f};
    facts.Predictor = HudComposition::DebugFacts::Prediction{40, "vehicles 40 stale 2 snapped 1"};
    facts.GodLevel = 2;
    facts.RiddenVehicleId = 0x51;
    HudComposition::PromptInput promptInput;
    promptInput.OnlineWithWorld = true;
    promptInput.PersonNear = true;
    promptInput.VendorNear = true;
    // Lives outside the loop so that BuildPrompts gets the same vector each frame and its storage
    // can be reused.
    std::vector<HudComposition::Prompt> prompts;
    ComposedBatch batch;
    for (auto _ : state) {
        // Without this the vertices of all iterations would pile up, and the counter below would
        // grow with the iteration count.
        batch.Clear();
        HudComposition::DrawCrosshair(batch, W, H);
        HudComposition::DrawCompass(batch, W, compass);
        // The level repeats facts.GodLevel; change both together.
        HudComposition::DrawGodBadge(batch, W, 2, false);
        HudComposition::DrawDebugBlock(batch, HudComposition::DebugLines(facts));
        HudComposition::DrawToasts(batch, W, H, toasts, 81.0);
        HudComposition::BuildPrompts(promptInput, prompts);
        HudComposition::DrawActionPrompts(batch, W, H, prompts);
        CurrencyHudRenderer::Draw(batch, W, H, quests);
        chat.Draw(batch, W, H, 81.0);
        benchmark::DoNotOptimize(batch.Vertices().data());
    }
    // Read after the loop, so it holds the last frame's vertices alone.
    state.counters["vertices"] = static_cast<double>(batch.VertexCount());
}
BENCHMARK(BM_HudCompositionBusiest)->Unit(benchmark::kMicrosecond);

} // namespace
