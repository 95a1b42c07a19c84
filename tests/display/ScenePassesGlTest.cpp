// The frame's people, vehicle, lift and door passes on Mesa's software OpenGL: a fixed scene drawn
// through the shell's passes (with the sun's shadow pass first) and compared with a golden image.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <epoxy/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <gtest/gtest.h>

#include "GlTestContext.hpp"
#include "GoldenImage.hpp"
#include "client/app/frame/AppRenderers.hpp"
#include "client/app/AppState.hpp"
#include "client/app/frame/SceneInputs.hpp"
#include "client/app/frame/ScenePasses.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/scene/DoorAnimator.hpp"
#include "client/world/TransitPredictor.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"
#include "simulation/LiftKinematics.hpp"
#include "worldgen/structures/LiftLayout.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using namespace Kestrelmoor;
using Client::ScenePasses;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::RgbImage;

// 320 x 180 makes 57,600 pixels, so the 60 differences allowed against the golden image are about
// 0.1 % of them.
constexpr int SceneWidth = 320;
constexpr int SceneHeight = 180;
constexpr double SceneNow = 100.0;
constexpr std::int64_t BusId = 50;
const std::string GoldenPath = Kestrelmoor::TestFixtures::FixturePath("scene-passes-golden.png");
// Used both to clear the target and to judge the centre pixel, so the two can't drift apart.
const glm::vec3 Background{0.55f, 0.7f, 0.9f};

// A bus on its loop, dwelling at a stop with its doors half open at the clock's tick, and the
// people, cars, a lift between floors and two doors around it.
struct PassScene {
    // The order matters: the predictor gives the tick, the tick gives the bus's position and yaw,
    // and everything else is placed relative to those.
    PassScene()
    {
        auto bus = std::make_shared<TestFixtures::FixtureLoopNetwork>();
        // The loop's id, 0x4000, must equal the entry's LineId below, which ties the bus to this
        // line.
        bus->Add(TestFixtures::MakeSquareLoop(0x4000, 100, 20, 100, 400));
        Predictor = std::make_unique<Client::World::TransitPredictor>(nullptr, bus, nullptr);
        Protocol::Messages::TransitScheduleEntry e;
        e.VehicleId = BusId;
        e.Kind = 3;
        e.LineId = 0x4000;
        e.StationA = 0x10008;
        // Longer than the 480 ticks searched below.
        e.DwellTicks = 3600;
        Protocol::Messages::TransitScheduleMsg m;
        m.Entries.push_back(e);
        Predictor->Apply(m, 0.0);
        // The first tick of the stop at which the doors stand half open.
        for (std::int64_t t = 0; t < 480; ++t) {
            // Door opening is in thousandths, so 500 is half open. If no tick qualifies, Tick
            // stays 0 and the test stops at its first assertion.
            std::int32_t permille = 0;
            bool open = false;
            std::int32_t side = 0;
            if (Predictor->TryGetDoorState(BusId, static_cast<double>(t), false, permille, open, side) &&
                permille >= 500) {
                Tick = t;
                break;
            }
        }
        // Ties the tick found to the time every draw is given, so the clock reads exactly that
        // tick at SceneNow.
        State.TransitClock.Anchor(Tick, SceneNow);
        std::array<float, 3> p{};
        float pitch = 0.0f;
        // Writes BusYaw, which Along and Across read, so it has to come before the first use of
        // either. The pitch isn't kept.
        Predictor->TryGetPose(BusId, static_cast<double>(Tick), p, BusYaw, pitch);
        BusAt = glm::vec3(p[0], p[1], p[2]);
        // The bus gets no snapshot, unlike the actors added through Place; its pose comes from the
        // predictor.
        State.Scene.GetOrAddActor(BusId, 3);

        // Seen from the side, a little above: the bus in the middle, all else in front of it.
        Eye = BusAt + glm::vec3(0.0f, 18.0f, 0.0f) + Across() * 75.0f;
        State.Player.Feet = BusAt + Across() * 22.0f + Along() * -6.0f;
        State.Player.Yaw = BusYaw;
        Place(61, 0, Across() * 20.0f + Along() * -10.0f, 0);
        Place(62, 1, Across() * 24.0f + Along() * -2.0f, 2000);
        Place(71, 7, Across() * 40.0f + Along() * -22.0f, 1600);
        Place(72, 8, Across() * 30.0f + Along() * 8.0f, 1600);
    }

    // Along and Across are level unit vectors at right angles. At yaw 0 they are (0, 0, -1) and
    // (1, 0, 0).
    glm::vec3 Along() const { return {-std::sin(BusYaw), 0.0f, -std::cos(BusYaw)}; }
    glm::vec3 Across() const { return {std::cos(BusYaw), 0.0f, -std::sin(BusYaw)}; }

    // The offset is from the bus, not from the world's origin. Coordinates are stored in 256ths,
    // so 1.5 becomes 384. The snapshot is five seconds old when drawn and the actor's only one, so
    // there is no second position to move towards.
    void Place(std::int64_t id, std::uint8_t kind, const glm::vec3& offset, std::uint16_t yawMr)
    {
        const glm::vec3 p = BusAt + offset;
        State.Scene.GetOrAddActor(id, kind).PushSnapshot(SceneNow - 5.0, 0, static_cast<std::int64_t>(p.x * 256.0f),
                                                         static_cast<std::int64_t>(p.y * 256.0f),
                                                         static_cast<std::int64_t>(p.z * 256.0f), yawMr, 0);
    }

    std::unique_ptr<Client::World::TransitPredictor> Predictor;
    Client::AppState State;
    std::int64_t Tick = 0;
    float BusYaw = 0.0f;
    glm::vec3 BusAt{0.0f};
    glm::vec3 Eye{0.0f};
};

// Draws the whole frame in the order the passes need: shadow map, people and vehicles, solid
// panels, glass. It then puts the OpenGL state back, so a second call starts as the first did.
RgbImage DrawScene(PassScene& scene)
{
    Client::AppRenderers renderers;
    renderers.Load(SceneWidth, SceneHeight);
    // Hands out the predictor without ownership; the scene keeps it and must outlive the poses.
    Client::VehiclePoses poses(scene.State, [&scene] { return scene.Predictor.get(); });
    // No world, the scene's tick, the avatar shown.
    struct SceneTicks final : Client::SceneInputs {
        explicit SceneTicks(const PassScene& scene) : Scene(scene) {}
        const Client::BuiltWorld* World() const override { return nullptr; }
        // The same tick that the transit clock is anchored to, so both sources of time agree on
        // where the bus and its doors are.
        double SimTicks() override { return static_cast<double>(Scene.Tick); }
        bool AvatarHidden() const override { return false; }
        const PassScene& Scene;
    } inputs{scene};
    Client::ScenePasses passes(scene.State, poses, renderers, inputs);
    const glm::vec3 eye = scene.Eye;
    // One direction serves both the lighting and the shadow map; with two different ones the
    // shadows would not fit the lit sides.
    const glm::vec3 sun = glm::normalize(glm::vec3(0.45f, 0.8f, 0.35f));
    Client::Rendering::SceneLighting lighting;
    lighting.SunDir = sun;
    lighting.SunColor = {1.0f, 0.95f, 0.85f};
    lighting.Ambient = {0.34f, 0.38f, 0.46f};
    lighting.ShadowsEnabled = true;

    Client::Rendering::SunShadowMap& shadow = *renderers.SunShadow();
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    shadow.Begin(sun, glm::dvec3(eye));
    // The shadow casters are drawn before the colour pass because that pass samples the finished
    // map.
    passes.RenderActorShadows(shadow.LightViewProj(), eye, SceneNow);
    passes.RenderVehicleShadows(shadow.LightViewProj(), eye, SceneNow);
    shadow.End(SceneWidth, SceneHeight);
    lighting.ShadowMatrix = shadow.ShadowMatrix();

    Kestrelmoor::Tests::DepthTarget target(SceneWidth, SceneHeight, Background.r, Background.g, Background.b);
    EXPECT_TRUE(target.IsComplete());
    // Texture unit 1 is where SceneLighting points its uShadowMap sampler. Unit 0 is made active
    // again afterwards so that later texture binds don't replace the shadow map.
    shadow.BindTexture(GL_TEXTURE1);
    glActiveTexture(GL_TEXTURE0);
    // The eye sits at the origin and the world is shifted by -eye, as in the panel positions
    // below. This keeps the numbers small, and a panel placed without the shift would land in the
    // wrong spot.
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), scene.BusAt + glm::vec3(0, 4, 0) - eye, glm::vec3(0, 1, 0));
    const glm::mat4 viewProjection =
        glm::perspective(glm::radians(50.0f), static_cast<float>(SceneWidth) / SceneHeight, 0.2f, 1000.0f) * view;

    passes.DrawPeople(viewProjection, lighting, eye, SceneNow);
    passes.DrawVehicles(viewProjection, lighting, 0.0f, eye, SceneNow);
    // The ground, then a lift car between its floors 1 and 2 and two building doors half open, all
    // through the vehicle renderer's panels.
    Client::Rendering::VehicleRenderer& vehicles = *renderers.Vehicles();
    // A slab of 400 x 1 x 400 with its corner 200 out on both axes and 1 down, so it is centred
    // under the bus with its top at the bus's height. DrawPanel takes no camera or lighting, so it
    // follows DrawVehicles, which receives both.
    vehicles.DrawPanel(glm::translate(glm::mat4(1.0f), scene.BusAt - glm::vec3(200.0f, 1.0f, 200.0f) - eye),
                       {400.0f, 1.0f, 400.0f}, {0.42f, 0.45f, 0.40f});
    const glm::vec3 liftAt = scene.BusAt + scene.Across() * 14.0f + scene.Along() * 36.0f;
    // Floor rounds down for negative coordinates too: -3.5 gives -4, where a plain cast would give
    // -3.
    const auto x = static_cast<std::int64_t>(std::floor(liftAt.x));
    const auto z = static_cast<std::int64_t>(std::floor(liftAt.z));
    const auto y = static_cast<std::int64_t>(std::floor(scene.BusAt.y));
    const WorldGen::Structures::LiftLayout lift(9, 1, x, x + 5, z, z + 5, y - 10, 8, 3, x + 6, z, false, 5, 6, 1, 0);
    std::vector<ScenePasses::Panel> panels;
    ScenePasses::LiftPanels(lift, Simulation::LiftSample{12 * 256, 0, -1, false}, eye, panels);
    Client::Scene::DoorPanel door;
    door.Height = 10.0f;
    door.Width = 4.0f;
    door.Open01 = 0.5f;
    door.Color = {0.55f, 0.32f, 0.18f};
    door.Base = scene.BusAt + scene.Across() * 16.0f + scene.Along() * -34.0f;
    door.Slide = true;
    ScenePasses::DoorPanels(door, eye, panels);
    // The same door is reused 8 units further along, at -42, with Slide off, so both ways of
    // opening are in the picture.
    door.Base += scene.Along() * -8.0f;
    door.Slide = false;
    door.Color = {0.3f, 0.45f, 0.6f};
    ScenePasses::DoorPanels(door, eye, panels);
    for (const ScenePasses::Panel& panel : panels)
        vehicles.DrawPanel(panel.Base, panel.Size, panel.Colour);
    // Glass comes after the solid panels so that they can be seen through it.
    vehicles.DrawGlassPass();
    glFinish();
    RgbImage image = target.Read();

    glUseProgram(0);
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // Comes after the image has been read, and while the context is still there.
    renderers.Release();
    return image;
}

class ScenePassesGlTest : public GlTest {};

TEST_F(ScenePassesGlTest, AFixedSceneThroughThePassesMatchesItsGolden)
{
    PassScene scene;
    // Guards the search in PassScene: without a half-open tick the picture would show another
    // moment.
    ASSERT_GT(scene.Tick, 0);
    const RgbImage image = DrawScene(scene);
    ASSERT_EQ(image.Width, SceneWidth);
    // Something stands where the bus is: the image centre is not the background.
    const std::array<int, 3> centre = image.At(SceneWidth / 2, SceneHeight / 2);
    // The background's red and blue are 140 and 229. A centre of 120 and 215 differs by 20 + 14 =
    // 34 and passes, so an empty frame fails even before the golden image is consulted.
    EXPECT_GT(std::abs(centre[0] - static_cast<int>(Background.r * 255.0f)) +
                  std::abs(centre[2] - static_cast<int>(Background.b * 255.0f)),
              30);
    EXPECT_LE(Kestrelmoor::Tests::CompareWithGolden(image, GoldenPath, 60), 60);
    // The same scene again gives the same picture.
    PassScene again;
    // Builds a new scene as well as drawing it, and allows no difference at all. State left over
    // from the first drawing, or a dependence on real time, would show up here.
    EXPECT_EQ(Kestrelmoor::Tests::CountDifferences(DrawScene(again), image, 0), 0);
}

} // namespace
