#pragma once

#include <cstdint>

#include "core/Determinism/SeedDerivation.hpp"

namespace Kestrelmoor::WorldGen::Seams {

// The bus loops of a city. The zone tier lays one square road ring per loop around the city's
// centre cell and the bus network drives a loop on each ring, so both take the count from here.
// The packed line ids serve the metro loops too.
class BusLoops {
public:
    static constexpr std::uint64_t LoopCountSalt = 0xC60001;

    // A packed line id taken apart: the city block and the loop index 0-15.
    struct LineKey {
        std::int64_t BlockX = 0;
        std::int64_t BlockZ = 0;
        std::int32_t Loop = 0;

        friend constexpr bool operator==(const LineKey&, const LineKey&) = default;
    };

    // A zone cell of a ring.
    struct Cell {
        std::int64_t X = 0;
        std::int64_t Z = 0;

        friend constexpr bool operator==(const Cell&, const Cell&) = default;
    };

    // A unit step along the axes (X to the right, Z downwards).
    struct Step {
        std::int32_t Dx = 0;
        std::int32_t Dz = 0;

        friend constexpr bool operator==(const Step&, const Step&) = default;
    };

    // 2 ... 4 loops, from the city's seed.
    static constexpr std::int32_t LoopCount(std::uint64_t citySeed)
    {
        return static_cast<std::int32_t>(Core::Determinism::SeedDerivation::Mix(citySeed, LoopCountSalt) % 3) + 2;
    }

    // Loop i drives the ring of this half-size, in zone cells.
    static constexpr std::int32_t HalfSize(std::int32_t loop) { return 2 * loop + 2; }

    // Block x in bits 26-47, block z in bits 4-25 (22 bits each, two's complement, wrapping), the
    // loop in bits 0-3. The loop is not masked: callers pass 0-15.
    static constexpr std::int64_t EncodeLineId(std::int64_t blockX, std::int64_t blockZ, std::int32_t loop)
    {
        const std::uint64_t x = static_cast<std::uint64_t>(blockX) & FieldMask;
        const std::uint64_t z = static_cast<std::uint64_t>(blockZ) & FieldMask;
        return static_cast<std::int64_t>(x << 26 | z << 4) | loop;
    }

    static constexpr LineKey DecodeLineId(std::int64_t id)
    {
        return {SignExtend22((id >> 26) & static_cast<std::int64_t>(FieldMask)),
                SignExtend22((id >> 4) & static_cast<std::int64_t>(FieldMask)), static_cast<std::int32_t>(id & 15)};
    }

    static constexpr std::int64_t SignExtend22(std::int64_t v) { return (v & 0x200000) != 0 ? v - 0x400000 : v; }

    // The 8h cells of the ring of half-size h around (cx, cz), numbered clockwise from the north
    // west corner: each side starts with its corner, and the cells at odd positions along a side
    // carry the stops. h is at least 1.
    static constexpr Cell RingCell(std::int64_t cx, std::int64_t cz, std::int32_t h, std::int32_t j)
    {
        const std::int64_t m = PositionOnSide(j, h);
        switch (SideOf(j, h)) {
        case 0: return {cx - h + m, cz - h};
        case 1: return {cx + h, cz - h + m};
        case 2: return {cx + h - m, cz + h};
        default: return {cx - h, cz + h - m};
        }
    }

    // Away from the ring's centre, on the side of cell j.
    static constexpr Step Outward(std::int32_t j, std::int32_t h)
    {
        switch (SideOf(j, h)) {
        case 0: return {0, -1};
        case 1: return {1, 0};
        case 2: return {0, 1};
        default: return {-1, 0};
        }
    }

    // The direction a bus drives along the side of cell j (clockwise).
    static constexpr Step Travel(std::int32_t j, std::int32_t h)
    {
        switch (SideOf(j, h)) {
        case 0: return {1, 0};
        case 1: return {0, 1};
        case 2: return {-1, 0};
        default: return {0, -1};
        }
    }

    // The side 0-3 of cell j (north, east, south, west); anything past the third side, or before
    // the first, counts as the west side.
    static constexpr std::int64_t SideOf(std::int32_t j, std::int32_t h)
    {
        const std::int64_t side = std::int64_t{j} / (2 * std::int64_t{h});
        return side >= 0 && side <= 2 ? side : 3;
    }

    // How far cell j lies along its side: 0 at the corner.
    static constexpr std::int64_t PositionOnSide(std::int32_t j, std::int32_t h)
    {
        return std::int64_t{j} % (2 * std::int64_t{h});
    }

private:
    static constexpr std::uint64_t FieldMask = 0x3FFFFF;
};

} // namespace Kestrelmoor::WorldGen::Seams
