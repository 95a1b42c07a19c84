// The concourse over a hub of two or more lines: an enclosed hall across the row of platform
// groups at hub level + 19 ... + 32, and for every line a stair down to each of its two
// platforms, leaving the hall through an opening floored in the line's colour.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "core/RecordText.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "worldgen/transit/RailLines.hpp"
#include "worldgen/transit/RailPopulator.hpp"
#include "worldgen/transit/StationGeometry.hpp"

namespace Kestrelmoor::WorldGen::Transit {

namespace {

namespace Ids = Core::Voxels::MaterialIds;
using Core::Voxels::Chunk32;
using Geometry = StationGeometry;

// The hall runs across the platforms from a = -16 to 15 and is 13 voxels tall from its concrete
// slab at hub level + 19 to its roof at + 32; its long walls are glazed from + 23 to + 28.
constexpr std::int64_t HallNearA = -16;
constexpr std::int64_t HallFarA = 15;
constexpr std::int32_t HallSlab = 19;
constexpr std::int32_t HallFloor = 20;
constexpr std::int32_t HallRoof = 32;
constexpr std::int32_t HallGlassLow = 23;
constexpr std::int32_t HallGlassHigh = 28;
// The concourse is thought of as 56 along either way of the hub anchor, and 28 across beyond the
// outer lines' centres.
constexpr std::int64_t ConcourseReachA = 56;
constexpr std::int64_t ConcourseReachC = 28;
// A stair is 6 wide, 15 ... 20 off its line's centre, and leaves the hall through the long wall
// at a = 15 and the column beyond it; it ends on the platforms at hub level + 2, its steps kept
// clear for 13 above.
constexpr std::int64_t StairNear = 15;
constexpr std::int64_t StairFar = 20;
constexpr std::int32_t StairBase = 2;
constexpr std::int32_t StairHeadroom = 13;
constexpr std::int64_t OpeningInner = 15;
constexpr std::int64_t OpeningOuter = 16;

// The column range of the chunk in the concourse frame (a and c, inclusive).
struct ConcourseWindow {
    std::int64_t ALo, AHi, CLo, CHi;

    bool Holds(std::int64_t a, std::int64_t c) const { return a >= ALo && a <= AHi && c >= CLo && c <= CHi; }
};

ConcourseWindow WindowOf(const Core::Worlds::VoxelCoord& origin, const RailPopulator::Concourse& k)
{
    const std::int64_t x = origin.X - k.HubX, z = origin.Z - k.HubZ;
    const std::int64_t a = k.AlongX ? x : z, c = k.AlongX ? z : x;
    return {a, a + Chunk32::Size - 1, c, c + Chunk32::Size - 1};
}

} // namespace

std::string RailPopulator::Concourse::ToString() const
{
    return Core::RecordText("Concourse")
        .Field("HubX", HubX)
        .Field("HubZ", HubZ)
        .Field("AlongX", AlongX)
        .Field("Level", Level)
        .Field("Colors", fmt::format("[{}]", fmt::join(Colors, ", ")))
        .Str();
}

std::optional<RailPopulator::Concourse> RailPopulator::ConcourseAt(std::int64_t bx, std::int64_t bz,
                                                                   const Chunk32* meeting) const
{
    const RailLines& lines = m_network->Lines();
    const RailLines::EntryList entries = lines.LinesAtCity(bx, bz);
    const auto n = static_cast<std::int32_t>(entries->size());
    if (n <= 1)
        return std::nullopt;
    Concourse k;
    const PlanPoint hub = lines.HubAnchor(bx, bz);
    k.HubX = hub.X;
    k.HubZ = hub.Z;
    k.AlongX = Geometry::ConcourseAlongX(bx, bz);
    if (meeting) {
        // The cheap tests first: the columns, then the heights, before the arrivals at the hub.
        const ConcourseWindow w = WindowOf(meeting->Coord().Origin(), k);
        const std::int64_t reachC = Geometry::ConcourseLineCentre(n - 1, n) + ConcourseReachC;
        if (w.AHi < -ConcourseReachA || w.ALo > ConcourseReachA || w.CHi < -reachC || w.CLo > reachC)
            return std::nullopt;
    }
    k.Level = m_network->HubLevelFor(bx, bz);
    if (meeting) {
        const std::int64_t y0 = meeting->Coord().Origin().Y;
        if (std::int64_t{k.Level} + HallRoof < y0 || std::int64_t{k.Level} + StairBase > y0 + Chunk32::Size - 1)
            return std::nullopt;
    }
    if (!m_network->HubGroupsLevel(bx, bz))
        return std::nullopt;
    for (const RailLines::LineEntry& e : *entries)
        k.Colors.push_back(LineColor(e.Line->Id));
    return k;
}

void RailPopulator::StampHubConcourse(Chunk32& chunk, std::int64_t bx, std::int64_t bz) const
{
    if (const std::optional<Concourse> k = ConcourseAt(bx, bz, &chunk))
        StampConcourse(chunk, *k);
}

void RailPopulator::StampConcourse(Chunk32& chunk, const Concourse& k)
{
    const Core::Worlds::VoxelCoord origin = chunk.Coord().Origin();
    const ConcourseWindow window = WindowOf(origin, k);
    const auto n = static_cast<std::int32_t>(k.Colors.size());
    const std::int64_t half = Geometry::ConcourseHalfLength(n);
    const std::int64_t f = k.Level;
    const auto column = [&](std::int64_t a, std::int64_t c) {
        return Geometry::ConcoursePoint(k.HubX, k.HubZ, k.AlongX, a, c);
    };

    // The hall: slab, floor, the open room and the roof; brick walls all round, the long ones
    // glazed between their ends.
    for (std::int64_t a = std::max(HallNearA, window.ALo); a <= std::min(HallFarA, window.AHi); ++a)
        for (std::int64_t c = std::max(-half, window.CLo); c <= std::min(half, window.CHi); ++c) {
            const auto [x, z] = column(a, c);
            SetWorld(chunk, origin, x, f + HallSlab, z, Ids::Concrete);
            SetWorld(chunk, origin, x, f + HallFloor, z, Ids::WoodFloor);
            FillColumn(chunk, origin, x, z, f + HallFloor + 1, f + HallRoof - 1, 0);
            SetWorld(chunk, origin, x, f + HallRoof, z, Ids::RoofSlate);
            const bool longWall = a == HallNearA || a == HallFarA;
            const bool endWall = std::abs(c) == half;
            if (!longWall && !endWall)
                continue;
            for (std::int64_t y = f + HallFloor + 1; y < f + HallRoof; ++y) {
                const bool glass = longWall && !endWall && y >= f + HallGlassLow && y <= f + HallGlassHigh;
                SetWorld(chunk, origin, x, y, z, glass ? Ids::Glass : Ids::BrickRed);
            }
        }

    // Two stairs per line, one on each side of its centre, then the openings in the long wall.
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int64_t ci = Geometry::ConcourseLineCentre(i, n);
        const std::uint16_t colour = k.Colors[static_cast<std::size_t>(i)];
        for (const std::int32_t s : Sides) {
            for (std::int32_t step = 0; step < Geometry::ConcourseSteps; ++step) {
                const std::int64_t y = Geometry::ConcourseStepLevel(k.Level, step);
                const std::uint16_t tread = step == Geometry::ConcourseSteps - 1 ? Ids::WoodFloor : Ids::StairStone;
                for (const std::int32_t part : {0, 1}) {
                    const std::int64_t a = Geometry::ConcourseStepA(step, part);
                    for (std::int64_t w = StairNear; w <= StairFar; ++w) {
                        const std::int64_t c = s * w + ci;
                        if (!window.Holds(a, c))
                            continue;
                        const auto [x, z] = column(a, c);
                        FillColumn(chunk, origin, x, z, f + StairBase, y, Ids::Concrete);
                        SetWorld(chunk, origin, x, y, z, tread);
                        FillColumn(chunk, origin, x, z, y + 1, y + StairHeadroom, 0);
                    }
                    for (const std::int64_t r : HandRailOffsets) {
                        const std::int64_t c = s * r + ci;
                        if (!window.Holds(a, c))
                            continue;
                        const auto [x, z] = column(a, c);
                        FillColumn(chunk, origin, x, z, y + 1, y + 2, Ids::QuayRailing);
                    }
                }
            }
            for (const std::int64_t a : {OpeningOuter, OpeningInner})
                for (std::int64_t w = StairNear; w <= StairFar; ++w) {
                    const std::int64_t c = s * w + ci;
                    if (!window.Holds(a, c))
                        continue;
                    const auto [x, z] = column(a, c);
                    SetWorld(chunk, origin, x, f + HallSlab, z, Ids::Concrete);
                    SetWorld(chunk, origin, x, f + HallFloor, z, a == OpeningInner ? colour : Ids::WoodFloor);
                    FillColumn(chunk, origin, x, z, f + HallFloor + 1, f + HallRoof - 1, 0);
                }
        }
    }
}

} // namespace Kestrelmoor::WorldGen::Transit
