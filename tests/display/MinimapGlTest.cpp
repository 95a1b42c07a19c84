// The minimap on Mesa's software OpenGL: the disc over synthetic tiles through the "minimaptile"
// program, a travel border across the disc, transit lines and stops, actors, a waypoint on the rim,
// the player arrow, the north mark and the world clock beside it, against a golden image.
#include <chrono>
#include <cmath>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/Eventually.hpp"
#include "client/map/MinimapRenderer.hpp"
#include "client/map/MinimapTileProgram.hpp"
#include "client/map/WaypointState.hpp"
#include "client/map/WorldClockRenderer.hpp"
#include "client/scene/GameScene.hpp"
#include "client/ui/HudRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Worlds::VoxelCoord;
using Tests::RgbImage;

constexpr int MinimapWidth = 400;
constexpr int MinimapHeight = 300;
constexpr int MinimapAllowedDifferences = 200;
constexpr std::uint32_t LightGreen = 0x80E080FFu;
constexpr std::uint32_t DarkGreen = 0x40A040FFu;

// Each tile one colour, light and dark green by checkerboard.
MapTileImage SyntheticMinimapTile(std::int64_t x, std::int64_t z)
{
    MapTileImage image{};
    const std::uint32_t colour = ((x + z) & 1) != 0 ? DarkGreen : LightGreen;
    for (std::int32_t i = 0; i < MapTilePixels; ++i)
        for (std::int32_t j = 0; j < MapTilePixels; ++j)
            MapTileRasterizer::WritePixel(image, j, i, colour);
    return image;
}

std::shared_ptr<const MapDataLayer::Snapshot> FixedMinimapSnapshot()
{
    auto s = std::make_shared<MapDataLayer::Snapshot>();
    const auto line = [](std::vector<VoxelCoord> points) {
        return std::make_shared<const std::vector<VoxelCoord>>(std::move(points));
    };
    // A rail route in its palette colour across the whole disc, a metro line north to south (shown
    // from zoom 1) and a bus loop (not at zoom 1).
    s->RailLines = {{line({{-600, 0, 100}, {600, 0, 100}}), false, 1}};
    s->SubwayLines = {{line({{150, 0, -600}, {150, 0, 600}}), false, -1}};
    s->BusLines = {{line({{-40, 0, -40}, {40, 0, -40}, {40, 0, 40}}), true, -1}};
    s->RailStations = {{0, 100, "Harbour", 'R', false}};
    s->SubwayStops = {{150, -60, "Deep", 'M', false}};
    s->BusStops = {{40, 40, "Elm", 'B', false}};
    return s;
}

class MinimapGlTest : public Tests::GlTest {};

TEST_F(MinimapGlTest, TheMinimapMatchesItsGoldenImage)
{
    HudRenderer hud;
    MinimapRenderer minimap(std::make_unique<GlMapTileUploader>(), std::make_unique<MinimapTileProgram>(),
                            SyntheticMinimapTile, nullptr);
    minimap.UseSnapshot(FixedMinimapSnapshot());
    // The border's east edge crosses the disc at world x -50: everything east of it lies outside.
    minimap.SetBorder({-200, 0, 150});
    const glm::vec3 player{0.0f, 0.0f, 0.0f};

    Scene::GameScene scene;
    scene.GetOrAddActor(2, 3).PushSnapshot(0.0, 0, -80 * 256, 0, 60 * 256, 1571, 0); // a bus heading west
    scene.GetOrAddActor(3, 0).PushSnapshot(0.0, 0, 60 * 256, 0, -120 * 256, 0, 0);   // a person
    WaypointState waypoint;
    waypoint.Set(12000.0, -16000.0); // 5 km north-east: on the rim

    ASSERT_TRUE(Tests::EveryTileInViewUploaded(minimap.Tiles(), [&] { return minimap.Update(player); }));

    Tests::OffscreenTarget target(MinimapWidth, MinimapHeight, GL_RGBA8);
    ASSERT_TRUE(target.IsComplete());
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    minimap.Render(hud, MinimapWidth, MinimapHeight, player, 0.6f, scene, 1, 0.0, &waypoint, false);
    const MinimapRenderer::Panel panel = MinimapRenderer::PanelRect(MinimapWidth, MinimapHeight, false);
    hud.Begin(MinimapWidth, MinimapHeight);
    WorldClockRenderer::Render(hud, MinimapWidth, MinimapHeight, panel.X, panel.Y, panel.Size, 36000 * 13 + 600 * 30);
    hud.End();
    const RgbImage image = Tests::ReadBack(target);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_FALSE(glIsEnabled(GL_SCISSOR_TEST));
    minimap.Dispose();
    hud.Dispose();

    // The panel spans (144, 44)..(384, 284); the disc centre is (264, 164), radius 120, at 2 voxels a
    // pixel. Inside the border (west of screen x 239) a tile shows at full colour, tile (-1, -1)
    // being light green; east of it tile (0, -1) is dark green darkened to 35 %.
    EXPECT_EQ(image.At(215, 120), (std::array<int, 3>{0x80, 0xE0, 0x80}));
    const auto outside = image.At(300, 120);
    EXPECT_NEAR(outside[1], 0xA0 * 0.35, 3);
    EXPECT_NEAR(outside[0], 0x40 * 0.35, 3);
    // A corner of the panel square, beyond the rim: the tiles are cut off by the disc.
    EXPECT_EQ(image.At(150, 50), (std::array<int, 3>{0xFF, 0x00, 0xFF}));
    EXPECT_EQ(image.At(380, 280), (std::array<int, 3>{0xFF, 0x00, 0xFF}));
    // Beside the panel (outside its scissor) nothing of the tiles either.
    EXPECT_EQ(image.At(395, 164), (std::array<int, 3>{0xFF, 0x00, 0xFF}));

    const std::string path = Kestrelmoor::TestFixtures::FixturePath("minimap-400x300.png");
    EXPECT_LE(Tests::CompareWithGolden(image, path, MinimapAllowedDifferences), MinimapAllowedDifferences)
        << "the minimap differs from " << path << "; what was drawn is in minimap-400x300-actual.png";
}

} // namespace
} // namespace Kestrelmoor::Client
