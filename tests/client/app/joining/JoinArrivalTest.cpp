/*
 * Covers how an arriving player is brought into the world: by a camera flight, by a fade through
 * black or by being placed at once. The choice combines the options, the seed's pregeneration
 * marker, the title menu's state and the distance between the start and end eyes. Markers are
 * written to a fixture directory first, because the classification depends on finding them. The
 * last test covers the boom, the offset from the player to the camera, which sets where the end
 * eye stands.
 */
#include "client/app/joining/JoinArrival.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <glm/geometric.hpp>
#include <gtest/gtest.h>

#include "client/config/ClientOptions.hpp"
#include "client/state/PregenMarker.hpp"
#include "fixtures/SmallPregenWorld.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using J = JoinArrival;

Protocol::Messages::WelcomeMsg Welcome(std::int64_t seed, std::int64_t x, std::int64_t z)
{
    Protocol::Messages::WelcomeMsg w;
    w.Seed = seed;
    w.SpawnX = x;
    w.SpawnY = 60;
    w.SpawnZ = z;
    return w;
}

// The seed's marker: a disc of radius 3000 around (0, 0), pregenerated around a station at
// (1000, 40, 0).
void WriteMarker(std::uint64_t seed)
{
    TestFixtures::MarkerOf(seed, 0, 0, 3000, {1000, 40, 0}).Write();
}

TEST(JoinArrivalTest, ClassifiesByMarkerMenuAndDistance)
{
    TestFixtures::StateDirectory dir;
    WriteMarker(5);
    // The offset from the end target to the end eye.
    const glm::vec3 boom(0, 10, 20);
    // The spawn (1600, 61, 0) seen from the station: the overlook stands 96 beyond the station,
    // away from the spawn, at (904, 96, 0); the end eye is (1600, 73.5, 20), 697 voxels off.
    const JoinFlight::Pose menuCamera{{1590, 70, 10}, {1600, 60, 0}}; // 14.6 from the end eye
    struct Case {
        const char* Name;
        std::vector<std::string> Args;
        Protocol::Messages::WelcomeMsg Welcome;
        bool Menu;
        // The seed of the world behind the menu. Its camera can serve as the start pose when this
        // equals the welcome's seed.
        std::optional<std::uint64_t> MenuSeed;
        std::optional<JoinFlight::Pose> MenuCamera;
        float NearMax;
        J::Kind Class;
        // Empty where the poses are left unchecked.
        std::optional<glm::vec3> StartEye;
    };
    // The same 697 voxels pass a limit of 2000 and fail one of 500. A spawn that is too far or
    // uncovered is placed directly outside the menu, but fades when it comes from the menu of
    // another seed. X = 2950 lies inside the disc of 3000 and still counts as uncovered, because
    // of the margin at its rim. Scripted, first-person and --no-pregen starts are placed directly
    // even though the marker covers the spawn.
    const std::vector<Case> cases = {
        {"a covered spawn near the station flies",
         {},
         Welcome(5, 1600, 0),
         false,
         {},
         {},
         2000,
         J::GentleFlight,
         glm::vec3(904, 96, 0)},
        {"scripted", {"--smoke", "10"}, Welcome(5, 1600, 0), false, {}, {}, 2000, J::PlaceDirectly, {}},
        {"first person", {"--first-person"}, Welcome(5, 1600, 0), false, {}, {}, 2000, J::PlaceDirectly, {}},
        {"no pregeneration", {"--no-pregen"}, Welcome(5, 1600, 0), true, 5, menuCamera, 2000, J::PlaceDirectly, {}},
        {"covered but beyond the near limit",
         {},
         Welcome(5, 1600, 0),
         false,
         {},
         {},
         500,
         J::PlaceDirectly,
         glm::vec3(904, 96, 0)},
        {"the same from the menu of another seed fades",
         {},
         Welcome(5, 1600, 0),
         true,
         6,
         menuCamera,
         500,
         J::FadeThroughBlack,
         glm::vec3(904, 96, 0)},
        {"the menu of the same seed starts from its camera, too close to fly",
         {},
         Welcome(5, 1600, 0),
         true,
         5,
         menuCamera,
         2000,
         J::PlaceDirectly,
         glm::vec3(1590, 70, 10)},
        {"outside the marker's disc less the margin",
         {},
         Welcome(5, 2950, 0),
         false,
         {},
         {},
         5000,
         J::PlaceDirectly,
         {}},
        {"outside it from the menu fades", {}, Welcome(5, 2950, 0), true, 6, {}, 5000, J::FadeThroughBlack, {}},
        {"no marker for the seed", {}, Welcome(7, 10, 0), false, {}, {}, 2000, J::PlaceDirectly, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const ClientOptions options = ClientOptions::Parse(c.Args);
        const J::Result result = J::Classify(options, c.Welcome, {boom, c.Menu, c.MenuSeed, c.MenuCamera, c.NearMax});
        EXPECT_EQ(result.Class, c.Class);
        if (c.StartEye) {
            EXPECT_NEAR(result.Start.Eye.x, c.StartEye->x, 1e-3f);
            EXPECT_NEAR(result.Start.Eye.y, c.StartEye->y, 1e-3f);
            EXPECT_NEAR(result.Start.Eye.z, c.StartEye->z, 1e-3f);
            // The target is 3.5 above the welcome's height: 60 becomes 63.5.
            const glm::vec3 target(c.Welcome.SpawnX, 63.5f, c.Welcome.SpawnZ);
            EXPECT_EQ(result.End.Target, target);
            EXPECT_EQ(result.End.Eye, target + boom);
        }
    }
}

TEST(JoinArrivalTest, ASpawn31VoxelsFromTheStartEyeIsPlaced)
{
    TestFixtures::StateDirectory dir;
    WriteMarker(5);
    // The end eye is (1600, 63.5, 0) + boom (0, 0, 0); the menu camera 31 and 33 voxels off.
    for (const auto& [off, expected] : {std::pair{31.0f, J::PlaceDirectly}, std::pair{33.0f, J::GentleFlight}}) {
        // The camera differs from the end eye along X alone, so the distance is exactly the
        // offset: 1631 - 1600 = 31. The shortest flight therefore lies between 31 and 33 voxels.
        // The menu's seed must match the welcome's, or this camera would not be the start.
        const JoinFlight::Pose camera{{1600 + off, 63.5f, 0}, {1600, 60, 0}};
        const J::Result result =
            J::Classify(ClientOptions::Parse({}), Welcome(5, 1600, 0), {{0, 0, 0}, true, 5, camera, 2000});
        EXPECT_EQ(result.Class, expected) << off;
    }
}

TEST(JoinArrivalTest, ArrivalBoomFollowsTheSpawnYawOrTheCurrentBoom)
{
    const glm::vec3 current = glm::normalize(glm::vec3(1, 1, 0));
    // A yaw of 0 keeps the current direction and scales it to the length: 28 × 0.7071 = 19.799 on
    // both axes.
    const glm::vec3 kept = J::ArrivalBoom(0, current, 28);
    EXPECT_NEAR(kept.x, 19.799f, 1e-3f);
    EXPECT_NEAR(kept.y, 19.799f, 1e-3f);
    // The yaw is in thousandths of a radian, and the camera is raised by 0.45 radians, giving
    // about (25.21, 12.18, 0). Rounding π/2 to 1571 leaves about 0.005 in Z, hence the looser
    // tolerance there; the height does not depend on the yaw.
    const glm::vec3 east = J::ArrivalBoom(1571, current, 28); // yaw π/2: towards +X
    EXPECT_NEAR(east.x, 28 * std::cos(0.45f), 1e-2f);
    EXPECT_NEAR(east.y, 28 * std::sin(0.45f), 1e-3f);
    EXPECT_NEAR(east.z, 0.0f, 1e-2f);
}

} // namespace
} // namespace Kestrelmoor::Client
