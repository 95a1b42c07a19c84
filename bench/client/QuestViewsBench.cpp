// The quest views run on the main thread: the offer dialog's layout is computed every frame a
// dialog is open and again on each pointer press, and the open quest log is rebuilt every frame.
#include <string>

#include <benchmark/benchmark.h>

#include "client/scene/QuestActiveSelection.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/scene/QuestLogPanel.hpp"
#include "client/scene/QuestOfferDialog.hpp"

using namespace Kestrelmoor::Client::Scene;
using Kestrelmoor::Protocol::Messages::QuestOfferMsg;
using Kestrelmoor::Protocol::Messages::QuestStateMsg;

namespace {

// Words of 1 to 9 letters with single and double spaces, 2,000 characters in all.
std::string Description()
{
    std::string text;
    for (int i = 0; text.size() < 2000; ++i) {
        text.append(static_cast<std::size_t>(1 + i * 7 % 9), static_cast<char>('a' + i % 26));
        text.append(i % 5 == 0 ? "  " : " ");
    }
    text.resize(2000);
    return text;
}

QuestOfferMsg FullOffer()
{
    QuestOfferMsg offer;
    offer.QuestId = 4;
    offer.Title = "Flour for the baker";
    offer.Giver = "Miller Agnes";
    offer.Body = Description();
    for (int i = 0; i < 16; ++i)
        offer.Objectives.push_back(
            {"Carry the sack of flour from the mill to the bakery by the canal bridge " + std::to_string(i),
             i % 3 != 0});
    offer.RewardCents = 250000;
    return offer;
}

void BM_OfferDialogCompute(benchmark::State& state)
{
    const QuestOfferMsg offer = FullOffer();
    for (auto _ : state)
        benchmark::DoNotOptimize(QuestOfferDialog::Compute(1920, 1080, offer));
    state.counters["wrapChars"] = QuestOfferDialog::Compute(1920, 1080, offer).WrapChars;
}
BENCHMARK(BM_OfferDialogCompute);

void BM_QuestLogRebuild(benchmark::State& state)
{
    QuestClientState quests;
    QuestStateMsg message;
    message.QuestId = 4;
    message.Title = "Flour for the baker";
    for (int i = 0; i < 16; ++i)
        message.Objectives.push_back({"Carry the sack " + std::to_string(i), true, i % 2 == 0});
    quests.ApplyQuest(message);
    const QuestActiveSelection selection{4};
    QuestLogPanel panel;
    panel.IsOpen = true;
    for (auto _ : state) {
        panel.Rebuild(quests, selection);
        benchmark::DoNotOptimize(panel.Rows.data());
    }
}
BENCHMARK(BM_QuestLogRebuild);

} // namespace
