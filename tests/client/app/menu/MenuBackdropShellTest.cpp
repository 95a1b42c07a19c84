/*
 * Checks the path of the menu's background traffic: MenuBackdrop::Plan picks units from a rail and
 * a bus network, and PlaceUnits hands the plan to a TransitPredictor and puts one actor per car
 * into a GameScene. The test then asks the same predictor for the poses and compares them with the
 * actors. The ids that PlaceUnits fills in tie the two together and are what a caller needs to
 * remove the actors again.
 */
#include "client/app/menu/MenuBackdropShell.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "client/menu/MenuBackdrop.hpp"
#include "client/scene/GameScene.hpp"
#include "client/world/TransitPredictor.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "simulation/RailLineKind.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::FixtureLoopNetwork;
using TestFixtures::FixtureRailNetwork;

// A station with a cross-country line and a city line, and one bus loop near by.
struct BackdropNetworks {
    std::shared_ptr<FixtureRailNetwork> Rail = std::make_shared<FixtureRailNetwork>();
    std::shared_ptr<FixtureLoopNetwork> Buses = std::make_shared<FixtureLoopNetwork>();

    BackdropNetworks()
    {
        Simulation::RailStation a;
        a.Id = 10;
        a.Platform = {100, 50, 0};
        Rail->Add(a);
        Rail->Add(TestFixtures::MakeRailRoute(3, 10, 30, {{100, 50, 0}, {100, 50, -3000}}, {}, false,
                                              Simulation::RailLineKind::CrossCountry));
        // Both tracks start at the platform of station 10. This one names no line kind and so
        // takes the helper's default.
        Rail->Add(TestFixtures::MakeRailRoute(5, 10, 20, {{100, 50, 0}, {2000, 50, 0}}, {}));
        Buses->Add(TestFixtures::MakeSquareLoop(7, -200, 40, -200, 300));
    }
};

TEST(MenuBackdropShellTest, EveryPredictedCarOfThePlanGetsOneSnapshotWithItsVariant)
{
    const BackdropNetworks networks;
    const MenuTransitPlan plan = MenuBackdrop::Plan(*networks.Rail, *networks.Buses, 0, 0, 1337);
    ASSERT_GT(plan.TrainCount(), 0);
    ASSERT_EQ(plan.BusCount(), 1);
    World::TransitPredictor predictor(networks.Rail, networks.Buses, nullptr);
    Scene::GameScene scene;
    std::vector<std::int64_t> ids;
    // 12.5 is the time stamped on the snapshots and 1000.0 the tick the poses are taken at; the
    // checks below use them separately.
    MenuBackdropShell::PlaceUnits(plan, predictor, scene, 12.5, 1000.0, ids);

    std::int32_t cars = 0;
    for (const MenuTransitUnit& unit : plan.Units)
        cars += unit.Cars;
    ASSERT_EQ(static_cast<std::int32_t>(ids.size()), cars) << "every car has a pose at the tick";
    EXPECT_EQ(scene.Actors().size(), ids.size());
    for (const MenuTransitUnit& unit : plan.Units) {
        std::vector<std::uint8_t> variants;
        for (std::int32_t car = 0; car < unit.Cars; ++car) {
            // Kind 2 gives each car its own actor id, made from the vehicle id and the car index.
            // Other kinds use the vehicle id itself, which is one id per unit and so fits a single
            // car.
            const std::int64_t id = unit.Entry.Kind == 2
                                        ? World::TransitPredictor::CarActorId(unit.Entry.VehicleId, car)
                                        : unit.Entry.VehicleId;
            const Scene::ActorVisual* actor = scene.Find(id);
            ASSERT_NE(actor, nullptr);
            EXPECT_EQ(actor->Kind(), unit.Entry.Kind);
            EXPECT_EQ(actor->SnapshotCount(), 1);
            EXPECT_DOUBLE_EQ(actor->LastTime(), 12.5);
            variants.push_back(actor->Anim());
            // The snapshot stands where the predictor puts the car, in 1/256 voxel.
            std::array<float, 3> at{};
            float yaw = 0.0f;
            float pitch = 0.0f;
            ASSERT_TRUE(predictor.TryGetPose(id, 1000.0, at, yaw, pitch));
            // The cast cuts toward zero: 100.5 voxels gives 25728, and -0.001 gives 0.
            EXPECT_EQ(actor->X(), static_cast<std::int64_t>(at[0] * 256.0));
            EXPECT_EQ(actor->Z(), static_cast<std::int64_t>(at[2] * 256.0));
        }
        // The list also fixes a cross-country train at four cars, with variant 2 at both ends and
        // 1 between.
        if (unit.CrossCountry)
            EXPECT_EQ(variants, (std::vector<std::uint8_t>{2, 1, 1, 2}));
        else
            EXPECT_EQ(variants, std::vector<std::uint8_t>(static_cast<std::size_t>(unit.Cars), 0));
    }
    // The schedule replaced whatever the predictor knew, and removing the actors empties the scene.
    EXPECT_EQ(predictor.VehicleCount(), static_cast<std::int32_t>(plan.Units.size()));
    for (const std::int64_t id : ids)
        EXPECT_TRUE(scene.RemoveActor(id));
    EXPECT_TRUE(scene.Actors().empty());
}

} // namespace
} // namespace Kestrelmoor::Client
