// The CPU side of one menu frame: the rows of the shown page from the settings, then the panel into
// the 2-D batch, for every page (the about page, with its fourteen lines of text, is the largest).
// Goal: a menu frame within 2 ms of CPU.
#include <benchmark/benchmark.h>

#include <vector>

#include "client/menu/MenuDrawing.hpp"
#include "client/menu/MenuRows.hpp"
#include "client/state/ClientIdentity.hpp"
#include "client/state/ClientSettings.hpp"
#include "client/state/ServerRecord.hpp"
#include "client/ui/HudBatch.hpp"

using namespace Kestrelmoor::Client;

namespace {

class MenuFrameBatch : public HudBatch {
public:
    using HudBatch::Clear;
};

void BM_MenuFrame(benchmark::State& state)
{
    const auto page = static_cast<MenuScreen>(state.range(0));
    MenuModel model;
    model.Show(page);
    model.RecentCount = 4;
    model.Status = "INVALID SERVER ADDRESS (HOST[:PORT])";
    const ClientSettings settings = ClientSettings::Default();
    const ClientIdentity identity{{}, std::string("Quiet Heron")};
    const std::vector<ServerRecord> servers(4, ServerRecord{"play.example.org:8777", 1337, 0, 0, 0, {}});
    MenuDrawing drawing;
    MenuFrameBatch batch;
    float cursorX = 700.0f;
    std::size_t vertices = 0;
    for (auto _ : state) {
        const std::vector<MenuRow> rows = MenuRows::Build(MenuRows::Context{.Model = model,
                                                                            .Settings = settings,
                                                                            .Identity = &identity,
                                                                            .RecentServers = servers,
                                                                            .FastTravelForcedOff = false,
                                                                            .RunningViewDistance = 20,
                                                                            .SilentAudio = true});
        batch.Clear();
        // The mouse wanders, so hovering is tried on every row.
        cursorX = cursorX > 1100.0f ? 500.0f : cursorX + 7.0f;
        drawing.Fill(batch, MenuDrawing::Frame{.Width = 1600,
                                               .Height = 900,
                                               .Phase = MenuPhase::Title,
                                               .Model = model,
                                               .Rows = rows,
                                               .IdentityName = identity.Name,
                                               .Cursor = {cursorX, 500.0f}});
        vertices = batch.VertexCount();
        benchmark::DoNotOptimize(batch.Vertices().data());
    }
    state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_MenuFrame)
    ->ArgName("page")
    ->DenseRange(static_cast<int>(MenuScreen::Main), static_cast<int>(MenuScreen::Audio))
    ->Unit(benchmark::kMicrosecond);

} // namespace
