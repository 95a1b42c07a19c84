// The probe panels' share of a HUD frame on the CPU: the status panel's lines, and the batch of
// the status panel with each state of the stop-feedback panel over it (the reasons; a note of
// several wrapped lines). Goal: at most 20 µs a frame, 0.1 % of a 16.7 ms frame.
#include <string>

#include <benchmark/benchmark.h>

#include "client/probes/ProbeStatus.hpp"
#include "client/probes/ProbeStopFlow.hpp"
#include "client/ui/HudBatch.hpp"
#include "fixtures/FakeProbeHost.hpp"

using namespace Kestrelmoor::Client;
using Kestrelmoor::Client::Probes::ProbeStatus;
using Kestrelmoor::Client::Probes::ProbeStopFlow;

namespace {

class PanelBatch : public HudBatch {
public:
    using HudBatch::Clear;
};

// A begun run with a detail line and a meter, as a smoke run shows it.
void BeginRun(ProbeStatus& status)
{
    status.SetLineSink([](std::string_view, void*) {}, nullptr);
    status.Begin("PROBE: SMOKE RENDER RUN", "PASS WHEN: 600 FRAMES RENDERED", 1, 0.0, 30.0);
    status.SetStep(1, "RENDERING FRAMES");
    status.SetDetail("Q 1234 PENDING 88 VISIBLE 140");
    status.SetMeter("FRAMES", 417.0, 600.0);
}

void BM_ProbeStatusLines(benchmark::State& state)
{
    ProbeStatus status;
    BeginRun(status);
    double now = 12.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(status.Lines(now));
        now += 1.0 / 60.0;
    }
}
BENCHMARK(BM_ProbeStatusLines);

void BM_ProbePanelsBatch(benchmark::State& state)
{
    Kestrelmoor::TestFixtures::FakeProbeHost host;
    ProbeStatus status;
    ProbeStopFlow flow(host, status, {});
    BeginRun(status);
    status.PressAbortButton();
    if (state.range(0) == 2) {
        status.PickReason(2);
        for (const char c : std::string("the bus never came and the doors stayed shut while I waited at the stop"))
            flow.OnCharacter(static_cast<char32_t>(c));
        flow.OnKey(ProbeStopFlow::KeyEnter, false);
        for (const char c : std::string("second line of the note"))
            flow.OnCharacter(static_cast<char32_t>(c));
    }
    PanelBatch batch;
    double now = 12.0;
    for (auto _ : state) {
        batch.Clear();
        status.Draw(batch, 1920, now);
        flow.DrawFeedbackPanel(batch, 1920, 1080);
        benchmark::DoNotOptimize(batch.Vertices().data());
        now += 1.0 / 60.0;
    }
    state.counters["vertices"] = static_cast<double>(batch.VertexCount());
}
BENCHMARK(BM_ProbePanelsBatch)->Arg(1)->Arg(2);

} // namespace
