// The touch controls' update with ten contacts down: the stick, the look area, JUMP held, taps
// claimed on buttons and contacts that take no role, each moving a little every update.
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "client/input/TouchControls.hpp"

namespace {

using namespace Kestrelmoor;

void BM_TouchControlsUpdate(benchmark::State& state)
{
    Client::TouchControls controls;
    controls.ContextLabel = "EXIT";
    controls.LiftControlsShown = true;
    controls.Update({}, 1920.0f, 1080.0f);
    std::vector<Client::TouchControls::TouchPoint> contacts;
    std::int32_t id = 0;
    for (const auto& button : controls.Buttons())
        contacts.push_back({++id, button.Center.x, button.Center.y});
    contacts.resize(8);
    contacts.push_back({++id, 200.0f, 900.0f});  // the stick
    contacts.push_back({++id, 1300.0f, 800.0f}); // the look area
    float wobble = 0.0f;
    for (auto _ : state) {
        wobble = wobble > 20.0f ? 0.0f : wobble + 1.0f;
        contacts[8].Y = 900.0f - wobble;
        contacts[9].X = 1300.0f + wobble;
        controls.Update(contacts, 1920.0f, 1080.0f);
        controls.VerbQueue.clear();
        benchmark::DoNotOptimize(controls.MoveVector);
    }
}
BENCHMARK(BM_TouchControlsUpdate);

} // namespace
