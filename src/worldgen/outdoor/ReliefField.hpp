#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "worldgen/outdoor/SingleEntryMemo.hpp"
#include "worldgen/outdoor/TerrainKind.hpp"
#include "worldgen/outdoor/TerrainTier.hpp"

namespace Kestrelmoor::WorldGen::Outdoor {

// The natural ground height of a column: the terrain cells' base heights blended bilinearly
// between cell centres, plus hills (periods 512 and 128 voxels) and mountains (4096 and 1024) from
// seeded value-noise lattices whose amplitudes follow the terrain kinds. Hills fade out within 256
// voxels of a river and mountains within 512.
class ReliefField {
public:
    // The corner values of one lattice cell of a noise octave, each in -512 ... 511.
    struct LatticeMemo {
        std::int64_t X, Z;
        std::int64_t V00, V10, V01, V11;
    };

    // Heights, hill and mountain amplitudes of the four terrain cells (Tx, Tz) ... (Tx+1, Tz+1).
    struct CellMemo {
        std::int64_t Tx, Tz;
        std::int64_t H00, H10, H01, H11;
        std::int64_t A00, A10, A01, A11;
        std::int64_t M00, M10, M01, M11;
    };

    struct Amplitudes {
        std::int32_t Hill;
        std::int32_t Mountain;
    };

    static constexpr std::int32_t FarFromRiver = 512;

    ReliefField(std::uint64_t seed, std::shared_ptr<const TerrainTier> terrain);

    ReliefField(const ReliefField&) = delete;
    ReliefField& operator=(const ReliefField&) = delete;

    // damp: the distance to the nearest river in voxels, 512 or more for none near; negative
    // distances are refused.
    std::int32_t Natural(std::int64_t x, std::int64_t z, std::int64_t damp) const;

    // The noise amplitudes of a terrain kind; a kind outside the table is an index error.
    static Amplitudes AmplitudesOf(TerrainKind kind);

    std::uint64_t Seed() const { return m_seed; }
    const TerrainTier& Terrain() const { return *m_terrain; }

private:
    std::int64_t Octave(std::int64_t x, std::int64_t z, std::int32_t shift, std::uint64_t salt,
                        const SingleEntryMemo<LatticeMemo>& memo) const;
    CellMemo MakeCellMemo(std::int64_t tx, std::int64_t tz) const;

    std::uint64_t m_seed;
    std::shared_ptr<const TerrainTier> m_terrain;
    std::array<SingleEntryMemo<LatticeMemo>, 4> m_lattice;
    SingleEntryMemo<CellMemo> m_cell;
};

} // namespace Kestrelmoor::WorldGen::Outdoor
