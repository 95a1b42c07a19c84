#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "worldgen/structures/BuildingPlacement.hpp"
#include "worldgen/structures/ZoneParcelPlan.hpp"
#include "worldgen/wfc/Direction.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {
class OutdoorWorld;
}

namespace Kestrelmoor::WorldGen::Structures {

// The garages of the detached houses of a suburban zone cell: a box on the yard tile beside the
// house, its door toward that tile's street, with a driveway up to the street corridor. Pure.
class DrivewayGarages {
public:
    struct Garage {
        std::int64_t Seed = 0;
        std::int64_t OriginX = 0;
        std::int64_t OriginZ = 0;
        std::int32_t SizeX = 0;
        std::int32_t SizeZ = 0;
        Wfc::Direction Face = Wfc::Direction::North;
        // The driveway, both ends inclusive.
        std::int64_t DriveMinX = 0;
        std::int64_t DriveMinZ = 0;
        std::int64_t DriveMaxX = 0;
        std::int64_t DriveMaxZ = 0;
        std::int32_t PadY = 0;
        std::uint32_t WallMaterial = 0;
        std::uint32_t RoofMaterial = 0;

        // The thirteen fields in order, space-separated (the face by name).
        std::string Fields() const;
        friend bool operator==(const Garage&, const Garage&) = default;
    };

    struct Rect {
        std::int64_t MinX = 0, MinZ = 0, MaxX = 0, MaxZ = 0;
        friend bool operator==(const Rect&, const Rect&) = default;
    };

    // Appends the garages of the plan's cell; world may be null (all ground 0).
    static void Collect(const ZoneParcelPlan& plan, const Outdoor::OutdoorWorld* world, std::vector<Garage>& out);
    static std::optional<Wfc::Direction> RoadNeighbor(const ZoneParcelPlan& plan, std::int32_t tx, std::int32_t tz);
    // The ground height of a world column; Collect reads the outdoor world through it (0 without one).
    using GroundAt = std::function<std::int32_t(std::int64_t x, std::int64_t z)>;

    // The garage on yard tile (tx, tz) with its door toward `face`, none on ground whose centre and
    // corners differ by more than 2 or when no driveway fits.
    static std::optional<Garage> TryBuild(const ZoneParcelPlan& plan, const GroundAt& ground,
                                          const BuildingPlacement& house, std::int32_t tx, std::int32_t tz,
                                          Wfc::Direction face);
    static Rect DrivewayRect(std::int64_t gx, std::int64_t gz, std::int64_t cx, std::int64_t cz, std::int64_t ox,
                             std::int64_t oz, std::int32_t sx, std::int32_t sz, Wfc::Direction face);
    static std::int64_t FindCorridorEdge(std::int64_t local, std::int32_t direction);
};

} // namespace Kestrelmoor::WorldGen::Structures
