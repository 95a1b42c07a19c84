/*
 * Works out kerbside parking from a cell's road mask and bus-ring mask, with no stored state.
 * PartAt classifies a single column, while CollectSlots lists whole windows; both go through
 * HasBays and WindowValid, so the drawn bays and the listed slots agree. SlotCenterX2 and
 * SlotWorldYawMr turn a slot into a position and a heading.
 */
#include "worldgen/tiers/ParkingBays.hpp"

#include <array>

#include "core/IntMath.hpp"
#include "core/RecordText.hpp"
#include "worldgen/seams/WorldScale.hpp"
#include "worldgen/tiers/RoadGeometry.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

namespace {

using Seams::WorldScale;

// The bay strips across the street: side 0 and side 1, each with its outer (line) edge.
struct Strip {
    std::int32_t Min, Max, OuterEdge;
};
constexpr std::array<Strip, 2> Strips{{{100, 109, 100}, {146, 155, 155}}};

// These are WindowOffset + k * WindowPeriod for k = 0 to 4. PartOnStreet derives the same starts
// arithmetically, so the list and the constants must change together.
constexpr std::array<std::int32_t, 5> WindowStarts{11, 59, 107, 155, 203};

// One street of the cell: the arms at its low and high ends and the bus-ring bits that cross it.
struct Street {
    std::uint8_t Low, High, CrossingRing;
};
constexpr Street NorthSouth{RoadGeometry::North, RoadGeometry::South, RoadGeometry::East | RoadGeometry::West};
constexpr Street EastWest{RoadGeometry::West, RoadGeometry::East, RoadGeometry::North | RoadGeometry::South};

// One arm is enough for a street to have bays, but a bus ring on either arm of the crossing street
// removes them from its whole length.
bool HasBays(const Street& s, std::uint8_t mask, std::uint8_t busRingMask)
{
    return (mask & (s.Low | s.High)) != 0 && (busRingMask & s.CrossingRing) == 0;
}

// Takes coordinates relative to the street, so one routine serves both directions. The strips do
// not overlap, so the first match settles the answer.
BayPart PartOnStreet(const Street& s, std::uint8_t mask, std::int32_t across, std::int32_t along)
{
    for (const Strip& strip : Strips) {
        if (across < strip.Min || across > strip.Max)
            continue;
        const std::int32_t phase = along % ParkingBays::WindowPeriod;
        if (phase < ParkingBays::WindowOffset || phase > ParkingBays::WindowOffset + ParkingBays::WindowLength - 1)
            return BayPart::None;
        // Steps back to the start of the window that holds this column: along = 70 has phase 22,
        // so the start is 59.
        const std::int32_t start = along - phase + ParkingBays::WindowOffset;
        // Columns 251-255 also have a phase inside a window, but that window would start at 251
        // and run past the cell's edge at 255.
        if (start > ParkingBays::LastWindowStart ||
            !ParkingBays::WindowValid(start, (mask & s.Low) != 0, (mask & s.High) != 0, RoadGeometry::IsJunction(mask)))
            return BayPart::None;
        // The first and last columns of a window and the strip's outer edge are lines, so
        // neighbouring windows never share one.
        const bool line = phase == ParkingBays::WindowOffset ||
                          phase == ParkingBays::WindowOffset + ParkingBays::WindowLength - 1 ||
                          across == strip.OuterEdge;
        return line ? BayPart::Line : BayPart::Surface;
    }
    return BayPart::None;
}

} // namespace

std::string ParkingBays::BaySlot::ToString() const
{
    return Core::RecordText("BaySlot").Field("AlongZ", AlongZ).Field("Side", Side).Field("Along", Along).Str();
}

bool ParkingBays::WindowValid(std::int32_t start, bool lowArm, bool highArm, bool junction)
{
    // At a junction this drops the starts 59, 107 and 155, leaving 11 (ending at 36) and 203.
    if (junction && start + WindowLength - 1 > 81 && start < 174)
        return false;
    if (lowArm && highArm)
        return true;
    // With a single arm the window must lie wholly in that arm's half. Start 107 ends at 132, so
    // it straddles the middle and needs both arms.
    if (lowArm)
        return start + WindowLength - 1 < 128;
    return highArm && start >= 128;
}

BayPart ParkingBays::PartAt(std::uint8_t mask, std::uint8_t busRingMask, std::int32_t x, std::int32_t z)
{
    // A None from the north-south street is not final, because the column may still belong to a
    // bay of the east-west street.
    if (HasBays(NorthSouth, mask, busRingMask))
        if (const BayPart part = PartOnStreet(NorthSouth, mask, x, z); part != BayPart::None)
            return part;
    if (HasBays(EastWest, mask, busRingMask))
        return PartOnStreet(EastWest, mask, z, x);
    return BayPart::None;
}

void ParkingBays::CollectSlots(std::uint8_t mask, std::uint8_t busRingMask, std::vector<BaySlot>& slots)
{
    const auto collect = [&](const Street& s, bool alongZ) {
        if (!HasBays(s, mask, busRingMask))
            return;
        for (std::int32_t side = 0; side < 2; ++side)
            for (std::int32_t start : WindowStarts)
                if (WindowValid(start, (mask & s.Low) != 0, (mask & s.High) != 0, RoadGeometry::IsJunction(mask)))
                    slots.push_back(BaySlot{alongZ, side, start});
    };
    collect(NorthSouth, true);
    collect(EastWest, false);
}

bool ParkingBays::IsSceneryOccupied(std::uint64_t hash)
{
    return hash % 1000 < 480;
}

std::pair<std::int64_t, std::int64_t> ParkingBays::SlotCenterX2(std::int64_t zx, std::int64_t zz, const BaySlot& slot)
{
    // Half-voxels: two per voxel, so a zone cell spans twice its voxel size.
    constexpr int HalfShift = WorldScale::ZoneShift + 1;
    // Each centre is the sum of the first and last column, which is twice their mean: 146 + 155 =
    // 301 and 100 + 109 = 209. Likewise a window starting at 11 gives 11 + 36 = 47 along the
    // street.
    const std::int64_t cross = slot.Side == 1 ? 301 : 209;
    const std::int64_t along = 2 * std::int64_t{slot.Along} + WindowLength - 1;
    const std::int64_t ox = WorldScale::Origin<HalfShift>(zx), oz = WorldScale::Origin<HalfShift>(zz);
    if (slot.AlongZ)
        return {Core::WrappingAdd(ox, cross), Core::WrappingAdd(oz, along)};
    return {Core::WrappingAdd(ox, along), Core::WrappingAdd(oz, cross)};
}

// Cars on opposite sides face opposite ways, about 3142 milliradians (half a turn) apart.
std::int32_t ParkingBays::SlotWorldYawMr(const BaySlot& slot)
{
    if (slot.AlongZ)
        return slot.Side == 0 ? 0 : 3142;
    return slot.Side == 0 ? 4712 : 1571;
}

} // namespace Kestrelmoor::WorldGen::Tiers
