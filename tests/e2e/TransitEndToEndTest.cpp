// The client joined to the loopback test server, which scripts a schedule for a bus of the seed's
// world and snapshots that put it far from where it is predicted: the divergence file of the ride
// log gets rows and the log says the bus turned stale.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "ScriptFile.hpp"
#include "TestServer.hpp"
#include "client/app/ClientMain.hpp"
#include "client/app/GameApp.hpp"
#include "client/world/TransitPredictor.hpp"
#include "fixtures/ServedTestServer.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Seed 4242 has the city Galton on block (0, 0); line 1 is its second bus loop. The schedule and
// the first snapshots come with the welcome, so the bus is compared before the first frame; more
// follow while the smoke run lasts. Every snapshot puts the bus at the origin, hundreds of voxels
// from its loop.
constexpr const char* TransitBusScript = R"(0 TransitScheduleMsg Reset=True Entries=[{VehicleId=119 Kind=3 LineId=1}]
0 ActorSnapshotMsg Tick=600 Actors=[{ActorId=119 Kind=3}]
0 ActorSnapshotMsg Tick=624 Actors=[{ActorId=119 Kind=3}]
100 ActorSnapshotMsg Tick=648 Actors=[{ActorId=119 Kind=3}]
100 ActorSnapshotMsg Tick=672 Actors=[{ActorId=119 Kind=3}]
)";

TEST(TransitEndToEndTest, ABusFarFromItsPredictionTurnsStaleAndFillsTheDivergenceFile)
{
    TestFixtures::StateDirectory data;
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 8;
    config.SpawnY = 40;
    config.SpawnZ = 8;
    TestFixtures::ServedTestServer served(config);
    auto script = TestServer::ParseScript(TransitBusScript);
    ASSERT_TRUE(std::holds_alternative<std::vector<TestServer::ScriptedMessage>>(script));
    served.Server().SetScript(std::get<std::vector<TestServer::ScriptedMessage>>(std::move(script)));
    served.Start();

    const std::filesystem::path rideLog = data.DataDir() / "rides" / "ride.csv";
    std::filesystem::create_directories(rideLog.parent_path());
    std::int32_t stale = -1;
    std::int32_t vehicles = -1;
    std::int32_t snapshots = 0;
    testing::internal::CaptureStdout();
    const std::vector<std::string> args = {"--connect", served.Address(),  "--smoke", "60",         "--window-size",
                                           "320,200",   "--view-distance", "10",      "--ride-log", rideLog.string()};
    const int code = ClientMain::Run(args, [&](GameApp& app) {
        app.Window().Closing.push_back([&app, &stale, &vehicles, &snapshots] {
            if (const World::TransitPredictor* predictor = app.Construction().Predictor()) {
                stale = predictor->StaleCount();
                vehicles = predictor->VehicleCount();
            }
            snapshots = app.Boot().Events().SnapshotCount();
        });
    });
    const std::string out = testing::internal::GetCapturedStdout();
    served.Stop();

    ASSERT_EQ(code, 0) << out;
    EXPECT_EQ(vehicles, 1) << out;
    EXPECT_EQ(stale, 1) << out;
    // Each ride-log row counts the snapshots since the previous one; the counter holds those since
    // the last row.
    std::istringstream rideRows(ReadFile(rideLog));
    std::string rideLine;
    ASSERT_TRUE(std::getline(rideRows, rideLine));
    while (std::getline(rideRows, rideLine)) {
        std::istringstream columns(rideLine);
        std::string column;
        for (int i = 0; i <= 7; ++i)
            std::getline(columns, column, ',');
        snapshots += std::stoi(column);
    }
    EXPECT_GE(snapshots, 2);
    EXPECT_NE(out.find("[predict] 0x0000000000000077 STALE ("), std::string::npos) << out;
    EXPECT_NE(out.find("[predict] divergence "), std::string::npos) << out;

    // The ride log's extension became ".div.csv"; a row per compared snapshot after the header.
    std::istringstream rows(ReadFile(data.DataDir() / "rides" / "ride.div.csv"));
    std::vector<std::string> lines;
    for (std::string line; std::getline(rows, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "t,actor,kind,tick,dxUnits,dyUnits,dzUnits,voxels");
    EXPECT_NE(lines[1].find(",0000000000000077,3,600,"), std::string::npos) << lines[1];
    EXPECT_NE(lines[2].find(",0000000000000077,3,624,"), std::string::npos) << lines[2];
    EXPECT_EQ(static_cast<std::int32_t>(lines.size()) - 1, snapshots);
}

} // namespace
} // namespace Kestrelmoor::Client
