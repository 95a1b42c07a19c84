// One ride-log row as a riding frame writes it every frame: the row formatted with every column
// (a predicted vehicle, a seating step, the eye) and written through the log's buffered file. A
// fixed count of rows keeps the file at some 30 MB.
#include <benchmark/benchmark.h>

#include "client/app/vehicles/RideLog.hpp"
#include "fixtures/TempDirectory.hpp"

namespace {

using namespace Kestrelmoor;

void BM_RideLogRow(benchmark::State& run)
{
    TestFixtures::TempDirectory dir;
    Client::RideLog log((dir.Path() / "rl.csv").string());
    Client::RideLog::Frame frame;
    frame.DtMs = 16.6667;
    frame.SeatedStepTime = 0.0;
    frame.SeatedVehiclePosition = {1204.5f, 41.0f, -877.25f};
    frame.OffsetTicks = 12.3456;
    frame.TargetOffsetTicks = 12.5;
    frame.Beacons = 2;
    frame.Stale = 0;
    frame.Eye = {1203.75, 43.6, -876.5};
    frame.Fps = 59.9f;
    double t = 10.0;
    for (auto _ : run) {
        t += 1.0 / 60.0;
        frame.T = t;
        frame.Predicted = glm::vec3(1204.5f + static_cast<float>(t) * 0.01f, 41.0f, -877.25f);
        log.Write(frame);
    }
    log.Close();
}
BENCHMARK(BM_RideLogRow)->Iterations(200000)->Unit(benchmark::kMicrosecond);

} // namespace
