/*
 * Answers height and footprint queries for one edge's route. Deck heights come from a profile with
 * humps laid over it, both passed in by the caller, while OnAnyDeck reads the stored legs.
 * ComputeBounds takes its legs and stations as arguments, so it needs no finished geometry. The
 * footprint code relies on A0 not exceeding A1.
 */
#include "worldgen/transit/RouteGeom.hpp"

#include <algorithm>
#include <limits>

#include "core/RecordText.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

constexpr std::int64_t HumpPlateau = 12;
// The deck band of a leg for OnAnyDeck: along its extent and a little beyond, and across its
// centre line from -14 to +13 (the band is an even 28 wide).
constexpr std::int64_t DeckBandOverrun = 7;
constexpr std::int64_t DeckBandBelow = 14;
constexpr std::int64_t DeckBandAbove = 13;

} // namespace

std::int32_t RouteGeom::DeckTopAt(std::int32_t leg, std::int64_t along, const RouteProfile& profile,
                                  std::span<const DeckHump> humps)
{
    std::int32_t top = profile.At(leg, along);
    for (const DeckHump& h : humps) {
        if (h.Leg != leg)
            continue;
        const std::int64_t d = along >= h.Along ? along - h.Along : h.Along - along;
        // Past the plateau the deck drops one level at once and another every 16 columns: a Top of
        // 40 gives 39 for d from 13 to 28, then 38 at 29. Clamping before the cast keeps a huge
        // distance from wrapping.
        const std::int32_t t = d <= HumpPlateau ? h.Top
                                                : h.Top - static_cast<std::int32_t>(std::min<std::int64_t>(
                                                              (d + 3) / 16, std::numeric_limits<std::int32_t>::max()));
        // A hump never lowers the profile, and overlapping humps do not add up.
        top = std::max(top, t);
    }
    return top;
}

std::int32_t RouteGeom::MaxDeckTop(const RouteProfile& profile, std::span<const DeckHump> humps)
{
    std::int32_t top = profile.Max();
    // The hump's leg does not matter here, as its slopes never rise above Top.
    for (const DeckHump& h : humps)
        top = std::max(top, h.Top);
    return top;
}

bool RouteGeom::OnAnyDeck(std::int64_t x, std::int64_t z, std::int32_t skipLeg) const
{
    for (std::int32_t i = 0; i < LegCount(); ++i) {
        // An index that matches no leg, such as -1, leaves them all tested.
        if (i == skipLeg)
            continue;
        const RouteLeg& leg = Leg(i);
        const std::int64_t u = leg.AlongX ? x : z;
        const std::int64_t v = (leg.AlongX ? z : x) - leg.Cross;
        // An X leg with Cross 100 covers z from 86 to 113.
        if (u >= leg.A0 - DeckBandOverrun && u <= leg.A1 + DeckBandOverrun && v >= -DeckBandBelow && v <= DeckBandAbove)
            return true;
    }
    return false;
}

RailRect RouteGeom::ComputeBounds(std::span<const RouteLeg> legs, const StationHalf& f, const StationHalf& s)
{
    // Starts inside out so that the first add sets every side; the two stations guarantee an add
    // even without legs.
    RailRect b{std::numeric_limits<std::int64_t>::max(), std::numeric_limits<std::int64_t>::max(),
               std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::min()};
    const auto add = [&b](std::int64_t minX, std::int64_t minZ, std::int64_t maxX, std::int64_t maxZ) {
        b.MinX = std::min(b.MinX, minX);
        b.MinZ = std::min(b.MinZ, minZ);
        b.MaxX = std::max(b.MaxX, maxX);
        b.MaxZ = std::max(b.MaxZ, maxZ);
    };
    for (const RouteLeg& leg : legs) {
        if (leg.AlongX)
            add(leg.A0 - LegMargin, leg.Cross - LegMargin, leg.A1 + LegMargin, leg.Cross + LegMargin);
        else
            add(leg.Cross - LegMargin, leg.A0 - LegMargin, leg.Cross + LegMargin, leg.A1 + LegMargin);
    }
    for (const StationHalf* h : {&f, &s}) {
        // The long reach follows the station's axis: an anchor at (1000, 500) along X covers X 776
        // to 1224 and Z 456 to 544.
        const std::int64_t rx = h->AlongX ? PlatformReach : PlatformHalfWidth;
        const std::int64_t rz = h->AlongX ? PlatformHalfWidth : PlatformReach;
        add(h->AnchorX - rx, h->AnchorZ - rz, h->AnchorX + rx, h->AnchorZ + rz);
    }
    return b;
}

std::string RouteGeom::ToString() const
{
    // Legs prints as a fixed label, so the text does not reveal the legs' contents.
    return Core::RecordText("RouteGeom")
        .Field("Legs", "RouteLeg[]")
        .Field("F", F.ToString())
        .Field("S", S.ToString())
        .Field("Order", Order.ToString())
        .Field("Line", Line.ToString())
        .Field("Bounds", Bounds.ToString())
        .Str();
}

} // namespace Kestrelmoor::WorldGen::Transit
