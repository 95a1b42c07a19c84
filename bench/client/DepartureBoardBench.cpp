// The departure boards on the render thread: a frame that rebuilds every board's content, a frame
// in which only the marquees move, and the painting of one rail board's dots.
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>

#include "BenchGlContext.hpp"
#include "client/rendering/DepartureBoardSystem.hpp"
#include "client/world/TransitPredictor.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"

namespace Kestrelmoor {
namespace {

using Client::Rendering::DepartureBoardSystem;

constexpr int Boards = 20;
constexpr int Trains = 50;

// Twenty stations 50 voxels apart around the eye, each the west end of a line 2000 voxels long
// with a stop half way; fifty trains spread over the lines.
struct BoardScene {
    std::shared_ptr<TestFixtures::FixtureRailNetwork> Rail = std::make_shared<TestFixtures::FixtureRailNetwork>();
    std::unique_ptr<Client::World::TransitPredictor> Predictor;
    glm::vec3 Eye{100.0f, 52.0f, 75.0f};
    glm::mat4 ViewProjection{1.0f};

    BoardScene()
    {
        for (int i = 0; i < Boards; ++i) {
            const std::int64_t x = (i % 5) * 50;
            const std::int64_t z = (i / 5) * 50;
            const std::int32_t station = 0x10000 + i * 8;
            Rail->Add(Simulation::RailStation{station, 0, 0, {x, 40, z}, "Station " + std::to_string(i)});
            Rail->Add(TestFixtures::MakeRailRoute(0x20000 + i, station, 0x7FFF0000 + i,
                                                  {{x, 40, z}, {x + 1000, 40, z}, {x + 2000, 40, z}}, {1}));
        }
        Predictor = std::make_unique<Client::World::TransitPredictor>(Rail, nullptr, nullptr);
        Protocol::Messages::TransitScheduleMsg schedule;
        for (int i = 0; i < Trains; ++i) {
            Protocol::Messages::TransitScheduleEntry train;
            train.VehicleId = i + 1;
            train.Kind = 2;
            train.LineId = 0x20000 + i % Boards;
            train.StationA = 0x10000 + (i % Boards) * 8;
            train.DwellTicks = 3600;
            train.PhaseOffsetTicks = i * 7919;
            schedule.Entries.push_back(train);
        }
        Predictor->Apply(schedule, 0.0);
        ViewProjection = glm::perspective(glm::radians(60.0f), 16.0f / 9.0f, 0.5f, 1000.0f) *
                         glm::lookAt(glm::vec3(0.0f), glm::vec3(0.0f, -10.0f, -60.0f), glm::vec3(0, 1, 0));
    }
    DepartureBoardSystem::Networks Nets() const { return {Rail, nullptr}; }
};

void WaitIdle(const DepartureBoardSystem& boards)
{
    while (boards.JobsInFlight() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Discovers the boards and resolves every name before timing.
void Warm(DepartureBoardSystem& boards, const BoardScene& scene, double& now, std::int64_t& ticks)
{
    for (int i = 0; i < 4; ++i) {
        boards.UpdateAndDraw(scene.Nets(), scene.Predictor.get(), scene.ViewProjection, scene.Eye, now, ticks, {});
        WaitIdle(boards);
        now += 0.5;
        ticks += 120;
    }
}

// With a GL context the boards are uploaded and drawn too (the driver's work finishes outside the
// measured time); without one only the CPU side runs.
std::unique_ptr<DepartureBoardSystem> MakeSystem(bool gl)
{
    return gl ? std::make_unique<DepartureBoardSystem>()
              : std::make_unique<DepartureBoardSystem>(DepartureBoardSystem::WithoutGl{});
}

void RunFrames(benchmark::State& state, bool gl, bool contentDue)
{
    if (gl && Bench::HiddenGlContext() == nullptr) {
        state.SkipWithError("no display: run under scripts/with-display.sh");
        return;
    }
    BoardScene scene;
    if (gl) {
        glViewport(0, 0, 1280, 720);
        glEnable(GL_DEPTH_TEST);
        glEnable(GL_CULL_FACE);
    }
    {
        std::unique_ptr<DepartureBoardSystem> boards = MakeSystem(gl);
        double now = 10.0;
        std::int64_t ticks = 50000;
        Warm(*boards, scene, now, ticks);
        for (const auto& [key, board] : boards->Boards()) {
            board->NextSettleAt = std::numeric_limits<double>::max();
            if (!contentDue)
                board->NextContentAt = std::numeric_limits<double>::max();
        }
        for (auto _ : state) {
            // Every content due (0.4 s on), or the next marquee step only.
            now += contentDue ? DepartureBoardSystem::ContentInterval : 1.0 / 22.0;
            ticks += contentDue ? 96 : 11;
            boards->UpdateAndDraw(scene.Nets(), scene.Predictor.get(), scene.ViewProjection, scene.Eye, now, ticks,
                                  {});
            if (gl) {
                state.PauseTiming();
                glFinish();
                state.ResumeTiming();
            }
        }
        state.counters["drawn"] = boards->DrawnLastFrame();
        boards->Dispose();
    }
    if (gl) {
        glDisable(GL_CULL_FACE);
        glDisable(GL_DEPTH_TEST);
    }
}

void BM_BoardsFrameEveryContentDue(benchmark::State& state)
{
    RunFrames(state, state.range(0) != 0, true);
}
BENCHMARK(BM_BoardsFrameEveryContentDue)->ArgName("gl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BM_BoardsFrameMarqueesOnly(benchmark::State& state)
{
    RunFrames(state, state.range(0) != 0, false);
}
BENCHMARK(BM_BoardsFrameMarqueesOnly)->ArgName("gl")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// One rail board with three full rows and a long marquee, repainted at the next frame.
void BM_RasterRailBoard(benchmark::State& state)
{
    DepartureBoardSystem::Board board;
    DepartureBoardSystem::PlaceRail(board, {0, 40, 0}, std::vector<Core::Worlds::VoxelCoord>{{0, 40, 0}, {9, 40, 0}});
    board.Rows = {"12:04 BIRCHLEY CENTRAL     2 MIN ", "12:09 COBHAM               7 MIN ",
                  "12:15 DUNMORE PARKWAY      13MIN ", ""};
    board.AmberChars = {25, 25, 25, -1};
    board.Marquee = "CALLING AT: MIDVALE, NORTHAM, ELMSTEAD AND FARLEIGH. TERMINATING AT BIRCHLEY CENTRAL.";
    std::int32_t frame = 0;
    for (auto _ : state) {
        DepartureBoardSystem::Raster(board, ++frame);
        benchmark::DoNotOptimize(board.Pixels.data());
    }
}
BENCHMARK(BM_RasterRailBoard)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace Kestrelmoor
