/*
 * Runs the vehicle side of the client against a bare state with scripted link, shell and people,
 * and records what is sent and shown. Actors enter the scene as snapshots, the searches pick one
 * by kind, distance and age, and the interact action turns the pick into a message. Standing on a
 * roof follows its own path: resolving a contact claims the vehicle, each ride tick renews or ends
 * the claim, and a release blocks a new contact for 0.7 s. Shell.Clock dates the snapshots, while
 * Shell.Step paces claims and releases, so tests move the two separately.
 */
#include "client/app/vehicles/VehicleInterplay.hpp"

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>
#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "client/app/AppState.hpp"
#include "client/app/vehicles/LiftCaller.hpp"
#include "client/app/vehicles/PlaqueReader.hpp"
#include "client/app/vehicles/VehiclePoses.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/physics/VehicleHulls.hpp"
#include "client/world/RiderMotion.hpp"
#include "client/world/TransitPredictor.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "fixtures/TransitNetworks.hpp"
#include "protocol/Messages/ContactRideMsg.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/TaxiHailMsg.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"

namespace Kestrelmoor::Client {
namespace {

using Protocol::Messages::ContactRideMsg;
using Protocol::Messages::InteractMsg;
using Protocol::Messages::InteractVerb;
using Protocol::Messages::TaxiHailMsg;

// Shared by the loop network and the schedule entry, which have to name the same line for the
// predictor to place the bus.
constexpr std::int64_t InterplayBusLine = 0x4000;

// Builds a whole expected message, so that one comparison covers target, verb and position
// together.
InteractMsg Interact(std::int64_t target, InteractVerb verb, std::int64_t x, std::int64_t y, std::int64_t z)
{
    InteractMsg m;
    m.TargetId = target;
    m.Verb = verb;
    m.X = x;
    m.Y = y;
    m.Z = z;
    return m;
}

// Without a destination the coordinates are expected to be 0.
TaxiHailMsg Hail(bool has, std::int64_t x, std::int64_t z)
{
    TaxiHailMsg m;
    m.HasDestination = has;
    m.DestX = x;
    m.DestZ = z;
    return m;
}

// Positions are given in 1/256 of a voxel, as they travel in the message.
ContactRideMsg Contact(std::int64_t id, glm::ivec3 local, glm::ivec3 world, bool flag)
{
    ContactRideMsg m;
    m.VehicleId = id;
    m.LocalX = local.x;
    m.LocalY = local.y;
    m.LocalZ = local.z;
    m.WorldX = world.x;
    m.WorldY = world.y;
    m.WorldZ = world.z;
    m.Flag = flag;
    return m;
}

// The vehicle side of the shell over a bare state: what it sends and toasts is recorded, the clock
// and the step time are the test's, and the social side is a set of switches.
struct InterplayRig {
    explicit InterplayRig(bool online = true)
        : Options(ClientOptions::Parse(online ? std::vector<std::string>{"--connect", "127.0.0.1:1"}
                                              : std::vector<std::string>{}))
    {
        State.WorldBuilt = true;
        State.OwnActorId = 1;
    }

    // An actor standing at (x, y, z) voxels, its snapshot received at `time` (now by default).
    void Place(std::int64_t id, std::uint8_t kind, glm::vec3 p, std::uint8_t anim = 0,
               std::optional<double> time = std::nullopt)
    {
        // Snapshots carry 1/256 voxels, so x = 10 becomes 2560. Placing the same id again adds a
        // further snapshot to that actor, which is how tests make a vehicle move or stand still.
        State.Scene.GetOrAddActor(id, kind).PushSnapshot(time.value_or(Now), 0, static_cast<std::int64_t>(p.x * 256.0f),
                                                         static_cast<std::int64_t>(p.y * 256.0f),
                                                         static_cast<std::int64_t>(p.z * 256.0f), 0, anim);
    }

    void UseBusPredictor()
    {
        auto bus = std::make_shared<TestFixtures::FixtureLoopNetwork>();
        bus->Add(TestFixtures::MakeSquareLoop(InterplayBusLine, 100, 20, 100, 400));
        // Only the second network is supplied, so the predictor knows nothing but the bus loop.
        Predictor = std::make_unique<World::TransitPredictor>(nullptr, bus, nullptr);
        Protocol::Messages::TransitScheduleEntry e;
        e.VehicleId = 50;
        e.Kind = 3;
        e.LineId = InterplayBusLine;
        e.StationA = 0x10008;
        // The bus waits 3600 ticks at its station. With the schedule applied at tick 0, tick 240
        // falls within the stop and tick 4200 after it, which the boarding test uses for open and
        // closed doors.
        e.DwellTicks = 3600;
        Protocol::Messages::TransitScheduleMsg m;
        m.Entries.push_back(e);
        Predictor->Apply(m, 0.0);
    }

    // What went out: the messages and the plaque and lift actions, then the talk and quest requests.
    std::vector<std::string> Sent() const
    {
        std::vector<std::string> sent = SentText;
        sent.insert(sent.end(), People.Requests.begin(), People.Requests.end());
        return sent;
    }

    TestFixtures::ScriptedShell Shell;
    TestFixtures::ScriptedLink Link;
    // Now and Step are references into the shell: the assignment sets the value and yields the
    // member to bind to. Moving one does not move the other.
    double& Now = Shell.Clock = 10.0;
    double& Step = Shell.Step = 10.0;
    bool& HasClient = Link.Connected = true;
    bool& Joined = Link.IsJoined = true;
    TestFixtures::ScriptedPeople People;
    bool& TalkOpen = People.TalkOpen;
    bool PlaqueNear = false;
    std::int64_t& QuestTarget = People.Quest;
    std::optional<std::int64_t>& Person = People.Nearest;
    ClientOptions Options;
    AppState State;
    std::unique_ptr<World::TransitPredictor> Predictor;
    std::vector<InteractMsg> Interacts;
    std::vector<TaxiHailMsg> Hails;
    std::vector<ContactRideMsg> Contacts;
    std::vector<std::string> SentText;
    std::vector<std::string>& Toasts = Shell.Toasts;
    // What the rig sends, by kind.
    bool Record = [this] {
        Link.OnSend = [this](const Protocol::INetMessage& m) {
            if (const auto* i = dynamic_cast<const InteractMsg*>(&m)) {
                Interacts.push_back(*i);
                SentText.push_back(fmt::format("interact {} {}", EnumName(i->Verb), i->TargetId));
            } else if (const auto* h = dynamic_cast<const TaxiHailMsg*>(&m)) {
                Hails.push_back(*h);
                SentText.push_back("taxi");
            } else if (const auto* c = dynamic_cast<const ContactRideMsg*>(&m)) {
                // Contact claims are kept out of SentText, so Sent() does not show them; tests
                // look at Contacts instead.
                Contacts.push_back(*c);
            }
        };
        return true;
    }();
    // The lift call and the plaque as lines of SentText; a plaque is read when PlaqueNear says so.
    struct RecordedLifts final : LiftCaller {
        // Holds a reference to SentText, which is declared further up and so already exists when
        // Lifts is built.
        explicit RecordedLifts(std::vector<std::string>& sent) : Sent(sent) {}
        void SendLiftCall() override { Sent.push_back("lift call"); }
        std::vector<std::string>& Sent;
    } Lifts{SentText};
    struct RecordedPlaques final : PlaqueReader {
        RecordedPlaques(std::vector<std::string>& sent, const bool& near) : Sent(sent), Near(near) {}
        bool TryReadNearbyPlaque() override
        {
            if (Near)
                Sent.push_back("plaque");
            return Near;
        }
        std::vector<std::string>& Sent;
        const bool& Near;
    } Plaques{SentText, PlaqueNear};
    // The predictor is fetched through a callable at each use, because it is still null here and
    // UseBusPredictor may set it later.
    VehiclePoses Poses{State, [this]() -> const World::TransitPredictor* { return Predictor.get(); }};
    // Declared last, since it takes references to nearly everything above.
    VehicleInterplay Interplay{Options, State, Poses, Shell, Link, People, Lifts, Plaques};
};

TEST(VehicleInterplayTest, SearchesByKindReachAndAge)
{
    struct Case {
        std::uint8_t Kind;
        float Distance;
        double Age;
        bool Vehicle;
        bool Taxi;
    };
    // Kinds 2, 3 and 4 are found as vehicles below 40 voxels and kind 8 as a taxi below 48; the
    // limits themselves are already out. A snapshot 1.9 s old still counts and one of 2.1 s does
    // not, however near the actor is.
    const Case cases[] = {
        {2, 39.9f, 0.0, true, false},  {3, 39.9f, 0.0, true, false},  {4, 39.9f, 0.0, true, false},
        {3, 40.0f, 0.0, false, false}, {3, 10.0f, 2.1, false, false}, {3, 10.0f, 1.9, true, false},
        {5, 10.0f, 0.0, false, false}, {7, 10.0f, 0.0, false, false}, {8, 47.9f, 0.0, false, true},
        {8, 48.0f, 0.0, false, false}, {8, 10.0f, 2.1, false, false}, {0, 5.0f, 0.0, false, false},
    };
    for (const Case& c : cases) {
        InterplayRig rig;
        // The player's feet stay at the origin, so x is the distance, and the age is made by
        // dating the snapshot back.
        rig.Place(9, c.Kind, {c.Distance, 0, 0}, 0, rig.Now - c.Age);
        EXPECT_EQ(rig.Interplay.NearestVehicle().has_value(), c.Vehicle) << int(c.Kind) << " at " << c.Distance;
        EXPECT_EQ(rig.Interplay.NearestTaxi().has_value(), c.Taxi) << int(c.Kind) << " at " << c.Distance;
    }
}

TEST(VehicleInterplayTest, EqualDistancesGoToTheFirstActorOfTheScene)
{
    // Both orders of the ids are tried, so a tie broken by the smaller or larger id would fail in
    // one of the rounds.
    for (const bool flipped : {false, true}) {
        InterplayRig rig;
        const std::int64_t first = flipped ? 22 : 11;
        const std::int64_t second = flipped ? 11 : 22;
        rig.Place(first, 3, {10, 0, 0});
        rig.Place(second, 3, {-10, 0, 0});
        // The taxis get ids of their own, because one actor has one kind.
        rig.Place(first + 100, 8, {0, 0, 20});
        rig.Place(second + 100, 8, {0, 0, -20});
        EXPECT_EQ(rig.Interplay.NearestVehicle(), first);
        EXPECT_EQ(rig.Interplay.NearestBoardableVehicle(), first);
        EXPECT_EQ(rig.Interplay.NearestTaxi(), first + 100);
    }
}

TEST(VehicleInterplayTest, BoardingFiltersEnginesRoadVehiclesAndClosedDoors)
{
    struct Case {
        std::uint8_t Kind;
        std::uint8_t Anim;
        float Distance;
        bool Boardable;
    };
    // For kind 2 the anim value decides as well as the kind. A bus at 30 voxels is within the 40
    // of NearestVehicle but too far to board, so the two searches have different reaches.
    const Case cases[] = {
        {2, 2, 3.0f, false}, // the cross-country engine
        {2, 1, 3.0f, true},  // its passenger car
        {2, 0, 3.0f, true},  {3, 0, 3.0f, true},  {4, 0, 3.0f, true},  {3, 0, 30.0f, false},
        {5, 0, 1.0f, false}, {6, 0, 1.0f, false}, {7, 0, 1.0f, false}, {8, 0, 1.0f, false},
    };
    for (const Case& c : cases) {
        InterplayRig rig;
        rig.Place(9, c.Kind, {c.Distance, 0, 0}, c.Anim);
        EXPECT_EQ(rig.Interplay.NearestBoardableVehicle().has_value(), c.Boardable)
            << int(c.Kind) << "/" << int(c.Anim) << " at " << c.Distance;
    }

    // A bus the predictor knows boards only while its doors are open; an unknown one by the
    // envelope alone.
    InterplayRig rig;
    rig.UseBusPredictor();
    std::array<float, 3> p{};
    float yaw = 0.0f;
    float pitch = 0.0f;
    // The pose is asked for at the tick the clock is anchored to below, so that the placed actor
    // and the prediction agree.
    ASSERT_TRUE(rig.Predictor->TryGetPose(50, 4200.0, p, yaw, pitch));
    // Bus 50 is 2 voxels away and bus 51 is 4.5. The nearer one would win by distance, but its
    // doors are shut at this tick, and 51 is unknown to the predictor.
    rig.State.Player.Feet = glm::vec3(p[0] + 2.0f, p[1], p[2]);
    rig.Place(50, 3, {p[0], p[1], p[2]});
    rig.Place(51, 3, {p[0] - 2.5f, p[1], p[2]});
    // Makes 4200 the current tick at the present clock time; door states are read from this clock.
    rig.State.TransitClock.Anchor(4200, rig.Now);
    EXPECT_EQ(rig.Interplay.NearestBoardableVehicle(), 51);
    InterplayRig open;
    open.UseBusPredictor();
    ASSERT_TRUE(open.Predictor->TryGetPose(50, 240.0, p, yaw, pitch));
    open.State.Player.Feet = glm::vec3(p[0] + 1.0f, p[1], p[2]);
    open.Place(50, 3, {p[0], p[1], p[2]});
    open.State.TransitClock.Anchor(240, open.Now);
    EXPECT_EQ(open.Interplay.NearestBoardableVehicle(), 50);
    // Only the clock changes between the two checks, so the result turns on the state of the
    // doors.
    open.State.TransitClock.Anchor(4200, open.Now);
    EXPECT_FALSE(open.Interplay.NearestBoardableVehicle().has_value());
}

TEST(VehicleInterplayTest, TheInteractActionTakesTheFirstCaseThatApplies)
{
    struct Case {
        const char* Name;
        std::function<void(InterplayRig&)> Setup;
        std::vector<std::string> Sent;
        std::vector<std::string> Toasts;
    };
    const std::vector<Case> cases = {
        {"riding a vehicle", [](InterplayRig& r) { r.State.RiddenVehicleId = 77; }, {"interact Board 77"}, {}},
        {"riding a lift",
         [](InterplayRig& r) {
             // Inside a lift the action still goes to a vehicle: the bus at 30 voxels is out of
             // boarding reach but within the 40 of the wider search, and the message names the
             // bus, not the lift.
             r.State.RiddenLiftId = 5;
             r.Place(30, 3, {30, 0, 0});
         },
         {"interact Board 30"},
         {}},
        {"a boardable bus",
         [](InterplayRig& r) {
             r.Place(31, 3, {3, 0, 0});
         },
         {"interact Board 31"},
         {}},
        {"a lift door", [](InterplayRig& r) { r.State.LiftCallFlag = true; }, {"lift call"}, {}},
        {"a taxi",
         [](InterplayRig& r) {
             r.Place(40, 8, {20, 0, 0});
             // Sets the nearby taxi flag that the action reads; the check after the loop shows
             // what happens without this call.
             r.Interplay.UpdateNearbyFlags();
         },
         {"taxi"},
         {"taxi hailed - nearest station"}},
        {"a quest actor", [](InterplayRig& r) { r.QuestTarget = 12; }, {"quest 12"}, {}},
        {"an open talk card", [](InterplayRig& r) { r.TalkOpen = true; }, {}, {}},
        {"a plaque", [](InterplayRig& r) { r.PlaqueNear = true; }, {"plaque"}, {}},
        {"a bus out of boarding reach",
         [](InterplayRig& r) {
             r.Place(32, 3, {30, 0, 0});
         },
         {"interact Board 32"},
         {}},
        {"a person", [](InterplayRig& r) { r.Person = 66; }, {"talk 66"}, {}},
        {"nobody", [](InterplayRig&) {}, {}, {"nobody nearby"}},
    };
    for (const Case& c : cases) {
        InterplayRig rig;
        // Every later case stands ready too, so only the order decides.
        c.Setup(rig);
        rig.Interplay.SendContextInteract();
        EXPECT_EQ(rig.Sent(), c.Sent) << c.Name;
        EXPECT_EQ(rig.Toasts, c.Toasts) << c.Name;
        // With a talk card open the action sends nothing and just closes the card.
        if (std::string(c.Name) == "an open talk card") {
            EXPECT_FALSE(rig.TalkOpen);
        }
    }
    // A taxi only counts when the last step saw it near.
    InterplayRig stale;
    stale.Place(40, 8, {20, 0, 0});
    stale.Interplay.SendContextInteract();
    EXPECT_EQ(stale.Toasts, std::vector<std::string>{"nobody nearby"});
}

TEST(VehicleInterplayTest, InteractionsAndHailsNeedAClientAndAWorld)
{
    InterplayRig rig;
    rig.Interplay.SendInteract(InteractVerb::Talk);
    EXPECT_TRUE(rig.Interacts.empty());
    // Talk needs somebody to talk to: without a person in reach a toast takes the place of the
    // message.
    EXPECT_EQ(rig.Toasts, std::vector<std::string>{"nobody nearby"});
    rig.State.Player.Feet = glm::vec3(-3.7f, 12.9f, 4.2f);
    rig.Interplay.SendInteract(InteractVerb::Board);
    ASSERT_EQ(rig.Interacts.size(), 1u);
    // Board goes out even with no target, as id 0. The position is cut towards zero, so -3.7
    // becomes -3 and not -4.
    EXPECT_EQ(rig.Interacts[0], Interact(0, InteractVerb::Board, -3, 12, 4));
    rig.Person = 5;
    rig.Interplay.SendInteract(InteractVerb::Steal);
    EXPECT_EQ(rig.Interacts.back().TargetId, 5);

    rig.Interplay.SendTaxiHail();
    ASSERT_EQ(rig.Hails.size(), 1u);
    // With no waypoint set the hail leaves the destination open.
    EXPECT_EQ(rig.Hails[0], Hail(false, 0, 0));
    rig.State.Waypoint.Set(-100.9, 250.5);
    rig.Interplay.SendTaxiHail();
    // The waypoint supplies the destination, cut towards zero like the position above: -100.9
    // becomes -100.
    EXPECT_EQ(rig.Hails[1], Hail(true, -100, 250));
    rig.Interplay.SendTaxiHail(7.9, -8.9);
    // Coordinates passed in take precedence over the waypoint, which is still set.
    EXPECT_EQ(rig.Hails[2], Hail(true, 7, -8));
    EXPECT_EQ(rig.Toasts.back(), "taxi hailed - destination set");

    InterplayRig none;
    none.HasClient = false;
    none.Interplay.SendInteract(InteractVerb::Talk);
    none.Interplay.SendTaxiHail();
    // Without a client both calls stay quiet: not even the toast about nobody being nearby
    // appears.
    EXPECT_TRUE(none.Toasts.empty());
    InterplayRig unbuilt;
    // The client is connected here, so the unbuilt world alone holds the hail back.
    unbuilt.State.WorldBuilt = false;
    unbuilt.Interplay.SendTaxiHail();
    EXPECT_TRUE(unbuilt.Hails.empty());
}

TEST(VehicleInterplayTest, ClaimsArePacedAndAReleaseLetsTheNextOneGoAtOnce)
{
    InterplayRig rig;
    const glm::vec3 local(0.5f, 9.0f, -2.0f);
    const glm::vec3 world(100.25f, 29.0f, -50.5f);
    // Claims need 0.5 s between them: those at 0.0, 0.5 and 1.0 go out, while 0.2, 0.49 and 0.6
    // come too soon after the last one sent.
    for (const double t : {0.0, 0.2, 0.49, 0.5, 0.6, 1.0}) {
        rig.Step = t;
        rig.Interplay.SendContactClaim(7, local, true, world);
    }
    ASSERT_EQ(rig.Contacts.size(), 3u);
    // Each coordinate is multiplied by 256: 0.5 gives 128, 100.25 gives 25664 and -50.5 gives
    // -12928.
    EXPECT_EQ(rig.Contacts[0], Contact(7, {128, 2304, -512}, {25664, 7424, -12928}, true));
    rig.Step = 1.1;
    rig.Interplay.SendContactRelease(world, 7);
    // A release is the same message with vehicle 0, no local position and the flag off; the world
    // position tells where the walker got off.
    EXPECT_EQ(rig.Contacts.back(), Contact(0, {0, 0, 0}, {25664, 7424, -12928}, false));
    rig.Step = 1.15;
    rig.Interplay.SendContactClaim(7, local, false, world);
    // Only 0.15 s after the last claim, which the pacing would refuse; the release in between has
    // reset it. That makes three claims, one release and this one.
    EXPECT_EQ(rig.Contacts.size(), 5u);
    EXPECT_DOUBLE_EQ(rig.Interplay.ReclaimBlockedUntil(), 1.1 + 0.7);

    // Offline nothing goes out, but the release still blocks a re-claim.
    InterplayRig offline(false);
    // Leaving the online option out is paired with a link that has not joined.
    offline.Joined = false;
    offline.Step = 3.0;
    offline.Interplay.SendContactClaim(7, local, true, world);
    offline.Interplay.SendContactRelease(world, 7);
    EXPECT_TRUE(offline.Contacts.empty());
    EXPECT_EQ(offline.Interplay.LastReleasedVehicleId(), 7);
    EXPECT_DOUBLE_EQ(offline.Interplay.ReclaimBlockedUntil(), 3.7);
}

// A bus at rest at (0, 20, 0) heading along z, and the player standing on its roof.
struct RoofRig : InterplayRig {
    explicit RoofRig(bool online = true) : InterplayRig(online)
    {
        std::optional<Simulation::VehicleInterior> interior;
        // Fills in the extents, and has to run before the feet are placed, because Roof is 0 until
        // then.
        Physics::VehicleHulls::TryGetDims(3, HalfWidth, HalfLength, Roof, interior);
        Place(Bus, 3, {0, 20, 0});
        // Half a voxel below the roof, so that a contact visibly lifts the feet.
        State.Player.Feet = glm::vec3(0.0f, 20.0f + Roof - 0.5f, 0.0f);
    }
    static constexpr std::int64_t Bus = 0x33;
    float HalfWidth = 0;
    float HalfLength = 0;
    float Roof = 0;
};

TEST(VehicleInterplayTest, LandingOnARoofClaimsItUnlessJustReleased)
{
    RoofRig rig;
    rig.Interplay.ResolveVehicleContact();
    ASSERT_EQ(rig.State.ContactVehicleId, RoofRig::Bus);
    EXPECT_FALSE(rig.Interplay.ContactOnInteriorFloor());
    // The feet were moved up by the missing half voxel onto the roof.
    EXPECT_FLOAT_EQ(rig.State.Player.Feet.y, 20.0f + rig.Roof);
    ASSERT_EQ(rig.Contacts.size(), 1u);
    EXPECT_TRUE(rig.Contacts[0].Flag);

    // Stepping off and landing again within 0.7 s leaves the walker alone.
    rig.Now = 20.0;
    // The clock jumped ten seconds ahead, so the bus needs a fresh snapshot or it would count as
    // gone.
    rig.Place(RoofRig::Bus, 3, {0, 20, 0});
    rig.Step = 20.0;
    rig.Interplay.SendContactRelease(rig.State.Player.Feet, RoofRig::Bus);
    // Cleared by hand because the release is sent directly here; when a ride tick ends a ride, it
    // does both.
    rig.State.ContactVehicleId = 0;
    // The block set at 20.0 lasts until 20.7, so both times fall inside it and 20.71 falls just
    // after.
    for (const double t : {20.3, 20.69}) {
        rig.Step = t;
        // The feet go back below the roof each time, so that any correction would show in the
        // check on their height.
        rig.State.Player.Feet = glm::vec3(0.0f, 20.0f + rig.Roof - 0.5f, 0.0f);
        rig.Interplay.ResolveVehicleContact();
        EXPECT_EQ(rig.State.ContactVehicleId, 0) << t;
        EXPECT_FLOAT_EQ(rig.State.Player.Feet.y, 20.0f + rig.Roof - 0.5f) << t;
    }
    rig.Step = 20.71;
    rig.Interplay.ResolveVehicleContact();
    EXPECT_EQ(rig.State.ContactVehicleId, RoofRig::Bus);
    // Released a moment ago, so this claim goes out at once.
    EXPECT_EQ(rig.Contacts.size(), 3u);

    // Nothing happens in noclip, riding, or before a world exists.
    RoofRig noclip;
    // The walker stands where the rig's first contact succeeded, so noclip alone makes the
    // difference.
    noclip.State.Player.NoClip = true;
    noclip.Interplay.ResolveVehicleContact();
    EXPECT_EQ(noclip.State.ContactVehicleId, 0);
}

TEST(VehicleInterplayTest, RoofRidesEndAtTheEdgesOrOnAJump)
{
    struct Case {
        const char* Name;
        glm::vec2 Move;
        float Over; // how far past the half extent one step carries the rider
        bool Jump;
        bool Ends;
    };
    // A rider may stand up to 0.3 voxel past the edge of the hull before the ride ends, on the
    // sides as well as at the ends.
    const Case cases[] = {
        {"across, inside the slack", {1, 0}, 0.29f, false, false},
        {"across, past the slack", {1, 0}, 0.31f, false, true},
        {"along, inside the slack", {0, -1}, 0.29f, false, false},
        {"along, past the slack", {0, -1}, 0.31f, false, true},
        {"jumping", {0, 0}, 0.0f, true, true},
    };
    for (const Case& c : cases) {
        RoofRig rig;
        rig.Interplay.ResolveVehicleContact();
        ASSERT_EQ(rig.State.ContactVehicleId, RoofRig::Bus) << c.Name;
        // Camera and bus both at yaw 0: strafing is +x, backing is +z of the bus.
        const float extent = c.Move.x != 0.0f ? rig.HalfWidth : rig.HalfLength;
        // Picks the time in which one step at walking speed leads from the centre to the wanted
        // point: with a half width of 5 and Over at 0.31 it is 5.31 / WalkSpeed.
        const float dt = (extent + c.Over) / World::RiderMotion::WalkSpeed;
        // A full second on, the pacing no longer holds back the claim that a continuing ride
        // sends.
        rig.Step += 1.0;
        rig.Interplay.PredictedRoofRideTick(dt, c.Move, false, c.Jump);
        EXPECT_EQ(rig.State.ContactVehicleId == 0, c.Ends) << c.Name;
        // An ended ride closes with a release, id 0; otherwise the last message still names the
        // bus.
        EXPECT_EQ(rig.Contacts.back().VehicleId == 0, c.Ends) << c.Name;
        // The height of the offset stays at the roof, even in the tick that ends the ride with a
        // jump.
        EXPECT_FLOAT_EQ(rig.Interplay.ContactOffset().y, rig.Roof) << c.Name;
        if (c.Ends) {
            EXPECT_EQ(rig.Interplay.LastReleasedVehicleId(), RoofRig::Bus) << c.Name;
        }
    }
}

TEST(VehicleInterplayTest, AVehicleThatLeavesEndsTheRideSilently)
{
    RoofRig rig;
    rig.Interplay.ResolveVehicleContact();
    ASSERT_EQ(rig.State.ContactVehicleId, RoofRig::Bus);
    rig.State.Scene.BeginDespawn(RoofRig::Bus, rig.Now, 0);
    // Despawning only starts the fade; the actor leaves the scene when it is pruned a second
    // later.
    rig.State.Scene.PruneFaded(rig.Now + 1.0);
    rig.Step += 2.0;
    rig.Interplay.PredictedRoofRideTick(1.0f / 60.0f, {0, 0}, false, false);
    EXPECT_EQ(rig.State.ContactVehicleId, 0);
    // Still the one claim from landing: no release is sent for a vehicle that no longer exists.
    EXPECT_EQ(rig.Contacts.size(), 1u);

    // So does one whose snapshots stopped more than 4 s ago.
    RoofRig old;
    old.Interplay.ResolveVehicleContact();
    // The bus is still in the scene, but its snapshot dates from Now, so the step sees it 4.1 s
    // old.
    old.Step = old.Now + 4.1;
    old.Interplay.PredictedRoofRideTick(1.0f / 60.0f, {0, 0}, false, false);
    EXPECT_EQ(old.State.ContactVehicleId, 0);
    EXPECT_EQ(old.Contacts.size(), 1u);
}

TEST(VehicleInterplayTest, TheSeatedStepRemembersItsTimeAndTheVehiclePositionItUsed)
{
    InterplayRig rig;
    constexpr std::int64_t Bus = 0x44;
    rig.State.RiddenVehicleId = Bus;
    // No vehicle in the scene: the rider is held and nothing is remembered.
    EXPECT_FALSE(rig.Interplay.MoveVehicleRider({0, 0}, false, 1.0f / 60.0f));
    EXPECT_FALSE(rig.Interplay.LastRideUpdateTime());
    rig.Place(Bus, 3, {40, 20, -8});
    rig.Step = 12.5;
    ASSERT_TRUE(rig.Interplay.MoveVehicleRider({0, 0}, false, 1.0f / 60.0f));
    glm::vec3 drawn(0.0f);
    float yaw = 0.0f;
    // Asks for the pose at the same step time the ride used, which is why the positions can be
    // compared exactly.
    ASSERT_TRUE(rig.Poses.TryGetVehiclePose(Bus, 12.5, drawn, yaw));
    EXPECT_EQ(rig.Interplay.LastRideUpdateTime(), std::optional<double>(12.5));
    EXPECT_EQ(rig.Interplay.LastRideVehiclePosition(), drawn);
    // Guards against both sides agreeing on a wrong place.
    EXPECT_NEAR(drawn.x, 40.0f, 1e-3f);
}

TEST(VehicleInterplayTest, HullsOfStandingCarsHaveOpenDoors)
{
    InterplayRig rig;
    // A car that stood still over the last third of a second, and one that drove on.
    rig.Place(70, 7, {5, 0, 0}, 0, rig.Now - 0.5);
    rig.Place(70, 7, {5, 0, 0}, 0, rig.Now);
    rig.Place(71, 8, {-5, 0, 0}, 0, rig.Now - 0.5);
    // Five voxels along z within half a second, so this car is under way and its doors stay shut.
    rig.Place(71, 8, {-5, 0, 5}, 0, rig.Now);
    // Too far from the origin to be gathered, which leaves two hulls.
    rig.Place(72, 3, {200, 0, 0});
    rig.Interplay.GatherNearbyHulls(glm::vec3(0.0f));
    ASSERT_EQ(rig.Interplay.Hulls().size(), 2u);
    // The hulls come in the order in which the actors entered the scene.
    EXPECT_EQ(rig.Interplay.Hulls()[0].Id, 70);
    EXPECT_TRUE(rig.Interplay.Hulls()[0].DoorsOpen);
    EXPECT_EQ(rig.Interplay.Hulls()[1].Id, 71);
    EXPECT_FALSE(rig.Interplay.Hulls()[1].DoorsOpen);
}

} // namespace
} // namespace Kestrelmoor::Client
