#include "client/rendering/DepartureBoardSystem.hpp"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include "client/rendering/DepartureBoardGpu.hpp"
#include "client/rendering/DepartureBoardText.hpp"
#include "client/world/TransitPredictor.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "fixtures/WaitUntil.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"
#include "simulation/LoopKinematics.hpp"
#include "simulation/TrainKinematics.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Board = DepartureBoardSystem::Board;
using Call = Simulation::DepartureBoard::Call;
using Protocol::Messages::TransitScheduleEntry;
using Protocol::Messages::TransitScheduleMsg;
using Simulation::RailLineKind;
using World::TransitPredictor;

constexpr std::int32_t Ashford = 0x10008;
constexpr std::int32_t Midvale = 0x10010;
constexpr std::int32_t Northam = 0x10018;
constexpr std::int32_t Birchley = 0x20010;
constexpr std::int32_t Cobham = 0x30010;
constexpr std::int32_t Dunmore = 0x40010;
constexpr std::int32_t TrunkRoute = 0x11111;
constexpr std::int32_t ExpressEast = 0x22221;
constexpr std::int32_t ExpressSouth = 0x22222;
constexpr std::int32_t ExpressWest = 0x22223;
constexpr std::int64_t MetroLine = 0x5000;
const std::string AshfordKey = "R" + std::to_string(Ashford);
const std::string MetroKey = "S" + std::to_string(MetroLine) + ":0";

// A rail network that can hold its station look-ups at a gate (those by id, and with
// GateDiscovery those near a point too), or fail them, so the tests see what the boards show
// before and after a job has run.
class GatedRailNetwork final : public WorldGen::Seams::IRailNetwork {
public:
    explicit GatedRailNetwork(std::shared_ptr<const IRailNetwork> inner) : m_inner(std::move(inner)) {}

    std::vector<Simulation::RailStation> StationsNear(std::int64_t x, std::int64_t z,
                                                      std::int64_t radius) const override
    {
        if (GateDiscovery)
            Pass();
        return m_inner->StationsNear(x, z, radius);
    }
    std::optional<Simulation::RailStation> StationById(std::int32_t id) const override
    {
        Pass();
        if (Failing)
            throw std::runtime_error("station table unavailable");
        return m_inner->StationById(id);
    }
    WorldGen::Seams::RailRouteList RoutesFrom(std::int32_t stationId) const override
    {
        return m_inner->RoutesFrom(stationId);
    }
    std::vector<Simulation::RailRoute> RoutesInBox(std::int64_t minX, std::int64_t minZ, std::int64_t maxX,
                                                   std::int64_t maxZ) const override
    {
        return m_inner->RoutesInBox(minX, minZ, maxX, maxZ);
    }

    void Close()
    {
        std::lock_guard guard(m_mutex);
        m_open = false;
    }
    void Open()
    {
        std::lock_guard guard(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

    std::atomic<bool> Failing{false};
    std::atomic<bool> GateDiscovery{false};

private:
    void Pass() const
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }

    std::shared_ptr<const IRailNetwork> m_inner;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    bool m_open = true;
};

// Ashford at the west end of a trunk line to Birchley with two stations between; three express
// lines leave Ashford east, south and west. A metro square loop lies south-west of it.
struct BoardWorld {
    std::shared_ptr<TestFixtures::FixtureRailNetwork> Fixture = std::make_shared<TestFixtures::FixtureRailNetwork>();
    std::shared_ptr<GatedRailNetwork> Rail = std::make_shared<GatedRailNetwork>(Fixture);
    std::shared_ptr<TestFixtures::FixtureLoopNetwork> Metro = std::make_shared<TestFixtures::FixtureLoopNetwork>();

    BoardWorld()
    {
        Fixture->Add(Simulation::RailStation{Ashford, 0, 0, {0, 40, 0}, "Ashford"});
        Fixture->Add(Simulation::RailStation{Midvale, 0, 0, {1000, 40, 7}, "Midvale"});
        Fixture->Add(Simulation::RailStation{Northam, 0, 0, {2000, 40, 7}, "Northam"});
        Fixture->Add(Simulation::RailStation{Birchley, 0, 0, {3000, 40, 0}, "Birchley"});
        Fixture->Add(Simulation::RailStation{Cobham, 0, 0, {0, 40, 3000}, "Cobham"});
        Fixture->Add(Simulation::RailStation{Dunmore, 0, 0, {-3000, 40, 0}, "Dunmore"});
        Fixture->Add(TestFixtures::MakeRailRoute(TrunkRoute, Ashford, Birchley,
                                                 {{0, 40, 0}, {1000, 40, 0}, {2000, 40, 0}, {3000, 40, 0}}, {1, 2}));
        Fixture->Add(TestFixtures::MakeRailRoute(ExpressEast, Ashford, Birchley, {{0, 40, 0}, {3000, 40, 0}}, {}, false,
                                                 RailLineKind::CrossCountry));
        Fixture->Add(TestFixtures::MakeRailRoute(ExpressSouth, Ashford, Cobham, {{0, 40, 0}, {0, 40, 3000}}, {}, false,
                                                 RailLineKind::CrossCountry));
        Fixture->Add(TestFixtures::MakeRailRoute(ExpressWest, Ashford, Dunmore, {{0, 40, 0}, {-3000, 40, 0}}, {}, false,
                                                 RailLineKind::CrossCountry));
        Metro->Add(TestFixtures::MakeSquareLoop(MetroLine, -900, -30, -900, 800));
    }

    DepartureBoardSystem::Networks Nets() const { return {Rail, Metro}; }
    TransitPredictor Predictor() const { return TransitPredictor(Rail, nullptr, Metro); }
};

TransitScheduleEntry Vehicle(std::int64_t id, std::uint8_t kind, std::int64_t line, std::int64_t phase = 0)
{
    TransitScheduleEntry e;
    e.VehicleId = id;
    e.Kind = kind;
    e.LineId = line;
    e.StationA = Ashford;
    e.DwellTicks = 3600;
    e.PhaseOffsetTicks = phase;
    return e;
}

TransitScheduleMsg Schedule(std::vector<TransitScheduleEntry> entries)
{
    TransitScheduleMsg m;
    m.Entries = std::move(entries);
    return m;
}

// Waits for a condition the job queue brings about; the guard only stops a hung queue.
testing::AssertionResult WaitUntil(const std::function<bool()>& done)
{
    return TestFixtures::WaitUntil(done, "the board job queue");
}

// Frames of one system at a time that advances by hand.
struct Frames {
    DepartureBoardSystem System{DepartureBoardSystem::WithoutGl{}};
    DepartureBoardSystem::Networks Nets;
    const TransitPredictor* Predictor = nullptr;
    glm::vec3 Eye{0.5f, 52.0f, 20.0f};
    double Now = 100.0;

    void Run(std::int64_t ticks, double step = 0.05)
    {
        System.UpdateAndDraw(Nets, Predictor, glm::mat4(1.0f), Eye, Now, ticks, {});
        Now += step;
    }
    bool Idle()
    {
        return WaitUntil([&] { return System.JobsInFlight() == 0; });
    }
    // A frame that discovers, then one that takes the board in and fills it.
    const Board& TakeIn(const std::string& key, std::int64_t ticks)
    {
        Run(ticks);
        EXPECT_TRUE(Idle());
        Run(ticks);
        const auto it = System.Boards().find(key);
        if (it == System.Boards().end())
            throw std::runtime_error("no board " + key);
        return *it->second;
    }
    // Lets the name jobs finish and rebuilds the content with what they found.
    void Resolve(std::int64_t ticks)
    {
        EXPECT_TRUE(Idle());
        Now += DepartureBoardSystem::ContentInterval;
        Run(ticks);
    }
};

// The calls of every predicted train at the station's stop, soonest first (the board's order).
std::vector<std::pair<Call, Simulation::RailRoute>> CallsAt(const TransitPredictor& predictor,
                                                            const Core::Worlds::VoxelCoord& site, std::int64_t now)
{
    std::vector<TransitPredictor::RailUnit> units;
    predictor.CollectRailUnits(units);
    std::vector<std::pair<Call, Simulation::RailRoute>> calls;
    for (const auto& unit : units) {
        const std::int32_t stop = Simulation::DepartureBoard::FindStopIndex(*unit.Train, site, 192);
        if (stop < 0)
            continue;
        std::vector<Call> c;
        const std::int64_t hold = (unit.Anchor.Flags & 1) != 0 ? unit.Anchor.HoldStartedTicks : -1;
        Simulation::DepartureBoard::CollectTrainCalls(*unit.Train, unit.Anchor.PhaseOffsetTicks,
                                                      unit.Anchor.TimeShiftTicks, hold, now, stop, 576000, c);
        for (const Call& call : c)
            calls.emplace_back(call, unit.Route);
    }
    std::stable_sort(calls.begin(), calls.end(),
                     [](const auto& a, const auto& b) { return a.first.ArriveTick < b.first.ArriveTick; });
    return calls;
}

std::string TerminalName(const Simulation::RailRoute& route, std::int32_t direction)
{
    const std::int32_t id = direction >= 0 ? route.StationB : route.StationA;
    switch (id) {
    case Ashford: return "ASHFORD";
    case Birchley: return "BIRCHLEY";
    case Cobham: return "COBHAM";
    default: return "DUNMORE";
    }
}

TEST(DepartureBoardSystemTest, ContentBeforeTheRulesNoServiceInTheBorderAwaitingDataAndNoDepartures)
{
    BoardWorld world;
    {
        // Every route of Ashford leaves a border of 10 voxels around a far point.
        Frames f;
        f.Nets = world.Nets();
        f.System.SetBorder(100000, 100000, 10);
        const Board& board = f.TakeIn(AshfordKey, 5000);
        EXPECT_TRUE(board.NoServiceInBorder);
        EXPECT_EQ(board.Rows[1], "  NO SERVICE AT THIS PLATFORM   ");
        EXPECT_EQ(board.Rows[0], "");
        EXPECT_EQ(board.Marquee, "");
    }
    {
        // Unsynchronised transit time.
        Frames f;
        f.Nets = world.Nets();
        const Board& board = f.TakeIn(AshfordKey, -1);
        EXPECT_FALSE(board.NoServiceInBorder);
        EXPECT_EQ(board.Name, "ASHFORD");
        EXPECT_EQ(board.Rows[1], "  AWAITING SERVICE DATA");
        EXPECT_EQ(board.Marquee, "ASHFORD - WELCOME");
    }
    {
        // No predictor: no calls.
        Frames f;
        f.Nets = world.Nets();
        const Board& rail = f.TakeIn(AshfordKey, 5000);
        EXPECT_EQ(rail.Rows[1], "        NO SCHEDULED DEPARTURES");
        EXPECT_EQ(rail.Marquee, "ASHFORD - NO REAL TIME SERVICE INFORMATION AVAILABLE");
        EXPECT_EQ(rail.AmberChars, (std::vector<std::int32_t>{-1, -1, -1, -1}));
        f.Eye = {-900.0f, -17.0f, -900.0f};
        const Board& metro = f.TakeIn(MetroKey, 5000);
        EXPECT_EQ(metro.Rows[0], "LOOP 20480              ");
        EXPECT_EQ(metro.Rows[1], " NO TRAINS SCHEDULED");
        EXPECT_EQ(metro.Marquee, "GOOD SERVICE OPERATING ON THIS LINE");
    }
}

TEST(DepartureBoardSystemTest, ARailBoardShowsTheThreeEarliestCallsAcrossAllTrains)
{
    BoardWorld world;
    TransitPredictor predictor = world.Predictor();
    // Express lines never show a last service, so every row is an ordinary one.
    predictor.Apply(
        Schedule({Vehicle(1, 2, ExpressEast, 0), Vehicle(2, 2, ExpressSouth, 9000), Vehicle(3, 2, ExpressWest, 23000)}),
        0.0);
    Frames f;
    f.Nets = world.Nets();
    f.Predictor = &predictor;
    constexpr std::int64_t now = 50000;
    f.TakeIn(AshfordKey, now);
    f.Resolve(now);
    const Board& board = *f.System.Boards().at(AshfordKey);

    const auto calls = CallsAt(predictor, {0, 40, 0}, now);
    ASSERT_GE(calls.size(), 3u);
    // The rows come from more than one train.
    EXPECT_TRUE(calls[0].second.Id != calls[1].second.Id || calls[1].second.Id != calls[2].second.Id);
    for (std::size_t i = 0; i < 3; ++i) {
        const auto& [call, route] = calls[i];
        EXPECT_EQ(board.Rows[i],
                  DepartureBoardText::RailRow(now, call, TerminalName(route, call.DirSign), f.System.TimeScale()))
            << i;
        EXPECT_EQ(board.AmberChars[i], 25) << i;
    }
    // The marquee belongs to the soonest call; an express line calls nowhere between its ends.
    EXPECT_EQ(board.Marquee, "NON-STOP SERVICE TO " + TerminalName(calls[0].second, calls[0].first.DirSign) + ".");
}

// The first tick from which the train's next call at Ashford comes before the next freight window
// and its following call after it.
std::int64_t LastServiceTick(const TransitPredictor& predictor)
{
    for (std::int64_t t = 0; t < 4000000; t += 240) {
        const auto calls = CallsAt(predictor, {0, 40, 0}, t);
        const std::int64_t window = Simulation::DepartureBoard::NextFreightWindowStart(t);
        if (calls.size() >= 2 && calls[0].first.ArriveTick < window && calls[1].first.ArriveTick >= window)
            return t;
    }
    return -1;
}

TEST(DepartureBoardSystemTest, ALastServiceComesBeforeTheNextWindowAndNeverOnExpressOrHeldTrains)
{
    BoardWorld world;
    struct Case {
        std::int32_t Route;
        bool Held;
        bool LastService;
    };
    for (const Case c :
         {Case{TrunkRoute, false, true}, Case{ExpressEast, false, false}, Case{TrunkRoute, true, false}}) {
        TransitPredictor predictor = world.Predictor();
        predictor.Apply(Schedule({Vehicle(1, 2, c.Route)}), 0.0);
        const std::int64_t now = LastServiceTick(predictor);
        ASSERT_GE(now, 0) << c.Route;
        if (c.Held) {
            // The same train held from that tick on.
            TransitScheduleEntry held = Vehicle(1, 2, c.Route);
            held.Flags = 1;
            held.HoldStartedTicks = now;
            predictor.Apply(Schedule({held}), 0.0);
        }
        Frames f;
        f.Nets = world.Nets();
        f.Predictor = &predictor;
        f.TakeIn(AshfordKey, now);
        f.Resolve(now);
        const Board& board = *f.System.Boards().at(AshfordKey);
        const auto calls = CallsAt(predictor, {0, 40, 0}, now);
        ASSERT_FALSE(calls.empty());
        const Call& first = calls[0].first;
        const std::string destination = TerminalName(calls[0].second, first.DirSign);
        if (c.LastService) {
            EXPECT_EQ(board.Rows[0], DepartureBoardText::RailLastServiceRow(first, destination));
            EXPECT_EQ(board.AmberChars[0], -1);
        } else {
            EXPECT_EQ(board.Rows[0], DepartureBoardText::RailRow(now, first, destination, 24)) << c.Route;
            EXPECT_EQ(board.AmberChars[0], c.Held ? -1 : 25);
        }
        if (c.Held) {
            EXPECT_TRUE(board.Rows[0].ends_with("DELAYED"));
        }
    }
}

TEST(DepartureBoardSystemTest, NamesShowPlaceholdersUntilTheirJobsHaveRunOnceEach)
{
    BoardWorld world;
    TransitPredictor predictor = world.Predictor();
    // Two trains of the trunk line ask for the same names.
    predictor.Apply(Schedule({Vehicle(1, 2, TrunkRoute, 0), Vehicle(2, 2, TrunkRoute, 20000)}), 0.0);
    constexpr std::int64_t now = 1000;
    const auto calls = CallsAt(predictor, {0, 40, 0}, now);
    ASSERT_FALSE(calls.empty());
    // At the west end every train leaves eastward.
    ASSERT_EQ(calls[0].first.DirSign, 1);

    Frames f;
    f.Nets = world.Nets();
    f.Predictor = &predictor;
    testing::internal::CaptureStdout();
    f.Run(now);
    ASSERT_TRUE(f.Idle());
    world.Rail->Close();
    f.Run(now);
    const Board& board = *f.System.Boards().at(AshfordKey);
    EXPECT_NE(board.Rows[0].find(" OUTBOUND "), std::string::npos) << board.Rows[0];
    EXPECT_EQ(board.Marquee, "SERVICE TO OUTBOUND.");
    // Later rebuilds while the job waits ask for nothing new.
    for (int i = 0; i < 3; ++i) {
        f.Now += DepartureBoardSystem::ContentInterval;
        f.Run(now);
    }
    EXPECT_EQ(board.Marquee, "SERVICE TO OUTBOUND.");
    world.Rail->Open();
    f.Resolve(now);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(board.Rows[0].find(" BIRCHLEY "), std::string::npos) << board.Rows[0];
    EXPECT_EQ(board.Marquee, "CALLING AT: MIDVALE AND NORTHAM. TERMINATING AT BIRCHLEY.");
    const std::string resolved =
        "[boards] destination resolved: route " + std::to_string(TrunkRoute) + " dir 1 -> 'BIRCHLEY'\n";
    const auto first = out.find(resolved);
    EXPECT_NE(first, std::string::npos) << out;
    EXPECT_EQ(out.find(resolved, first + 1), std::string::npos) << out;
}

// Another world whose ids meet the first one's: its Ashford and Birchley ids name Greywater and
// Holloway, joined by the trunk route's id without stops between, and it has no metro.
struct OtherBoardWorld {
    std::shared_ptr<TestFixtures::FixtureRailNetwork> Fixture = std::make_shared<TestFixtures::FixtureRailNetwork>();
    std::shared_ptr<GatedRailNetwork> Rail = std::make_shared<GatedRailNetwork>(Fixture);
    std::shared_ptr<TestFixtures::FixtureLoopNetwork> Metro = std::make_shared<TestFixtures::FixtureLoopNetwork>();

    OtherBoardWorld()
    {
        Fixture->Add(Simulation::RailStation{Ashford, 0, 0, {0, 40, 0}, "Greywater"});
        Fixture->Add(Simulation::RailStation{Birchley, 0, 0, {3000, 40, 0}, "Holloway"});
        Fixture->Add(TestFixtures::MakeRailRoute(TrunkRoute, Ashford, Birchley, {{0, 40, 0}, {3000, 40, 0}}, {}));
    }

    DepartureBoardSystem::Networks Nets() const { return {Rail, Metro}; }
    TransitPredictor Predictor() const { return TransitPredictor(Rail, nullptr, Metro); }
};

// The boards by key with their names.
std::vector<std::string> Shown(const DepartureBoardSystem& system)
{
    std::vector<std::string> shown;
    for (const auto& [key, board] : system.Boards())
        shown.push_back(key + " " + board->Name);
    return shown;
}

TEST(DepartureBoardSystemTest, AnotherWorldShowsNoneOfTheOldWorldsBoardsOrNamesNotEvenFromLateJobs)
{
    BoardWorld first;
    OtherBoardWorld second;
    TransitPredictor firstTrains = first.Predictor();
    firstTrains.Apply(Schedule({Vehicle(1, 2, TrunkRoute)}), 0.0);
    TransitPredictor secondTrains = second.Predictor();
    secondTrains.Apply(Schedule({Vehicle(1, 2, TrunkRoute)}), 0.0);
    constexpr std::int64_t now = 1000;
    const std::string birchleyKey = "R" + std::to_string(Birchley);

    // The first world with every name resolved: each cache holds something of it.
    Frames f;
    f.Nets = first.Nets();
    f.Predictor = &firstTrains;
    f.TakeIn(AshfordKey, now);
    f.Resolve(now);
    f.Resolve(now);
    ASSERT_EQ(f.System.Boards().at(AshfordKey)->Marquee, "CALLING AT: MIDVALE AND NORTHAM. TERMINATING AT BIRCHLEY.");
    ASSERT_EQ(f.System.Boards().size(), 6u);

    // The second world, of the same ids: its own two boards, and placeholders until its own
    // names come.
    f.System.ForgetWorld();
    EXPECT_TRUE(f.System.Boards().empty());
    EXPECT_FALSE(f.System.IsKnown(AshfordKey));
    f.Nets = second.Nets();
    f.Predictor = &secondTrains;
    f.Run(now);
    ASSERT_TRUE(f.Idle());
    // Its name jobs, and then its next discovery, wait in its network until it has gone.
    second.Rail->Close();
    f.Run(now);
    const Board& other = *f.System.Boards().at(AshfordKey);
    EXPECT_EQ(Shown(f.System), (std::vector<std::string>{birchleyKey + " HOLLOWAY", AshfordKey + " GREYWATER"}));
    EXPECT_EQ(other.Marquee, "SERVICE TO OUTBOUND.");
    EXPECT_NE(other.Rows[0].find(" OUTBOUND "), std::string::npos) << other.Rows[0];
    EXPECT_TRUE(f.System.IsJobInFlight({"dest", {TrunkRoute, 1, 0}}));
    const std::size_t nameJobs = f.System.JobsInFlight();
    second.Rail->GateDiscovery = true;
    f.Now += DepartureBoardSystem::DiscoveryInterval;
    f.Run(now);
    EXPECT_EQ(f.System.JobsInFlight(), nameJobs + 1);

    // Back to the first world while they still run: what they find when they end lands nowhere.
    f.System.ForgetWorld();
    second.Rail->Open();
    ASSERT_TRUE(f.Idle());
    f.Nets = first.Nets();
    f.Predictor = &firstTrains;
    // Its names wait while the placeholders are looked at: a name job that ended while the
    // content was being built would show its name on whatever was built after it.
    first.Rail->Close();
    const Board& board = f.TakeIn(AshfordKey, now);
    const std::vector<std::string> shown = Shown(f.System);
    EXPECT_EQ(shown.size(), 6u);
    EXPECT_NE(std::find(shown.begin(), shown.end(), AshfordKey + " ASHFORD"), shown.end());
    EXPECT_NE(std::find(shown.begin(), shown.end(), birchleyKey + " BIRCHLEY"), shown.end());
    EXPECT_EQ(board.Marquee, "SERVICE TO OUTBOUND.");
    first.Rail->Open();
    f.Resolve(now);
    f.Resolve(now);
    EXPECT_EQ(board.Marquee, "CALLING AT: MIDVALE AND NORTHAM. TERMINATING AT BIRCHLEY.");
    EXPECT_NE(board.Rows[0].find(" BIRCHLEY "), std::string::npos) << board.Rows[0];
}

TEST(DepartureBoardSystemTest, AFailingJobIsLoggedAndQueuedAgainAtTheNextRebuild)
{
    BoardWorld world;
    TransitPredictor predictor = world.Predictor();
    predictor.Apply(Schedule({Vehicle(1, 2, TrunkRoute)}), 0.0);
    constexpr std::int64_t now = 1000;
    Frames f;
    f.Nets = world.Nets();
    f.Predictor = &predictor;
    world.Rail->Failing = true;
    testing::internal::CaptureStderr();
    const Board& board = f.TakeIn(AshfordKey, now);
    ASSERT_TRUE(f.Idle());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[boards] worker job failed: station table unavailable\n"), std::string::npos) << err;
    EXPECT_FALSE(f.System.IsJobInFlight({"dest", {TrunkRoute, 1, 0}}));
    // Still the placeholder; once the network answers, the next rebuild asks again and the one
    // after shows the name.
    f.Resolve(now);
    EXPECT_EQ(board.Marquee, "SERVICE TO OUTBOUND.");
    world.Rail->Failing = false;
    f.Resolve(now);
    f.Resolve(now);
    EXPECT_EQ(board.Marquee, "CALLING AT: MIDVALE AND NORTHAM. TERMINATING AT BIRCHLEY.");
}

TEST(DepartureBoardSystemTest, AMetroBoardFillsItsRowsVehicleByVehicle)
{
    BoardWorld world;
    TransitPredictor predictor = world.Predictor();
    predictor.Apply(Schedule({Vehicle(1, 4, MetroLine, 0)}), 0.0);
    const std::int64_t cycle = predictor.FindVehicle(1)->Loop->CycleTicks();
    // The first vehicle half a cycle on; the second stands at the stop now, so it comes first.
    predictor.Apply(Schedule({Vehicle(1, 4, MetroLine, cycle / 2), Vehicle(2, 4, MetroLine, 0)}), 0.0);
    constexpr std::int64_t now = 2000;
    const auto callsOf = [&](std::int64_t vehicle) {
        const TransitPredictor::Predicted* v = predictor.FindVehicle(vehicle);
        std::vector<Call> calls;
        Simulation::DepartureBoard::CollectLoopCalls(*v->Loop, v->Entry.PhaseOffsetTicks, v->Entry.TimeShiftTicks,
                                                     (v->Entry.Flags & 1) != 0 ? v->Entry.HoldStartedTicks : -1, now, 0,
                                                     576000, calls);
        return calls;
    };
    const std::vector<Call> first = callsOf(1);
    const std::vector<Call> second = callsOf(2);
    ASSERT_GE(first.size(), 2u);
    ASSERT_FALSE(second.empty());
    ASSERT_LT(second[0].ArriveTick, first[0].ArriveTick);

    Frames f;
    f.Nets = world.Nets();
    f.Predictor = &predictor;
    f.Eye = {-900.0f, -17.0f, -900.0f};
    const Board& board = f.TakeIn(MetroKey, now);
    EXPECT_EQ(board.Rows[0], DepartureBoardText::Fit("LOOP 20480", 24));
    EXPECT_EQ(board.Rows[1], DepartureBoardText::SubwayRow(now, 1, first[0], "LOOP 20480"));
    EXPECT_EQ(board.Rows[2], DepartureBoardText::SubwayRow(now, 2, first[1], "LOOP 20480"));
    EXPECT_EQ(board.Marquee, "GOOD SERVICE OPERATING ON THIS LINE");

    // The first vehicle held: its calls read "DELAY" and the marquee says why.
    TransitScheduleEntry held = Vehicle(1, 4, MetroLine, cycle / 2);
    held.Flags = 1;
    held.HoldStartedTicks = 1500;
    predictor.Apply(Schedule({held}), 0.0);
    f.Now += DepartureBoardSystem::ContentInterval;
    f.Run(now);
    EXPECT_TRUE(board.Rows[1].ends_with("DELAY ")) << board.Rows[1];
    EXPECT_EQ(board.Marquee, "DELAYS ON THIS LINE - TRAINS ARE BEING HELD TO REGULATE THE SERVICE");
}

TEST(DepartureBoardSystemTest, BoardsBeyond9216VoxelsArePrunedAndFoundAgainLater)
{
    BoardWorld world;
    Frames f;
    f.Nets = world.Nets();
    f.Eye = {0.0f, 52.0f, 0.0f};
    testing::internal::CaptureStdout();
    f.TakeIn(AshfordKey, -1);
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("[boards] system active, first discovery at (0,0)\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[boards] discovery: 6 rail stations, 1 subway lines in range\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[boards] + " + AshfordKey + " (Rail) at (0,52,0) 'ASHFORD'\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[boards] + " + MetroKey + " (Subway) at "), std::string::npos) << out;

    // The board's centre truncates to (0, 0): 9216 away it stays, 9217 away it goes.
    for (const auto& [x, z] : {std::pair{9216, 0}, std::pair{-9216, 0}, std::pair{0, 9216}}) {
        f.System.Prune(x, z);
        EXPECT_TRUE(f.System.Boards().contains(AshfordKey)) << x << "," << z;
    }
    f.System.Prune(0, -9217);
    EXPECT_FALSE(f.System.Boards().contains(AshfordKey));
    EXPECT_FALSE(f.System.IsKnown(AshfordKey));

    // Back within range at the next discovery: a new board, painted afresh (its address may be the
    // old one's: the allocator reuses freed memory; the GL test sees its fresh texture).
    f.Now += DepartureBoardSystem::DiscoveryInterval;
    const Board& again = f.TakeIn(AshfordKey, -1);
    EXPECT_TRUE(f.System.IsKnown(AshfordKey));
    EXPECT_EQ(again.Texture, 0u);
    EXPECT_EQ(again.Rows[1], "  AWAITING SERVICE DATA");
}

TEST(DepartureBoardSystemTest, ADiscoveryThatMeetsAKnownKeyCreatesNothing)
{
    BoardWorld world;
    Frames f;
    f.Nets = world.Nets();
    f.Eye = {0.0f, 52.0f, 0.0f};
    // Twice before any frame: the first board still waits to be taken in.
    f.System.Discover(world.Nets(), 0, 0);
    f.System.Discover(world.Nets(), 0, 0);
    testing::internal::CaptureStdout();
    f.Run(-1);
    ASSERT_TRUE(f.Idle());
    f.Run(-1);
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string added = "[boards] + " + AshfordKey + " (Rail)";
    const auto at = out.find(added);
    EXPECT_NE(at, std::string::npos) << out;
    EXPECT_EQ(out.find(added, at + 1), std::string::npos) << out;
    // Every station and stop within range: four rail boards and the loop's two stops.
    EXPECT_EQ(f.System.Boards().size(), 6u);
}

TEST(DepartureBoardSystemTest, PlacementGivesScreenSizesHeightsAndRods)
{
    struct Case {
        bool Rail;
        glm::vec3 Centre;
        glm::vec3 Across;
        float AnchorTopY, HalfW, RodLength;
        std::int32_t DotsW;
    };
    BoardWorld world;
    const auto metroLine = world.Metro->LineById(MetroLine);
    for (const Case& c : {Case{true, {100.5f, 52.0f, 200.5f}, {0.0f, 0.0f, 1.0f}, 59.0f, 3.92f, 5.98f, 196},
                          // Stop 0 stands 3 voxels outside the loop's first corner, on the -Z side.
                          Case{false, {-902.5f, -16.5f, -904.0f}, {0.0f, 0.0f, 1.0f}, -15.0f, 2.96f, 0.5f, 148}}) {
        Board board;
        board.Key = c.Rail ? "R1" : "S1:0";
        if (c.Rail)
            DepartureBoardSystem::PlaceRail(board, {100, 40, 200},
                                            std::vector<Core::Worlds::VoxelCoord>{{0, 40, 200}, {400, 40, 200}});
        else
            DepartureBoardSystem::PlaceMetro(board, metroLine->Stops->at(0), *metroLine->Waypoints);
        EXPECT_NEAR(board.Centre.x, c.Centre.x, 1e-4f);
        EXPECT_NEAR(board.Centre.y, c.Centre.y, 1e-4f);
        EXPECT_NEAR(board.Centre.z, c.Centre.z, 1e-4f);
        EXPECT_EQ(board.BaseCentre, board.Centre);
        EXPECT_NEAR(board.Across.x, c.Across.x, 1e-6f);
        EXPECT_NEAR(board.Across.z, c.Across.z, 1e-6f);
        EXPECT_EQ(board.AnchorTopY, c.AnchorTopY);
        EXPECT_EQ(board.DotsW, c.DotsW);
        EXPECT_EQ(board.DotsH, 41);
        EXPECT_EQ(board.RowCount, 4);
        EXPECT_NEAR(board.HalfW, c.HalfW, 1e-6f);
        EXPECT_NEAR(board.HalfH, 0.82f, 1e-6f);
        EXPECT_EQ(board.Pixels.size(), static_cast<std::size_t>(c.DotsW * 41 * 4));
        EXPECT_EQ(board.Rows, std::vector<std::string>(4));

        // The housing is 0.5 wider and 0.4 taller than the screen and 0.44 thick; the rods reach
        // the anchor (at least 0.5 above the housing).
        std::vector<float> v;
        DepartureBoardGpu::AppendHousing(v, board, board.Centre);
        ASSERT_EQ(v.size(), 60u * 5u);
        float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f, maxY = -1e9f, minY = 1e9f;
        for (std::size_t i = 0; i < 36 * 5; i += 5) {
            minX = std::min(minX, v[i]);
            maxX = std::max(maxX, v[i]);
            minY = std::min(minY, v[i + 1]);
            maxZ = std::max(maxZ, v[i + 2]);
            minZ = std::min(minZ, v[i + 2]);
        }
        for (std::size_t i = 0; i < v.size(); i += 5)
            maxY = std::max(maxY, v[i + 1]);
        EXPECT_NEAR(maxZ - minZ, 2.0f * c.HalfW + 0.5f, 1e-4f);
        EXPECT_NEAR(maxX - minX, 0.44f, 1e-4f);
        EXPECT_NEAR(-minY, 0.82f + 0.2f, 1e-4f);
        EXPECT_NEAR(maxY - (0.82f + 0.2f), c.RodLength, 1e-4f);
        std::vector<float> screens;
        DepartureBoardGpu::AppendScreens(screens, board, board.Centre);
        EXPECT_EQ(screens.size(), 12u * 5u);
    }
}

TEST(DepartureBoardSystemTest, TheTrackAxisIsTheSegmentAtTheNearestWaypoint)
{
    const std::vector<Core::Worlds::VoxelCoord> w{{0, 0, 0}, {100, 0, 0}, {100, 0, 100}};
    const glm::vec3 alongX = DepartureBoardSystem::TrackAxisNear({10, 0, 3}, w);
    const glm::vec3 alongZ = DepartureBoardSystem::TrackAxisNear({104, 0, 90}, w);
    const glm::vec3 none =
        DepartureBoardSystem::TrackAxisNear({0, 0, 0}, std::vector<Core::Worlds::VoxelCoord>{{5, 0, 5}, {5, 9, 5}});
    EXPECT_EQ(alongX, glm::vec3(1.0f, 0.0f, 0.0f));
    EXPECT_EQ(alongZ, glm::vec3(0.0f, 0.0f, 1.0f));
    EXPECT_EQ(none, glm::vec3(1.0f, 0.0f, 0.0f));
}

TEST(DepartureBoardSystemTest, SettleMovesABlockedBoardToTheFirstClearOffsetAndLogsIt)
{
    // A rail board over (100, 40, 200) with the track along X: it faces along -X.
    const auto makeBoard = [] {
        Board board;
        board.Key = "R7";
        DepartureBoardSystem::PlaceRail(board, {100, 40, 200},
                                        std::vector<Core::Worlds::VoxelCoord>{{0, 40, 200}, {400, 40, 200}});
        return board;
    };
    struct Case {
        DepartureBoardSystem::SolidTest Solid;
        std::int32_t Along, Down;
        std::string Line;
    };
    const auto inY = [](std::int64_t y) { return y >= 51 && y <= 53; };
    for (const Case& c : {
             // Blocked in its own column only: two voxels along.
             Case{[&](std::int64_t x, std::int64_t y, std::int64_t) { return x == 100 && inY(y); }, 2, 0,
                  "[boards] R7 settled 2 voxels along the track to clear stamped geometry at the anchor\n"},
             // A ceiling over every offset along: three voxels down.
             Case{[&](std::int64_t x, std::int64_t y, std::int64_t) { return x >= 90 && x <= 110 && y >= 51; }, 0, -3,
                  "[boards] R7 settled 0 voxels along the track, -3 down to clear stamped geometry at the anchor\n"},
             // Nowhere clear: it stays.
             Case{[](std::int64_t, std::int64_t, std::int64_t) { return true; }, 0, 0, ""},
             // Clear where it is: it stays.
             Case{[](std::int64_t, std::int64_t, std::int64_t) { return false; }, 0, 0, ""},
         }) {
        Board board = makeBoard();
        testing::internal::CaptureStdout();
        DepartureBoardSystem::Settle(board, c.Solid);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), c.Line);
        EXPECT_EQ(board.AlongOffset, c.Along);
        EXPECT_EQ(board.DownOffset, c.Down);
        EXPECT_EQ(board.Centre, board.BaseCentre + board.Facing() * static_cast<float>(c.Along) +
                                    glm::vec3(0.0f, static_cast<float>(c.Down), 0.0f));
        // Settled boards stay put while they are clear.
        testing::internal::CaptureStdout();
        if (!c.Line.empty())
            DepartureBoardSystem::Settle(board, c.Solid);
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(board.AlongOffset, c.Along);
    }
    // Each candidate probes 3 x 11 voxels of a rail board.
    Board board = makeBoard();
    int asked = 0;
    EXPECT_TRUE(DepartureBoardSystem::VolumeClear(board, 0, 0, [&](std::int64_t, std::int64_t, std::int64_t) {
        ++asked;
        return false;
    }));
    EXPECT_EQ(asked, 33);
}

// The last lit column of a dot row, or -1.
int LastLitColumn(const Board& board, int row)
{
    for (int col = board.DotsW - 1; col >= 0; --col)
        if (board.Pixels[static_cast<std::size_t>((col + board.DotsW * row) * 4)] != DepartureBoardSystem::UnlitDot[0])
            return col;
    return -1;
}

std::array<std::uint8_t, 3> Dot(const Board& board, int col, int row)
{
    const auto i = static_cast<std::size_t>((col + board.DotsW * row) * 4);
    return {board.Pixels[i], board.Pixels[i + 1], board.Pixels[i + 2]};
}

TEST(DepartureBoardSystemTest, RasterPaintsRowsFromTheFontAndScrollsTheMarquee)
{
    Board rail;
    DepartureBoardSystem::PlaceRail(rail, {0, 0, 0}, std::vector<Core::Worlds::VoxelCoord>{{0, 0, 0}, {9, 0, 0}});
    Board metro;
    metro.DotsW = DepartureBoardSystem::SubwayDotsW;
    metro.RowCount = DepartureBoardSystem::BoardRows;
    DepartureBoardSystem::FinishGeometry(metro);
    rail.Rows[0] = std::string(32, 'H');
    rail.AmberChars[0] = 25;
    metro.Rows[2] = std::string(24, 'H');
    DepartureBoardSystem::Raster(rail, 0);
    DepartureBoardSystem::Raster(metro, 0);
    // 'H' lights its first and last columns on every row: 32 cells from x = 2 end at 192.
    EXPECT_EQ(LastLitColumn(rail, 2), 192);
    EXPECT_EQ(LastLitColumn(rail, 8), 192);
    EXPECT_EQ(LastLitColumn(rail, 9), -1);
    EXPECT_EQ(LastLitColumn(metro, 22), 144);
    EXPECT_EQ(Dot(rail, 2, 2), (std::array<std::uint8_t, 3>{255, 184, 26}));
    EXPECT_EQ(Dot(rail, 2 + 6 * 25, 2), (std::array<std::uint8_t, 3>{96, 255, 128}));
    EXPECT_EQ(Dot(rail, 3, 2), (std::array<std::uint8_t, 3>{6, 5, 4}));
    EXPECT_EQ(rail.Pixels[3], 255);

    // Ten characters on a rail board repeat every 196 + 60 frames, entering at the right edge.
    rail.Rows[0].clear();
    rail.Marquee = "ABCDEFGHIJ";
    const auto marqueeAt = [&](std::int32_t frame) {
        DepartureBoardSystem::Raster(rail, frame);
        return rail.Pixels;
    };
    const std::vector<std::uint8_t> start = marqueeAt(0);
    for (int row = 32; row < 41; ++row)
        EXPECT_EQ(LastLitColumn(rail, row), -1) << row;
    EXPECT_EQ(marqueeAt(256), start);
    EXPECT_EQ(marqueeAt(256 * 7 + 40), marqueeAt(40));
    EXPECT_NE(marqueeAt(40), start);
    marqueeAt(1);
    // 'A' lights its first column from its second row: the marquee's row 33 at column 195.
    EXPECT_EQ(LastLitColumn(rail, 33), 195);
    EXPECT_EQ(LastLitColumn(rail, 32), -1);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
