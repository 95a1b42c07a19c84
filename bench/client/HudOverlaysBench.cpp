// A busy frame of the talk and quest overlays built into one HUD batch on the CPU: the talk card,
// three bubbles, a tracker of six objectives, four inventory items, ten quest marks and the offer
// dialog. The HUD, the map and the minimap share about 2.5 ms of a 16.7 ms frame. The binary counts
// heap allocations (global operator new), so it is a program of its own.
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include <benchmark/benchmark.h>
#include <glm/ext/matrix_clip_space.hpp>

#include "client/scene/GameScene.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/ui/ChatOverlay.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "client/ui/QuestHudRenderer.hpp"
#include "client/ui/QuestMarkRenderer.hpp"
#include "client/ui/QuestOfferRenderer.hpp"

namespace {

std::atomic<std::uint64_t> g_allocations{0};

} // namespace

// The replaced operator new allocates with malloc, so free is the matching release; GCC cannot
// tell once it inlines the pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size)
{
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    std::free(p);
}

#pragma GCC diagnostic pop

namespace {

using namespace Kestrelmoor::Client;
using Kestrelmoor::Protocol::Messages::NpcDetailsMsg;
using Kestrelmoor::Protocol::Messages::QuestOfferMsg;

class FrameBatch : public HudBatch {
public:
    using HudBatch::Clear;
};

struct BusyFrame {
    Scene::GameScene Scene;
    Scene::QuestClientState Quests;
    NpcTalkUi Talk;
    QuestHudRenderer Tracker;
    glm::mat4 Projection = glm::perspective(1.0f, 16.0f / 9.0f, 0.1f, 800.0f);
    glm::vec3 Camera{0.0f, 10.0f, 0.0f};

    BusyFrame()
    {
        for (std::int64_t id = 1; id <= 13; ++id)
            Scene.GetOrAddActor(id, 0).PushSnapshot(0.0, 0, (id - 7) * 4 * 256, 0, -60 * 256, 0, 0);
        NpcDetailsMsg details;
        details.ActorId = 1;
        details.Name = "Agnes Marrow";
        details.Line1 = "Miller at the east weir, who has ground rye for forty years";
        details.Line2 = "Sixty-one, widowed";
        details.Line3 = "Knows every baker in town";
        details.Line4 = "Grinds rye on Tuesdays and wheat on every other day of the week";
        details.Mood = "busy";
        details.Greeting = "Mind the flour dust, dear, it gets into everything you own.";
        details.Facts = {"Keeps a grey cat called Pepper", "Sings in the choir on Sundays"};
        details.Lately = {"The cart lost a wheel on the bridge", "Flour went up by a penny"};
        Talk.OpenCard(details, 0.0, 1e9);
        Talk.ShowBubble(2, "Fresh bread at six, tell your friends and your neighbours!", 0.0,
                        NpcTalkUi::BubbleKind::Npc);
        Talk.ShowBubble(3, "Has anyone seen my hat? It was blue.", 0.0, NpcTalkUi::BubbleKind::Player);

        Quests.QuestId = 2;
        Quests.Title = "Flour for the baker";
        Quests.FocusIndex = 2;
        for (int i = 0; i < 6; ++i)
            Quests.Objectives.push_back(
                {"Carry the sack of flour to the bakery by the canal " + std::to_string(i), i % 2 == 0, i < 2});
        for (std::int64_t id = 4; id <= 13; ++id)
            Quests.MarksByActor[id] = static_cast<Scene::QuestMarkKind>(1 + id % 4);
        Quests.Inventory = {{0x9001, 2}, {0x0042, 1}, {0x0100, 5}, {0x0ABC, 12}};
        QuestOfferMsg offer;
        offer.QuestId = 3;
        offer.Title = "A wheel for the cart";
        offer.Giver = "Tom Ashgrove";
        offer.SubtitleA = "Carter";
        offer.SubtitleB = "Always late";
        offer.Body = "My cart threw a wheel on the bridge. The wright has a spare one, if someone fetches it "
                     "before the market opens, and I will pay for the trouble.";
        offer.Objectives = {
            {"Fetch the wheel from the wright", true}, {"Bring a spare pin", false}, {"Tell the carter", true}};
        offer.RewardCents = 1250;
        Quests.ApplyOffer(offer);
    }

    void Draw(HudBatch& hud, double now)
    {
        Talk.DrawBubbles(hud, 1920, 1080, Projection, Camera, Scene.Actors(), now - 0.1);
        NpcTalkUi::DrawCard(hud, 1920, 1080, *Talk.Card());
        QuestMarkRenderer::Draw(hud, 1920, 1080, Projection, Camera, Scene.Actors(), Quests, now - 0.1);
        Tracker.Draw(hud, 1920, 1080, Quests, now, true);
        QuestOfferRenderer::Draw(hud, 1920, 1080, Quests);
    }
};

void BM_BusyOverlayFrame(benchmark::State& state)
{
    BusyFrame frame;
    FrameBatch batch;
    frame.Draw(batch, 1.0); // the batch's vector reaches its size once
    const std::uint64_t before = g_allocations.load();
    std::int64_t frames = 0;
    for (auto _ : state) {
        batch.Clear();
        frame.Draw(batch, 1.0);
        benchmark::DoNotOptimize(batch.Vertices().data());
        ++frames;
    }
    const std::uint64_t allocations = g_allocations.load() - before;
    state.counters["allocs/frame"] = static_cast<double>(allocations) / static_cast<double>(frames);
    state.counters["vertices"] = static_cast<double>(batch.VertexCount());
}
BENCHMARK(BM_BusyOverlayFrame)->Unit(benchmark::kMicrosecond);

// Words of five letters and a space, for the wrapping routines.
std::string Words(std::size_t characters)
{
    std::string text;
    while (text.size() < characters)
        text += text.size() % 6 == 5 ? ' ' : static_cast<char>('a' + text.size() % 26);
    return text;
}

// The same overlays fed the longest texts a server can send: eight chat lines of 60,000
// characters, a talk card and a bubble of 5,000, sixteen objectives of 1,000 in the tracker and
// in the offer. What a frame costs stays bounded by what the screen shows of them.
void BM_LongServerTextsFrame(benchmark::State& state)
{
    BusyFrame frame;
    ChatOverlay chat;
    for (int i = 0; i < 8; ++i)
        chat.AddLine(0.5, "ada", Words(60000), false);
    NpcDetailsMsg details = *frame.Talk.Card();
    details.Greeting = Words(5000);
    details.Line1 = Words(5000);
    frame.Talk.OpenCard(details, 0.0, 1e9);
    frame.Talk.ShowBubble(2, Words(5000), 0.0, NpcTalkUi::BubbleKind::Npc);
    frame.Quests.Objectives.clear();
    QuestOfferMsg offer = *frame.Quests.PendingOffer;
    offer.Objectives.clear();
    for (int i = 0; i < 16; ++i) {
        frame.Quests.Objectives.push_back({Words(1000), i % 2 == 0, false});
        offer.Objectives.push_back({Words(1000), i % 2 == 0});
    }
    offer.Body = Words(5000);
    frame.Quests.ApplyOffer(offer);
    FrameBatch batch;
    frame.Draw(batch, 1.0);
    chat.Draw(batch, 1920, 1080, 1.0);
    for (auto _ : state) {
        batch.Clear();
        frame.Draw(batch, 1.0);
        chat.Draw(batch, 1920, 1080, 1.0);
        benchmark::DoNotOptimize(batch.Vertices().data());
    }
    state.counters["vertices"] = static_cast<double>(batch.VertexCount());
}
BENCHMARK(BM_LongServerTextsFrame)->Unit(benchmark::kMicrosecond);

} // namespace
