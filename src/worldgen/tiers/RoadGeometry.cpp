/*
 * Derives the street layout of a zone cell from its road mask, column by column or parcel by
 * parcel. Arms unpacks the mask and OnArm tests a band across the arms; carriageway and pavement
 * both build on it and add the central square at junctions. Surface layers paint, asphalt and
 * sidewalk in that order of precedence.
 */
#include "worldgen/tiers/RoadGeometry.hpp"

#include "core/Voxels/MaterialIds.hpp"

namespace Kestrelmoor::WorldGen::Tiers {

namespace {

namespace Ids = Core::Voxels::MaterialIds;

constexpr bool Within(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v >= lo && v <= hi;
}

struct Arms {
    bool N, E, S, W;
    explicit Arms(std::uint8_t mask)
        : N((mask & RoadGeometry::North) != 0),
          E((mask & RoadGeometry::East) != 0),
          S((mask & RoadGeometry::South) != 0),
          W((mask & RoadGeometry::West) != 0)
    {}
};

// Whether (x, z) lies in a band lo-hi across an arm, along that arm's half of the cell.
bool OnArm(const Arms& a, std::int32_t x, std::int32_t z, std::int32_t lo, std::int32_t hi)
{
    // The low arm ends at 127 and the high arm starts at 128, so two opposite arms meet without a
    // gap or an overlap.
    if (Within(x, lo, hi) && ((a.N && z <= RoadGeometry::LowArmEnd) || (a.S && z >= RoadGeometry::HighArmStart)))
        return true;
    return Within(z, lo, hi) && ((a.W && x <= RoadGeometry::LowArmEnd) || (a.E && x >= RoadGeometry::HighArmStart));
}

bool IsDash(std::int32_t along)
{
    return along % RoadGeometry::DashPeriod < RoadGeometry::DashLength;
}

} // namespace

bool RoadGeometry::IsCarriageway(std::uint8_t mask, std::int32_t x, std::int32_t z)
{
    if (mask == 0)
        return false;
    if (OnArm(Arms(mask), x, z, CarriagewayMin, CarriagewayMax))
        return true;
    // Arms alone leave part of the square bare: with only north and east, column (110, 140) is on
    // neither arm.
    return IsJunction(mask) && Within(x, CarriagewayMin, CarriagewayMax) && Within(z, CarriagewayMin, CarriagewayMax);
}

// The ranges 98-105 and 150-157 are the distances 1 to 8 from the carriageway square, so they
// cover both crossing bars and the gap between them. The band also spans the carriageway, so a
// true result does not by itself mean pavement.
bool RoadGeometry::DroppedKerb(std::uint8_t mask, std::int32_t x, std::int32_t z)
{
    if (!IsJunction(mask))
        return false;
    const Arms a(mask);
    if (Within(x, PavementMin, PavementMax) && ((a.N && Within(z, 98, 105)) || (a.S && Within(z, 150, 157))))
        return true;
    return Within(z, PavementMin, PavementMax) && ((a.W && Within(x, 98, 105)) || (a.E && Within(x, 150, 157)));
}

bool RoadGeometry::CrosswalkBand(std::int32_t d)
{
    return Within(d, 1, 3) || Within(d, 6, 8);
}

std::uint16_t RoadGeometry::Surface(std::uint8_t mask, std::int32_t x, std::int32_t z)
{
    if (mask == 0)
        return 0;
    const Arms a(mask);
    // The carriageway must be tested before the pavement, whose band 94-161 contains it; the other
    // way round, the road would become sidewalk.
    if (IsCarriageway(mask, x, z)) {
        // Distances count outwards from the square, so on a north arm z = 103-105 and 98-100 are
        // painted. Columns on the far side give negative distances, which match no bar.
        if (IsJunction(mask)) {
            const bool acrossX = Within(x, CarriagewayMin, CarriagewayMax);
            const bool acrossZ = Within(z, CarriagewayMin, CarriagewayMax);
            if ((acrossX &&
                 ((a.N && CrosswalkBand(CarriagewayMin - z)) || (a.S && CrosswalkBand(z - CarriagewayMax)))) ||
                (acrossZ && ((a.W && CrosswalkBand(CarriagewayMin - x)) || (a.E && CrosswalkBand(x - CarriagewayMax)))))
                return Ids::RoadPaint;
        }
        const bool centreX = x == LowArmEnd || x == HighArmStart;
        const bool centreZ = z == LowArmEnd || z == HighArmStart;
        // Dashes stop short of 94-161 even on a straight street, which keeps them clear of the
        // crossings.
        if (centreX && ((a.N && z < PavementMin) || (a.S && z > PavementMax)) && IsDash(z))
            return Ids::RoadPaint;
        if (centreZ && ((a.W && x < PavementMin) || (a.E && x > PavementMax)) && IsDash(x))
            return Ids::RoadPaint;
        return Ids::Asphalt;
    }
    if (OnArm(a, x, z, PavementMin, PavementMax) ||
        (IsJunction(mask) && Within(x, PavementMin, PavementMax) && Within(z, PavementMin, PavementMax)))
        return Ids::Sidewalk;
    return 0;
}

// Tiles are 64 columns wide, so the street band 94-161 touches tiles 1 and 2, and each arm covers
// two tiles along its length.
void RoadGeometry::MarkRoadParcels(std::uint8_t mask, std::array<bool, 16>& parcels)
{
    const auto mark = [&](std::int32_t x0, std::int32_t x1, std::int32_t z0, std::int32_t z1) {
        for (std::int32_t z = z0; z <= z1; ++z)
            for (std::int32_t x = x0; x <= x1; ++x)
                parcels[static_cast<std::size_t>(z * 4 + x)] = true;
    };
    const Arms a(mask);
    if (a.N)
        mark(1, 2, 0, 1);
    if (a.S)
        mark(1, 2, 2, 3);
    if (a.W)
        mark(0, 1, 1, 2);
    if (a.E)
        mark(2, 3, 1, 2);
    // Fills the tile that two arms can miss: north and east leave out x = 1, z = 2, which the
    // paved square reaches.
    if (IsJunction(mask))
        mark(1, 2, 1, 2);
}

} // namespace Kestrelmoor::WorldGen::Tiers
