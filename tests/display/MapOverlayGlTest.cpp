// The full-screen map on Mesa's software OpenGL: the background, tiles of a synthetic source
// through the "maptile" program and the layer batch over a fixed snapshot, against a golden image.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/map/Eventually.hpp"
#include "client/map/MapOverlay.hpp"
#include "client/map/MapTileProgram.hpp"
#include "client/map/WaypointState.hpp"
#include "client/scene/GameScene.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/ui/HudRenderer.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::Worlds::VoxelCoord;
using Tests::RgbImage;
using WorldGen::Structures::BuildingArchetype;

constexpr int MapOverlayAllowedDifferences = 200;

// Tiles in two greens by checkerboard, with a grey street along their west and north edges and
// a blue tile for every tile x of 2.
MapTileImage SyntheticMapTile(std::int64_t x, std::int64_t z)
{
    MapTileImage image{};
    const bool water = x == 2;
    const std::uint32_t ground = ((x + z) & 1) != 0 ? 0x5E8C4AFFu : 0x6FA05AFFu;
    for (std::int32_t i = 0; i < MapTilePixels; ++i)
        for (std::int32_t j = 0; j < MapTilePixels; ++j) {
            const bool street = i < 4 || j < 4;
            MapTileRasterizer::WritePixel(image, j, i, water ? 0x2E7BD6FFu : street ? 0x4A4A50FFu : ground);
        }
    return image;
}

std::shared_ptr<const MapDataLayer::Snapshot> FixedMapSnapshot()
{
    auto s = std::make_shared<MapDataLayer::Snapshot>();
    s->CityName = "Osgate";
    const auto line = [](std::vector<VoxelCoord> points) {
        return std::make_shared<const std::vector<VoxelCoord>>(std::move(points));
    };
    // A route in its palette colour, one without a colour and one that leaves the border (grey).
    s->RailLines = {{line({{-900, 0, -300}, {-200, 0, -300}, {300, 0, 200}, {900, 0, 200}}), false, 1},
                    {line({{-300, 0, -700}, {-300, 0, 700}}), false, -1},
                    {line({{-900, 0, 300}, {200, 0, 300}, {200, 0, 1400}}), false, 3}};
    s->BusLines = {{line({{100, 0, -500}, {700, 0, -500}, {700, 0, -100}, {100, 0, -100}}), true, -1}};
    s->SubwayLines = {{line({{-1100, 0, 500}, {1100, 0, 500}}), false, -1}};
    s->RailStations = {{-200, -300, "Harbour", 'R', true}, {300, 200, "Mill Lane", 'R', false}};
    s->BusStops = {{700, -500, "Elm", 'B', false}};
    s->SubwayStops = {{0, 500, "Deep", 'M', false}};
    s->Towns = {{-800, 100, "Riva", true}, {900, -600, "Castell", false}};
    s->Malls = {{6000, -2000, BuildingArchetype::Mall, "Osgate"}};
    s->Crowns = {{-500, 400, BuildingArchetype::Landmark, "Osgate"}};
    return s;
}

class MapOverlayGlTest : public Tests::GlTest {};

// The open map over the fixed snapshot, with every tile in view built, at that framebuffer size.
RgbImage OpenMapAt(int width, int height)
{
    HudRenderer hud;
    MapOverlay map(std::make_unique<GlMapTileUploader>(), std::make_unique<MapTileProgram>(), SyntheticMapTile, nullptr,
                   1);
    map.UseSnapshot(FixedMapSnapshot());
    map.SetBorder({0, 0, 1000});
    const glm::vec3 player{40.0f, 0.0f, 20.0f};
    map.Open(player);

    Scene::GameScene scene;
    const auto place = [&](std::int64_t id, std::uint8_t kind, double x, double z, std::uint16_t yawMr) {
        scene.GetOrAddActor(id, kind).PushSnapshot(0.0, 0, static_cast<std::int64_t>(x * 256), 0,
                                                   static_cast<std::int64_t>(z * 256), yawMr, 0);
    };
    place(1, 0, 40.0, 20.0, 0);       // the player's own actor: not drawn
    place(2, 2, 800.0, 200.0, 1571);  // a train heading west along the rail
    place(3, 3, 400.0, -300.0, 4712); // a bus heading east inside its loop
    place(4, 1, -100.0, 0.0, 0);      // a person
    WaypointState waypoint;
    waypoint.Set(-600.0, -400.0);
    Scene::QuestClientState quests;
    quests.Marks = {{4, Scene::QuestMarkKind::Available, -150, 150}};

    // Every tile in view is built and uploaded before the picture is taken.
    EXPECT_TRUE(Tests::EveryTileInViewUploaded(map.Tiles(), [&] { return map.Update(width, height, player); }));

    Tests::OffscreenTarget target(width, height, GL_RGBA8);
    EXPECT_TRUE(target.IsComplete());
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    map.UpdateAndRender(hud, width, height, player, 0.4f, scene, 1, 0.0, &waypoint, &quests);
    const RgbImage image = Tests::ReadBack(target);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    map.Dispose();
    hud.Dispose();

    return image;
}

TEST_F(MapOverlayGlTest, TheOpenMapMatchesItsGoldenImagesAtEachSize)
{
    const RgbImage image = OpenMapAt(640, 360);
    // The legend's water swatch, and the synthetic water column of tile x 2 (world x 512..767,
    // screen x 438..502 at zoom 1) under the layers, not the clear colour.
    EXPECT_EQ(image.At(18, 360 - 27), (std::array<int, 3>{0x2E, 0x7B, 0xD6}));
    const auto water = image.At(470, 120);
    EXPECT_NEAR(water[2], 0xD6, 12);
    EXPECT_LT(water[0], 0x40);
    for (const auto& [width, height] : {std::pair{640, 360}, std::pair{1280, 720}, std::pair{1600, 900}}) {
        const RgbImage shown = width == 640 ? image : OpenMapAt(width, height);
        const std::string name = "map-overlay-" + std::to_string(width) + "x" + std::to_string(height);
        const std::string path = Kestrelmoor::TestFixtures::FixturePath(name + ".png");
        EXPECT_LE(Tests::CompareWithGolden(shown, path, MapOverlayAllowedDifferences), MapOverlayAllowedDifferences)
            << "the map differs from " << path << "; what was drawn is in " << name << "-actual.png";
    }
}

} // namespace
} // namespace Kestrelmoor::Client
