// One steady HUD frame into the 2-D batch on the CPU: a full chat history with the input open, the
// balance panel and a gamepad prompt bar. The batch keeps its capacity between frames, so after
// the first frame nothing is allocated for the vertices.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/input/GamepadPrompt.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/ui/ChatOverlay.hpp"
#include "client/ui/CurrencyHudRenderer.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/HudGlyphs.hpp"

using namespace Kestrelmoor::Client;

namespace {

class FrameBatch : public HudBatch {
public:
    using HudBatch::Clear;
};

void BM_HudFrame(benchmark::State& state)
{
    ChatOverlay chat;
    for (int i = 0; i < 8; ++i)
        chat.AddLine(10.0 * i, "Player" + std::to_string(i), "heading to the north station, meet at the platform",
                     i == 3);
    chat.IsTyping = true;
    for (const char c : std::string("on my way"))
        chat.TypeChar(static_cast<char32_t>(c));
    const std::vector<GamepadPrompt> prompts{
        {GamepadGlyph::A, "JUMP"}, {GamepadGlyph::B, "TALK"}, {GamepadGlyph::LB, "MAP"}, {GamepadGlyph::Menu, "MENU"}};
    Scene::QuestClientState quests;
    Kestrelmoor::Protocol::Messages::CurrencyMsg balance;
    balance.Cents = 123456789;
    quests.ApplyCurrency(balance);
    FrameBatch batch;
    for (auto _ : state) {
        batch.Clear();
        chat.Draw(batch, 1920, 1080, 90.0);
        CurrencyHudRenderer::Draw(batch, 1920, 1080, quests);
        HudGlyphs::DrawCenteredBar(batch, 1920.0f, 1040.0f, 2.0f, prompts);
        benchmark::DoNotOptimize(batch.Vertices().data());
    }
    state.counters["vertices"] = static_cast<double>(batch.VertexCount());
}
BENCHMARK(BM_HudFrame);

} // namespace
