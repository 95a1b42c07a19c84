#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "worldgen/transit/DeckHump.hpp"
#include "worldgen/transit/LineRef.hpp"
#include "worldgen/transit/RailRect.hpp"
#include "worldgen/transit/RouteLeg.hpp"
#include "worldgen/transit/RouteOrder.hpp"
#include "worldgen/transit/RouteProfile.hpp"
#include "worldgen/transit/StationHalf.hpp"

namespace Kestrelmoor::WorldGen::Transit {

// The drawn geometry of one edge of a rail line, from its end station F to its end station S:
// one straight leg, or two legs of an L (leg 0 starts at F, the last leg ends at S). Immutable and
// held by reference (RouteGeomPtr).
struct RouteGeom {
    using LegList = std::shared_ptr<const std::vector<RouteLeg>>;

    LegList Legs;
    StationHalf F;
    StationHalf S;
    // The identity and precedence key: every memo keyed by a geometry uses it.
    RouteOrder Order;
    LineRef Line;
    // Holds the legs with a margin and both stations' platform areas.
    RailRect Bounds;

    static constexpr std::int64_t LegMargin = 48;
    static constexpr std::int64_t PlatformReach = 224;
    static constexpr std::int64_t PlatformHalfWidth = 44;

    // The deck top at a position on a leg: the profile, raised by the humps on that leg.
    static std::int32_t DeckTopAt(std::int32_t leg, std::int64_t along, const RouteProfile& profile,
                                  std::span<const DeckHump> humps);
    // The highest deck top anywhere on the route.
    static std::int32_t MaxDeckTop(const RouteProfile& profile, std::span<const DeckHump> humps);
    // Whether the column lies on the deck band of any leg other than skipLeg.
    bool OnAnyDeck(std::int64_t x, std::int64_t z, std::int32_t skipLeg) const;
    static RailRect ComputeBounds(std::span<const RouteLeg> legs, const StationHalf& f, const StationHalf& s);

    // The end anchors: F's coordinate on leg 0's axis, S's on the last leg's axis.
    std::int64_t EndAnchorF() const { return Leg(0).AlongX ? F.AnchorX : F.AnchorZ; }
    std::int64_t EndAnchorS() const { return Leg(LegCount() - 1).AlongX ? S.AnchorX : S.AnchorZ; }

    std::int32_t LegCount() const { return static_cast<std::int32_t>(Legs->size()); }
    const RouteLeg& Leg(std::int32_t i) const { return Legs->at(static_cast<std::size_t>(i)); }

    std::string ToString() const;

    // The legs by identity, everything else by value.
    friend bool operator==(const RouteGeom& a, const RouteGeom& b)
    {
        return a.Legs == b.Legs && a.F == b.F && a.S == b.S && a.Order == b.Order && a.Line == b.Line &&
               a.Bounds == b.Bounds;
    }
};

using RouteGeomPtr = std::shared_ptr<const RouteGeom>;

} // namespace Kestrelmoor::WorldGen::Transit
