/*
 * Computes where scheduled vehicles are at a given tick, instead of waiting for their snapshots.
 * Apply turns schedule entries into vehicles with their kinematics and stores them in registration
 * order, by vehicle id and by the actor id of each car. The pose, door and motion queries look up
 * a car, map the tick through its schedule and sample the kinematics. CheckSnapshot compares that
 * prediction with received states and marks a vehicle stale or fresh, which SnapshotWeight turns
 * into a half-second blend. No lock is taken here, so changes and queries must not overlap.
 */
#include "client/world/TransitPredictor.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <ostream>

#include <fmt/format.h>

#include "core/Determinism/SeedDerivation.hpp"
#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "core/Log.hpp"
#include "core/RecordText.hpp"
#include "simulation/ChordMath.hpp"
#include "simulation/FreightTimetable.hpp"
#include "simulation/RiderFrame.hpp"
#include "simulation/RouteBorderPolicy.hpp"
#include "simulation/SimMath.hpp"
#include "simulation/TrainGeometry.hpp"
#include "simulation/TransitDoors.hpp"
#include "simulation/TransitYaw.hpp"
#include "simulation/VehicleProfile.hpp"

namespace Kestrelmoor::Client::World {

using Protocol::Messages::ActorState;
using Protocol::Messages::TransitScheduleMsg;

namespace {

// Values of Entry.Kind. Kinds 2 and 6 are built by BuildTrain, kinds 3 to 5 by BuildLoop; entries
// of another kind register nothing.
constexpr std::uint8_t TrainKind = 2;
constexpr std::uint8_t BusKind = 3;
constexpr std::uint8_t MetroKind = 4;
constexpr std::uint8_t TruckKind = 5;
constexpr std::uint8_t FreightTrainKind = 6;

bool IsRailKind(std::uint8_t kind)
{
    return kind == TrainKind || kind == FreightTrainKind;
}

// Store uses this count both to add a vehicle's cars and to remove them later, so it must not
// change while the vehicle is stored. Freight trains never have CrossCountry set and so get 2.
std::int32_t CarCount(const TransitPredictor::Predicted& vehicle)
{
    if (!IsRailKind(vehicle.Entry.Kind))
        return 1;
    return vehicle.CrossCountry ? 4 : 2;
}

// Lets a negative id print as its 16-digit two's complement pattern rather than with a minus sign.
std::uint64_t HexId(std::int64_t id)
{
    return static_cast<std::uint64_t>(id);
}

// Subtracts in 128 bits, because positions of opposite sign can differ by more than 64 bits hold,
// and then clamps the result.
std::int64_t SaturatedDifference(std::int64_t a, std::int64_t b)
{
    return Simulation::SimMath::Saturate(static_cast<__int128>(a) - b);
}

// The wide type also covers negating the smallest 64-bit difference, which would overflow in 64
// bits.
double AbsDifference(std::int64_t a, std::int64_t b)
{
    const __int128 d = static_cast<__int128>(a) - b;
    return static_cast<double>(d < 0 ? -d : d);
}

} // namespace

std::string TransitPredictor::RailUnit::ToString() const
{
    return Core::RecordText("RailUnit")
        .Field("VehicleId", VehicleId)
        .Field("Route", Route.ToString())
        .Field("Train", "TrainKinematics")
        .Field("Anchor", Anchor.ToString())
        .Str();
}

std::string TransitPredictor::LoopUnit::ToString() const
{
    return Core::RecordText("LoopUnit")
        .Field("VehicleId", VehicleId)
        .Field("Line", Line.ToString())
        .Field("Loop", "LoopKinematics")
        .Field("Anchor", Anchor.ToString())
        .Str();
}

TransitPredictor::TransitPredictor(RailNetworkPtr rail, LoopNetworkPtr bus, LoopNetworkPtr metro)
    : m_rail(std::move(rail)),
      m_bus(std::move(bus)),
      m_metro(std::move(metro))
{}

// Store computes these ids again to find the cars it has to erase, so the same vehicle and car
// must give the same id every time.
std::int64_t TransitPredictor::CarActorId(std::int64_t vehicleId, std::int32_t car)
{
    return static_cast<std::int64_t>(Core::Determinism::SeedDerivation::Derive(
        static_cast<std::uint64_t>(vehicleId), "car", static_cast<std::uint64_t>(static_cast<std::int64_t>(car))));
}

// A reset drops every vehicle, including those the message does not list again. The old ones stay
// reachable through m_previous only while the entries are registered, so that Register can see
// whether a vehicle was being shown from snapshots.
void TransitPredictor::Apply(const TransitScheduleMsg& message, double now)
{
    if (message.Reset) {
        m_previous.clear();
        for (const VehiclePtr& vehicle : m_order)
            m_previous[vehicle->Entry.VehicleId] = vehicle;
        m_order.clear();
        m_index.clear();
        m_cars.clear();
    }
    for (const ScheduleEntry& entry : message.Entries)
        Register(entry, now);
    m_previous.clear();
}

// Builds a fresh vehicle for the entry and stores it only if its route or line could be resolved.
// A failed entry without a reset therefore leaves an earlier vehicle of the same id in place.
void TransitPredictor::Register(const ScheduleEntry& entry, double now)
{
    auto vehicle = std::make_shared<Predicted>();
    vehicle->Entry = entry;
    // A vehicle shown from snapshots (or still blending back) blends back to prediction from now.
    const Predicted* earlier = FindVehicle(entry.VehicleId);
    if (earlier == nullptr)
        if (const auto it = m_previous.find(entry.VehicleId); it != m_previous.end())
            earlier = it->second.get();
    // A positive weight means snapshots still had a share in what was shown. Starting the blend
    // now gives them full weight again and fades them out, where a switch straight to the new
    // prediction would jump.
    if (earlier != nullptr && BlendWeight(earlier->Stale, earlier->BlendStart, now) > 0.0)
        vehicle->BlendStart = now;

    const bool built = IsRailKind(entry.Kind) ? BuildTrain(*vehicle)
                       : (entry.Kind == BusKind || entry.Kind == MetroKind || entry.Kind == TruckKind)
                           ? BuildLoop(*vehicle)
                           : false;
    if (built)
        Store(vehicle);
}

// Returns a copy, so the result does not depend on the list the network handed out. Empty when
// there is no network, no route list or no route with that id.
std::optional<Simulation::RailRoute> TransitPredictor::FindRoute(std::int32_t stationA, std::int64_t lineId) const
{
    if (!m_rail)
        return std::nullopt;
    const WorldGen::Seams::RailRouteList routes = m_rail->RoutesFrom(stationA);
    if (!routes)
        return std::nullopt;
    for (const Simulation::RailRoute& route : *routes)
        if (route.Id == lineId)
            return route;
    return std::nullopt;
}

// Resolves the route and builds the kinematics; the vehicle may be stored only if this returns
// true. Routes with fewer than two waypoints or outside the border are refused.
bool TransitPredictor::BuildTrain(Predicted& vehicle) const
{
    const ScheduleEntry& entry = vehicle.Entry;
    std::optional<Simulation::RailRoute> route = FindRoute(entry.StationA, entry.LineId);
    if (!route || !route->Waypoints || route->Waypoints->size() < 2 ||
        !Simulation::RouteBorderPolicy::IsRouteInsideBorder(*route->Waypoints, BorderCentreX, BorderCentreZ,
                                                            BorderRadius))
        return false;
    const bool passenger = entry.Kind == TrainKind;
    vehicle.CrossCountry = passenger && route->Kind == Simulation::RailLineKind::CrossCountry;
    // Stays empty for freight, which also never counts as circular or cross-country, whatever the
    // route says.
    std::span<const std::int32_t> stops;
    if (passenger && route->Stops)
        stops = *route->Stops;
    try {
        vehicle.Train = std::make_shared<const Simulation::TrainKinematics>(
            *route->Waypoints, entry.DwellTicks, stops, passenger && route->Circular, vehicle.CrossCountry);
    } catch (const Core::ArgumentError&) {
        // A dwell (or route) the kinematics refuse registers nothing, like a failed lookup.
        return false;
    }
    // Moved only after the constructor above has read the waypoints and stops through the local
    // route.
    vehicle.Route = std::move(route);
    return true;
}

// Buses and trucks share the bus network and differ only in their profile. The check for a
// non-empty stop list matters later: TryGetDoorState dereferences the line's stops without testing
// the pointer.
bool TransitPredictor::BuildLoop(Predicted& vehicle) const
{
    const ScheduleEntry& entry = vehicle.Entry;
    const LoopNetworkPtr& network = entry.Kind == MetroKind ? m_metro : m_bus;
    if (!network)
        return false;
    WorldGen::Seams::TransitLinePtr line = network->LineById(entry.LineId);
    if (!line || !line->Waypoints || line->Waypoints->size() < 3 || !line->Stops || line->Stops->empty())
        return false;
    const Simulation::VehicleProfile& profile = entry.Kind == MetroKind   ? Simulation::VehicleProfile::Subway
                                                : entry.Kind == TruckKind ? Simulation::VehicleProfile::Truck
                                                                          : Simulation::VehicleProfile::Bus;
    try {
        vehicle.Loop = std::make_shared<const Simulation::LoopKinematics>(*line, profile);
    } catch (const Core::ArgumentError&) {
        return false;
    }
    vehicle.Line = std::move(line);
    // Positions are counted in 256 units per voxel, so a half wheelbase of 5 voxels becomes 1280
    // units.
    vehicle.HalfWheelbaseUnits = std::int64_t{profile.HalfWheelbaseVoxels} * 256;
    return true;
}

// Adds a vehicle or replaces the one with the same id. A replacement keeps its slot in m_order, so
// the positions held in m_index stay valid and the order of registration is preserved.
void TransitPredictor::Store(const VehiclePtr& vehicle)
{
    const std::int64_t id = vehicle->Entry.VehicleId;
    if (const auto it = m_index.find(id); it != m_index.end()) {
        // The replaced vehicle's cars go with it (a train may have had more of them).
        const VehiclePtr old = m_order[it->second];
        for (std::int32_t car = 0; car < CarCount(*old); ++car) {
            const std::int64_t actor = IsRailKind(old->Entry.Kind) ? CarActorId(id, car) : id;
            // The owner is compared so that an actor id now held by another vehicle is not removed
            // along with the old one.
            if (const auto c = m_cars.find(actor); c != m_cars.end() && c->second.Vehicle == old)
                m_cars.erase(c);
        }
        m_order[it->second] = vehicle;
    } else {
        m_index.emplace(id, m_order.size());
        m_order.push_back(vehicle);
    }
    if (!IsRailKind(vehicle->Entry.Kind)) {
        // A loop vehicle has a single body, whose actor id is the vehicle id itself; train cars
        // use derived ids instead.
        m_cars[id] = {vehicle, 0};
        return;
    }
    for (std::int32_t car = 0; car < CarCount(*vehicle); ++car)
        m_cars[CarActorId(id, car)] = {vehicle, car};
}

const TransitPredictor::Predicted* TransitPredictor::FindVehicle(std::int64_t vehicleId) const
{
    const auto it = m_index.find(vehicleId);
    return it == m_index.end() ? nullptr : m_order[it->second].get();
}

// The pointer refers into m_cars and must not be kept across a call to Apply, which may erase or
// overwrite the entry.
const TransitPredictor::CarRef* TransitPredictor::Find(std::int64_t actorId) const
{
    const auto it = m_cars.find(actorId);
    return it == m_cars.end() ? nullptr : &it->second;
}

const TransitPredictor::Predicted* TransitPredictor::FindCar(std::int64_t actorId, std::int32_t& car) const
{
    const CarRef* ref = Find(actorId);
    if (ref == nullptr)
        return nullptr;
    car = ref->Car;
    return ref->Vehicle.get();
}

// Maps a world tick to the tick on the vehicle's own timetable: phase offset plus tick, minus time
// shift. A hold freezes the tick at its start. With offset 100, shift 30 and a hold from 450, tick
// 500 gives 100 + 450 - 30 = 520, and so does every later tick.
std::int64_t TransitPredictor::EffectiveTick(const Predicted& vehicle, std::int64_t tick) const
{
    const ScheduleEntry& entry = vehicle.Entry;
    std::int64_t t = tick;
    // Mapped before the hold is applied, so for these entries the hold start is compared with the
    // mapped tick.
    if ((entry.Flags & 2) != 0)
        t = Simulation::FreightTimetable::TickOfWindow(t, FreightWindows);
    const std::int64_t hold = (entry.Flags & 1) != 0 ? entry.HoldStartedTicks : -1;
    const std::int64_t g = hold >= 0 && t >= hold ? hold : t;
    // The values come from a message, and wrapping arithmetic keeps extreme ones from being
    // undefined signed overflow.
    return Core::WrappingSub(Core::WrappingAdd(entry.PhaseOffsetTicks, g), entry.TimeShiftTicks);
}

// Relies on Register storing only vehicles that were built: without a Train, the Loop is
// dereferenced unchecked. The direction of travel picks the track a train's cars are placed on.
Simulation::ChordPose TransitPredictor::PoseAt(const Predicted& vehicle, std::int32_t car, std::int64_t tick) const
{
    const std::int64_t e = EffectiveTick(vehicle, tick);
    if (vehicle.Train) {
        const Simulation::KinSample s = vehicle.Train->Sample(e);
        const Simulation::IArcPath& path = s.Dir < 0
                                               ? static_cast<const Simulation::IArcPath&>(vehicle.Train->MinusTrack())
                                               : vehicle.Train->PlusTrack();
        return Simulation::TrainGeometry::ConsistCarPose(path, s.Arc, vehicle.CrossCountry, car);
    }
    const Simulation::LoopSample s = vehicle.Loop->Sample(e);
    return Simulation::ChordMath::BicyclePose(*vehicle.Loop, s.Arc, vehicle.HalfWheelbaseUnits);
}

// Divides by 256 units per voxel, so 640 units become 2.5 voxels.
std::array<float, 3> TransitPredictor::ToVoxels(const Simulation::FixedPos& p)
{
    constexpr float scale = 1.0f / 256.0f;
    return {static_cast<float>(p.X) * scale, static_cast<float>(p.Y) * scale, static_cast<float>(p.Z) * scale};
}

// Turns the short way round. From 3 to -3 the difference of -6 becomes about +0.283, so the angle
// moves on through pi instead of back through zero. Adding 3 pi keeps the outer fmod's argument
// positive. The result is not wrapped and may lie beyond pi.
float TransitPredictor::LerpAngle(float a, float b, float f)
{
    constexpr float pi = std::numbers::pi_v<float>;
    constexpr float twoPi = 2.0f * pi;
    return a + f * (std::fmod(std::fmod(b - a, twoPi) + 3.0f * pi, twoPi) - pi);
}

// Samples the poses at the two whole ticks around the given one and blends them by the fraction.
// Stale vehicles are answered too; the caller weighs the result with SnapshotWeight. The outputs
// are untouched when the actor is unknown.
bool TransitPredictor::TryGetPose(std::int64_t actorId, double tick, std::array<float, 3>& position, float& yaw,
                                  float& pitch) const
{
    const CarRef* ref = Find(actorId);
    if (ref == nullptr)
        return false;
    // Rounds down rather than towards zero, so the fraction stays in range for negative ticks:
    // -0.25 gives tick -1 and fraction 0.75.
    const std::int64_t i = Core::SaturatingFloor<std::int64_t>(tick);
    const auto f = static_cast<float>(tick - static_cast<double>(i));
    const Simulation::ChordPose p0 = PoseAt(*ref->Vehicle, ref->Car, i);
    const Simulation::ChordPose p1 = PoseAt(*ref->Vehicle, ref->Car, Core::WrappingAdd(i, 1));
    const std::array<float, 3> v0 = ToVoxels(p0.Pos);
    const std::array<float, 3> v1 = ToVoxels(p1.Pos);
    for (std::size_t axis = 0; axis < 3; ++axis)
        position[axis] = v1[axis] * f + v0[axis] * (1.0f - f);
    const auto worldYaw = [](const Simulation::ChordPose& p) {
        return static_cast<float>(Simulation::TransitYaw::ToWorldYawMr(p.YawMr)) / 1000.0f;
    };
    yaw = LerpAngle(worldYaw(p0), worldYaw(p1), f);
    // Pitch is blended linearly in milliradians, without the wrap-around that yaw needs, and
    // converted to radians at the end.
    pitch = (static_cast<float>(p0.PitchMr) + static_cast<float>(p1.PitchMr - p0.PitchMr) * f) / 1000.0f;
    return true;
}

// Refuses unknown actors, freight trains and trucks, and stale vehicles unless they are asked for.
// The tick is rounded down to a whole one. Side is -1, 0 or 1 for loop vehicles, and 0 where no
// stop applies.
bool TransitPredictor::TryGetDoorState(std::int64_t actorId, double tick, bool includeStale, std::int32_t& openPermille,
                                       bool& docked, std::int32_t& side) const
{
    const CarRef* ref = Find(actorId);
    if (ref == nullptr || (ref->Vehicle->Stale && !includeStale))
        return false;
    const Predicted& vehicle = *ref->Vehicle;
    const std::int64_t e = EffectiveTick(vehicle, Core::SaturatingFloor<std::int64_t>(tick));
    std::int64_t remaining = -1;
    std::int64_t dwell = 0;
    side = 0;
    if (vehicle.Train) {
        if (vehicle.Entry.Kind == FreightTrainKind)
            return false;
        remaining = vehicle.Train->RemainingDwellTicks(e);
        dwell = vehicle.Train->DwellTicks();
        const Simulation::KinSample s = vehicle.Train->Sample(e);
        // The platform side is asked for only while docked at a known stop; between stops it stays
        // 0.
        if (s.DockCode != 0 && s.StopIndex >= 0)
            side = vehicle.Train->PlatformFlankSign(s.StopIndex, s.Dir);
    } else {
        if (vehicle.Entry.Kind == TruckKind)
            return false;
        remaining = vehicle.Loop->RemainingDwellTicks(e);
        dwell = vehicle.Loop->DwellTicks();
        const Simulation::LoopSample s = vehicle.Loop->Sample(e);
        const auto& stops = *vehicle.Line->Stops;
        if (s.StopIndex >= 0 && static_cast<std::size_t>(s.StopIndex) < stops.size()) {
            // For loop vehicles the side comes from geometry: the stop is brought into the body's
            // local frame, and the sign of its X coordinate tells which flank faces it.
            const Simulation::ChordPose body =
                Simulation::ChordMath::BicyclePose(*vehicle.Loop, s.Arc, vehicle.HalfWheelbaseUnits);
            const Simulation::FixedPos stop =
                Simulation::SimMath::ToFixed(stops[static_cast<std::size_t>(s.StopIndex)].Point);
            const std::int64_t across =
                Simulation::RiderFrame::ToLocal(body.Pos, Simulation::TransitYaw::ToWorldYawMr(body.YawMr), stop).X;
            side = across > 0 ? 1 : (across < 0 ? -1 : 0);
        }
    }
    openPermille = Simulation::TransitDoors::OpenPermille(remaining, dwell);
    // A remaining dwell of 0 still counts as docked; only a negative value means the vehicle is
    // under way.
    docked = remaining >= 0;
    return true;
}

// Derives speed from three arc samples 24 ticks apart instead of asking the kinematics for it.
// Only passenger trains qualify. On failure ticksUntilDock is -1 and the other outputs keep their
// values.
bool TransitPredictor::TryGetRiddenTrainMotion(std::int64_t actorId, double tick, float& speed, bool& accelerating,
                                               std::int64_t& ticksUntilDock, bool& crossCountry) const
{
    ticksUntilDock = -1;
    const CarRef* ref = Find(actorId);
    if (ref == nullptr || ref->Vehicle->Entry.Kind != TrainKind || !ref->Vehicle->Train)
        return false;
    const Predicted& vehicle = *ref->Vehicle;
    const Simulation::TrainKinematics& train = *vehicle.Train;
    const std::int64_t e = EffectiveTick(vehicle, Core::SaturatingFloor<std::int64_t>(tick));
    crossCountry = vehicle.CrossCountry;
    ticksUntilDock = train.TicksUntilNextDock(e);
    // The factor applied to these differences is 10 / 256: 2560 units in 24 ticks are 10 voxels in
    // a tenth of a second, or 100 voxels per second. Absolute differences make the direction of
    // travel irrelevant.
    const std::int64_t a0 = train.Sample(e).Arc;
    const std::int64_t a1 = train.Sample(Core::WrappingAdd(e, 24)).Arc;
    const std::int64_t a2 = train.Sample(Core::WrappingAdd(e, 48)).Arc;
    // Units per 24 ticks to voxels per second.
    const double v = AbsDifference(a1, a0) * 0.0390625;
    speed = static_cast<float>(v);
    // The second interval must be faster by more than 1 voxel per second, so small rounding
    // differences at steady speed do not read as acceleration.
    accelerating = AbsDifference(a2, a1) * 0.0390625 > v + 1.0;
    return true;
}

// Lists points along the track from the next stop back against the direction of travel, that is,
// along the stretch the train will arrive on. The vector is cleared first, and the result is false
// when no point was found.
bool TransitPredictor::TryGetApproachCorridor(std::int64_t actorId, double tick, std::int32_t length, std::int32_t step,
                                              std::vector<std::array<float, 3>>& points) const
{
    points.clear();
    const CarRef* ref = Find(actorId);
    if (ref == nullptr || ref->Vehicle->Entry.Kind != TrainKind || !ref->Vehicle->Train)
        return false;
    const Predicted& vehicle = *ref->Vehicle;
    const Simulation::TrainKinematics& train = *vehicle.Train;
    const std::int64_t next = train.NextStopAt(EffectiveTick(vehicle, Core::SaturatingFloor<std::int64_t>(tick)));
    const auto stopArcs = train.StopArcs();
    const std::int64_t lastStop = static_cast<std::int64_t>(stopArcs.size()) - 1;
    // The kinematics pack two values into one: the stop index in the low 32 bits and the direction
    // in the high 32. The index is clamped to the stops that exist.
    const std::int64_t stop = std::clamp<std::int64_t>(static_cast<std::int32_t>(next & 0xFFFFFFFF), 0, lastStop);
    const __int128 g = stopArcs[static_cast<std::size_t>(stop)];
    const std::int64_t dir = static_cast<std::int32_t>(next >> 32);
    // A step of zero or less is raised to 1 voxel, since the loop would otherwise not advance.
    const std::int64_t stride = std::int64_t{std::max(step, 1)} * 256;
    const std::int64_t reach = std::int64_t{length} * 256;
    for (std::int64_t h = 0; h <= reach; h += stride) {
        const __int128 arc = g - static_cast<__int128>(h) * dir;
        // The corridor ends at either end of the track and is not carried round, not even for a
        // circular route.
        if (arc < 0 || arc > train.LengthUnits())
            break;
        points.push_back(ToVoxels(train.PointAt(static_cast<std::int64_t>(arc))));
        // Leaves once another stride would pass the reach. With length 10 and step 4, the offsets
        // are 0, 4 and 8 voxels.
        if (h > reach - stride)
            break;
    }
    return !points.empty();
}

// Appends without clearing, in order of registration. Freight trains are left out.
void TransitPredictor::CollectRailUnits(std::vector<RailUnit>& units) const
{
    for (const VehiclePtr& vehicle : m_order)
        if (vehicle->Entry.Kind == TrainKind && vehicle->Train && vehicle->Route)
            units.push_back({vehicle->Entry.VehicleId, *vehicle->Route, vehicle->Train, vehicle->Entry});
}

void TransitPredictor::CollectLoopUnits(std::uint8_t kind, std::vector<LoopUnit>& units) const
{
    for (const VehiclePtr& vehicle : m_order)
        if (vehicle->Entry.Kind == kind && vehicle->Loop && vehicle->Line)
            units.push_back({vehicle->Entry.VehicleId, *vehicle->Line, vehicle->Loop, vehicle->Entry});
}

// Two thresholds give hysteresis: a stale vehicle has to drop below the lower one to recover, and
// a fresh one has to exceed the upper one to turn stale. An error between them changes nothing, so
// the state does not flicker.
bool TransitPredictor::NextStale(bool stale, double errorVoxels)
{
    return stale ? errorVoxels >= FreshBelowVoxels : errorVoxels > StaleAboveVoxels;
}

// Gives the share of the snapshot in what is shown, moving over half a second from the last
// change. After 0.1 seconds a stale vehicle has 0.2 and a fresh one 0.8.
double TransitPredictor::BlendWeight(bool stale, double blendStart, double now)
{
    const double d = std::clamp((now - blendStart) * 2.0, 0.0, 1.0);
    return stale ? d : 1.0 - d;
}

double TransitPredictor::SnapshotWeight(std::int64_t actorId, double now) const
{
    const CarRef* ref = Find(actorId);
    // Nothing is predicted for this actor, so the snapshot counts in full.
    if (ref == nullptr)
        return 1.0;
    return BlendWeight(ref->Vehicle->Stale, ref->Vehicle->BlendStart, now);
}

std::int32_t TransitPredictor::StaleCount() const
{
    return static_cast<std::int32_t>(
        std::ranges::count_if(m_order, [](const VehiclePtr& vehicle) { return vehicle->Stale; }));
}

// Measures one received state against the prediction for the same tick and returns the error in
// voxels, or -1 for an actor that is not predicted. The stale flag belongs to the vehicle, so one
// car of a train switches all of them.
double TransitPredictor::CheckSnapshot(const ActorState& snapshot, std::int64_t tick, double now)
{
    const CarRef* ref = Find(snapshot.ActorId);
    if (ref == nullptr)
        return -1.0;
    Predicted& vehicle = *ref->Vehicle;
    const Simulation::ChordPose p = PoseAt(vehicle, ref->Car, tick);
    // The error is the largest difference on a single axis, not the straight distance: offsets of
    // 128, 512 and 0 units give 2.0 voxels.
    const double err = std::max({AbsDifference(p.Pos.X, snapshot.X), AbsDifference(p.Pos.Y, snapshot.Y),
                                 AbsDifference(p.Pos.Z, snapshot.Z)}) /
                       256.0;

    ++m_comparisons;
    m_sumError += err;
    m_maxError = std::max(m_maxError, err);
    // The window is closed before the new error is counted, so that error opens the next window.
    // It closes only when a comparison arrives, so a quiet spell makes it longer.
    if (now - m_windowStart > StatsWindowSeconds) {
        m_lastWindowAverage = m_windowCount > 0 ? m_windowSum / static_cast<double>(m_windowCount) : 0.0;
        m_lastWindowMax = m_windowMax;
        m_windowStart = now;
        m_windowCount = 0;
        m_windowSum = 0.0;
        m_windowMax = 0.0;
    }
    ++m_windowCount;
    m_windowSum += err;
    m_windowMax = std::max(m_windowMax, err);

    // The three differences are signed, prediction minus snapshot, in 1/256 voxel units; the last
    // column is the error in voxels.
    if (DivergenceWriter != nullptr && err > DivergenceRowVoxels)
        *DivergenceWriter << fmt::format("{:.3f},{:016X},{},{},{},{},{},{:.4f}\n", now, HexId(snapshot.ActorId),
                                         snapshot.Kind, tick, SaturatedDifference(p.Pos.X, snapshot.X),
                                         SaturatedDifference(p.Pos.Y, snapshot.Y),
                                         SaturatedDifference(p.Pos.Z, snapshot.Z), err);
    if (err >= 1.0) {
        ++m_largeErrors;
        // Each large error is counted above, but the log line is limited in rate across all
        // vehicles together.
        if (now - m_lastDivergenceLog >= DivergenceLogSeconds) {
            m_lastDivergenceLog = now;
            Core::LogLine("predict", fmt::format("divergence {:.2f} voxels on 0x{:016X} kind {} at tick {} ({})", err,
                                                 HexId(snapshot.ActorId), snapshot.Kind, tick, StatsLine()));
        }
    }

    const bool stale = NextStale(vehicle.Stale, err);
    // Acts only on a change. Setting BlendStart for every snapshot would restart the blend before
    // it could finish.
    if (stale != vehicle.Stale) {
        vehicle.Stale = stale;
        vehicle.BlendStart = now;
        if (stale)
            Core::LogLine("predict", fmt::format("0x{:016X} STALE ({:.2f} voxels) \xE2\x80\x94 blending to snapshot "
                                                 "interpolation (exit below 2 voxels or next anchor)",
                                                 HexId(snapshot.ActorId), err));
        else
            Core::LogLine("predict",
                          fmt::format("0x{:016X} re-converged ({:.2f} voxels) \xE2\x80\x94 blending back to prediction",
                                      HexId(snapshot.ActorId), err));
    }
    return err;
}

// The early return also avoids dividing by zero. The bracketed figures belong to the last closed
// window, not to the one being filled.
std::string TransitPredictor::StatsLine() const
{
    if (m_comparisons == 0)
        return "no comparisons yet";
    return fmt::format("cmp {} avg {:.3f} max {:.3f} over-1vox {} 10s[avg {:.3f} max {:.3f}]", m_comparisons,
                       m_sumError / static_cast<double>(m_comparisons), m_maxError, m_largeErrors, m_lastWindowAverage,
                       m_lastWindowMax);
}

} // namespace Kestrelmoor::Client::World
