/*
 * Turns a voxel column into a ground height in whole-number arithmetic. Natural looks up the four
 * terrain cells whose centres surround the column, blends their heights and noise amplitudes with
 * the same fractions, and adds hill and mountain noise where the blended amplitude is not zero.
 * Octave draws that noise from hashed lattice corners. The memos only spare repeated lookups, so
 * the order in which columns are asked does not change a height.
 */
#include "worldgen/outdoor/ReliefField.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"
#include "core/IntMath.hpp"
#include "worldgen/outdoor/LatticeField.hpp"
#include "worldgen/outdoor/OutdoorHash.hpp"
#include "worldgen/seams/WorldScale.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

namespace {

using Core::WrappingAdd;
using Core::WrappingSub;

// Each octave has its own salt, so the four lattices stay unrelated at equal coordinates.
constexpr std::uint64_t HillSalt = 0xC70001;
constexpr std::uint64_t HillDetailSalt = 0xC70002;
constexpr std::uint64_t MountainSalt = 0xC70003;
constexpr std::uint64_t MountainDetailSalt = 0xC70004;

// Indexed by TerrainKind.
constexpr std::array<ReliefField::Amplitudes, TerrainKindCount> AmplitudeTable{{
    {0, 0},    // Water
    {0, 0},    // Beach
    {6, 0},    // FloodPlain
    {18, 40},  // Rolling
    {32, 240}, // Foothill
    {44, 704}, // Peak
    {0, 0},    // Lake
}};

// Noise never pulls land based above this height below it.
constexpr std::int64_t ShoreFloor = 4;

} // namespace

ReliefField::ReliefField(std::uint64_t seed, std::shared_ptr<const TerrainTier> terrain)
    : m_seed(seed),
      m_terrain(std::move(terrain))
{
    if (!m_terrain)
        throw Core::ArgumentNullError("terrain");
}

ReliefField::Amplitudes ReliefField::AmplitudesOf(TerrainKind kind)
{
    const auto i = static_cast<std::size_t>(kind);
    if (i >= AmplitudeTable.size())
        throw Core::IndexError(fmt::format("Terrain kind {} has no noise amplitudes.", i));
    return AmplitudeTable[i];
}

ReliefField::CellMemo ReliefField::MakeCellMemo(std::int64_t tx, std::int64_t tz) const
{
    const std::int64_t tx1 = WrappingAdd(tx, 1), tz1 = WrappingAdd(tz, 1);
    const TerrainCellInfo c00 = m_terrain->GetCell(tx, tz), c10 = m_terrain->GetCell(tx1, tz);
    const TerrainCellInfo c01 = m_terrain->GetCell(tx, tz1), c11 = m_terrain->GetCell(tx1, tz1);
    const Amplitudes a00 = AmplitudesOf(c00.Kind), a10 = AmplitudesOf(c10.Kind);
    const Amplitudes a01 = AmplitudesOf(c01.Kind), a11 = AmplitudesOf(c11.Kind);
    // The initializer is positional: heights, hills, then mountains, each as 00, 10, 01, 11, where
    // the first digit steps in x and the second in z.
    return CellMemo{tx,       tz,       c00.Height, c10.Height,   c01.Height,   c11.Height,   a00.Hill,
                    a10.Hill, a01.Hill, a11.Hill,   a00.Mountain, a10.Mountain, a01.Mountain, a11.Mountain};
}

// The memo is keyed by lattice coordinates alone, not by shift or salt, so each memo must serve a
// single octave. Negative positions work too: x = -1 with shift 9 gives lattice cell -1 and offset
// 511.
std::int64_t ReliefField::Octave(std::int64_t x, std::int64_t z, std::int32_t shift, std::uint64_t salt,
                                 const SingleEntryMemo<LatticeMemo>& memo) const
{
    const std::int64_t lx = x >> shift, lz = z >> shift;
    const std::int64_t mask = (std::int64_t{1} << shift) - 1;
    const auto corners =
        memo.Get([&](const LatticeMemo& m) { return m.X == lx && m.Z == lz; },
                 [&] {
                     const auto v = [&](std::int64_t i, std::int64_t j) {
                         return static_cast<std::int64_t>(
                                    OutdoorHash::Hash(m_seed, salt, WrappingAdd(lx, i), WrappingAdd(lz, j)) & 1023) -
                                512;
                     };
                     return LatticeMemo{lx, lz, v(0, 0), v(1, 0), v(0, 1), v(1, 1)};
                 });
    return LatticeField::Interpolate(corners.V00, corners.V10, corners.V01, corners.V11, x & mask, z & mask, shift);
}

std::int32_t ReliefField::Natural(std::int64_t x, std::int64_t z, std::int64_t damp) const
{
    if (damp < 0)
        throw Core::ArgumentOutOfRangeError("River distance must be >= 0.", "damp");
    // Blend between terrain cell centres: shift by half a cell.
    const std::int64_t u = WrappingSub(x, Seams::WorldScale::TerrainSize / 2),
                       v = WrappingSub(z, Seams::WorldScale::TerrainSize / 2);
    // x = 0 gives u = -2048, so cell -1 at offset 2048, halfway between the centres of cells -1
    // and 0.
    const std::int64_t tx = Seams::WorldScale::TerrainOfVoxel(u), tz = Seams::WorldScale::TerrainOfVoxel(v);
    const std::int64_t fx = Seams::WorldScale::TerrainOffset(u), fz = Seams::WorldScale::TerrainOffset(v);
    const CellMemo c =
        m_cell.Get([&](const CellMemo& m) { return m.Tx == tx && m.Tz == tz; }, [&] { return MakeCellMemo(tx, tz); });
    const std::int64_t base =
        LatticeField::Interpolate(c.H00, c.H10, c.H01, c.H11, fx, fz, Seams::WorldScale::TerrainShift);
    const std::int64_t amp = LatticeField::Interpolate(c.A00, c.A10, c.A01, c.A11, fx, fz, 12);
    const std::int64_t mnt = LatticeField::Interpolate(c.M00, c.M10, c.M01, c.M11, fx, fz, 12);

    std::int64_t w = 0;
    if (amp != 0) {
        // Weights of 3 and 1 over 4 keep n within -512 ... 511.
        const std::int64_t n =
            (3 * Octave(x, z, 9, HillSalt, m_lattice[0]) + Octave(x, z, 7, HillDetailSalt, m_lattice[1])) >> 2;
        // With amp 18, n = 511 gives 17 but n = -512 gives -18, halved to -9, so hollows stay
        // shallower than hills are high.
        std::int64_t t = (n * amp) >> 9;
        if (t < 0)
            t >>= 1;
        if (damp < 256)
            t = damp * t / 256;
        w = t;
    }
    if (mnt != 0) {
        const std::int64_t n =
            (3 * Octave(x, z, 12, MountainSalt, m_lattice[2]) + Octave(x, z, 10, MountainDetailSalt, m_lattice[3])) >>
            2;
        // Mountain dips shrink to a quarter: mnt 704 with n = -512 gives -704, then -176.
        std::int64_t t = (n * mnt) >> 9;
        if (t < 0)
            t >>= 2;
        if (damp < 512)
            t = damp * t / 512;
        w += t;
    }
    // Base 6 with w = -9 would end at -3, so w becomes -2 and the result 4. Land based at 4 or
    // lower is not raised.
    if (w < 0 && base > ShoreFloor && base + w < ShoreFloor)
        w = ShoreFloor - base;
    return static_cast<std::int32_t>(base + w);
}

} // namespace Kestrelmoor::WorldGen::Outdoor
