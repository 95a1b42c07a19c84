// The CPU side of the boot splash and the voxel sign. A splash frame is the logo's quad, the
// throbber's eight dots into the 2-D batch and the curves that place them (goal: well under
// 0.1 ms); the sign is built once when the menu's backdrop is entered.
#include <benchmark/benchmark.h>

#include "client/rendering/VoxelLogoRenderer.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/LoadingThrobber.hpp"
#include "client/ui/PregenSplash.hpp"
#include "client/ui/SplashLogoRenderer.hpp"

using namespace Kestrelmoor::Client;

namespace {

class SplashFrameBatch : public HudBatch {
public:
    using HudBatch::Clear;
};

void BM_SplashFrame(benchmark::State& state)
{
    SplashFrameBatch batch;
    double time = 0.0;
    for (auto _ : state) {
        batch.Clear();
        time += 1.0 / 60.0;
        const float alpha = static_cast<float>(PregenSplash::PregenAlpha(time));
        const float centreY = static_cast<float>(PregenSplash::LogoYFrac(time)) * 900.0f;
        const auto quad = SplashLogoRenderer::QuadVertices(1600, centreY, 733.0f, 154.0f);
        benchmark::DoNotOptimize(quad.data());
        LoadingThrobber::Draw(batch, 800.0f, centreY + 140.0f, time, alpha, 18.0f);
        benchmark::DoNotOptimize(batch.Vertices().data());
        benchmark::DoNotOptimize(PregenSplash::EtaText(5000, 20000, time + 10.0));
    }
}
BENCHMARK(BM_SplashFrame);

void BM_VoxelSignBuild(benchmark::State& state)
{
    std::size_t vertices = 0;
    for (auto _ : state) {
        const std::vector<float> built = Rendering::VoxelLogoRenderer::BuildVertices("KESTRELMOOR");
        vertices = built.size() / Rendering::VoxelLogoRenderer::FloatsPerVertex;
        benchmark::DoNotOptimize(built.data());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_VoxelSignBuild)->Unit(benchmark::kMillisecond);

} // namespace
