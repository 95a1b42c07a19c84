#include "client/rendering/GreedyMesher.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "client/rendering/EmissiveLights.hpp"
#include "client/rendering/MicroPropInstances.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::Client::Rendering {

// The mesher works on bit rows rather than on voxels one by one: each voxel of the chunk and of
// the one-voxel shell around it is classified once into bit rows along X (opaque, transparent,
// occluding); the visible faces of a whole row then come out of a few shifts and masks, and
// only visible faces are looked at individually (material and corner occlusion). Greedy merging
// runs on per-slice row masks, so slices without faces cost nothing.

namespace {

using Core::Voxels::Chunk32;
using Core::Voxels::HasFlag;
using Core::Voxels::MaterialFlags;
using Core::Voxels::MaterialRegistry;

constexpr int N = Chunk32::Size; // 32
constexpr int P = N + 2;         // padded extent: -1..32

// Per-material class bits.
enum : std::uint8_t {
    ClassOpaque = 1,      // draws faces and hides opaque faces behind it
    ClassTransparent = 2, // draws faces; only other transparent materials hide them
    ClassOccludes = 4,    // darkens corners
    ClassLiquid = 8,      // goes to the water lists
    ClassTransparentFlag = 16,
    ClassEmissive = 32,
    ClassMicroProp = 64,
};

// Indexed by any 16-bit id so that a stray id can never read outside the table; ids outside the
// material table count as air.
struct ClassTable {
    std::array<std::uint8_t, 65536> Bits{};

    ClassTable()
    {
        const MaterialRegistry& materials = MaterialRegistry::Instance();
        for (std::uint16_t id = 1; id < MaterialRegistry::SlotCount; ++id) {
            const MaterialFlags flags = materials[id].Flags;
            std::uint8_t bits = GreedyMesher::Occludes(id) ? ClassOccludes : 0;
            // "door_wood" and props never draw a face and never hide one.
            const bool faceless = id == Core::Voxels::MaterialIds::DoorWood || HasFlag(flags, MaterialFlags::MicroProp);
            if (!faceless)
                bits |= HasFlag(flags, MaterialFlags::Transparent) ? ClassTransparent : ClassOpaque;
            if (HasFlag(flags, MaterialFlags::Liquid))
                bits |= ClassLiquid;
            if (HasFlag(flags, MaterialFlags::Transparent))
                bits |= ClassTransparentFlag;
            if (HasFlag(flags, MaterialFlags::Emissive))
                bits |= ClassEmissive;
            if (HasFlag(flags, MaterialFlags::MicroProp))
                bits |= ClassMicroProp;
            Bits[id] = bits;
        }
    }
};

const ClassTable& Classes()
{
    static const ClassTable table;
    return table;
}

// Corner occlusion from the 3x3 occluder taps of the plane in front of a face. The index has
// bit (du + 1) + 3 (dv + 1) for the tap at (du, dv) along the face's u and v axes; the packed
// result holds corner k in bits 2k..2k+1. The second table takes the index with u and v swapped.
struct AoTables {
    std::array<std::uint8_t, 512> Uv{};
    std::array<std::uint8_t, 512> Vu{};

    constexpr AoTables()
    {
        constexpr int Du[4] = {-1, +1, +1, -1};
        constexpr int Dv[4] = {-1, -1, +1, +1};
        for (int index = 0; index < 512; ++index) {
            const auto tap = [&](int du, int dv) { return ((index >> ((du + 1) + 3 * (dv + 1))) & 1) != 0; };
            std::uint8_t packed = 0;
            for (int k = 0; k < 4; ++k) {
                const std::uint8_t ao = GreedyMesher::ComputeAo(tap(Du[k], 0), tap(0, Dv[k]), tap(Du[k], Dv[k]));
                packed = static_cast<std::uint8_t>(packed | (ao << (2 * k)));
            }
            Uv[static_cast<std::size_t>(index)] = packed;
            int swapped = 0;
            for (int du = 0; du < 3; ++du) {
                for (int dv = 0; dv < 3; ++dv) {
                    if ((index >> (du + 3 * dv)) & 1)
                        swapped |= 1 << (dv + 3 * du);
                }
            }
            Vu[static_cast<std::size_t>(swapped)] = packed;
        }
    }
};

constexpr AoTables AoLookup{};

// Working memory of one call, reused by the thread's next call.
struct Scratch {
    // Bit rows along X over the padded block: [y + 1][z + 1], bit x + 1.
    std::uint64_t Opaque[P][P];
    std::uint64_t Transparent[P][P];
    std::uint64_t Occluders[P][P];
    // Per face: visible cells per slice and row (bit = column), and their merge keys
    // (material | packed corner occlusion << 16); a key is only read where its bit is set.
    // Kept all zero between calls: the merge clears every row it reads.
    alignas(16) std::uint32_t RowMask[N][N];
    bool RowMaskDirty = true; // set while a face pass runs, so a pass cut short is cleaned up
    // Per face: the visible cells of each chunk row [y][z] (bit x), and by y the rows that have
    // any (bit z); a row's cells are only set where its bit is.
    alignas(16) std::uint32_t Visible[GreedyMesher::FaceCount][N][N];
    std::uint32_t VisibleRows[GreedyMesher::FaceCount][N];
    // Slice s, row r, column c at (s N + r) N + c; the whole-row compares of the merge read one
    // key past a row, so a few spare keys follow the last one.
    std::uint32_t Keys[N * N * N + 4];
    // The vertices and indices of the three lists, written in emission order as the merge finds
    // the rectangles and copied out once at the end, so the mesh's arrays are allocated once at
    // their final size and never filled twice. Grown as needed, never shrunk: only the first
    // QuadCounts[kind] quads of a list are this call's.
    std::vector<MeshVertex> Vertices[3];
    std::vector<std::uint32_t> Indices[3];
    std::size_t QuadCounts[3];
};

std::uint32_t* KeyRow(Scratch& s, int slice, int row)
{
    return s.Keys + (static_cast<std::size_t>(slice) * N + static_cast<std::size_t>(row)) * N;
}

Scratch& ThreadScratch()
{
    thread_local std::unique_ptr<Scratch> scratch;
    if (!scratch)
        scratch = std::make_unique<Scratch>();
    return *scratch;
}

// Stands in for a missing neighbour: it reads as air, so no read of the window tests for null.
const Chunk32& AirChunk()
{
    static const Chunk32 air;
    return air;
}

// The chunk and its 26 neighbours; slot (dx+1) + 3 (dz+1) + 9 (dy+1), the air chunk where missing.
struct Window {
    std::array<Core::Voxels::Chunk32Ptr, 27> Held;
    std::array<const Chunk32*, 27> Slots{};

    static int SlotOf(int x, int y, int z) { return ((x + 32) >> 5) + ((z + 32) >> 5) * 3 + ((y + 32) >> 5) * 9; }

    // A voxel by local coordinates in -32..63.
    std::uint16_t Voxel(int x, int y, int z) const
    {
        return Slots[static_cast<std::size_t>(SlotOf(x, y, z))]
            ->Voxels[static_cast<std::size_t>(Chunk32::Index(x & 31, y & 31, z & 31))];
    }

    // The 32 voxels x = 0..31 of row (y, z).
    const std::uint16_t* Row(int y, int z) const
    {
        return Slots[static_cast<std::size_t>(SlotOf(0, y, z))]->Voxels.data() + Chunk32::Index(0, y & 31, z & 31);
    }
};

// Bit K of each of 32 class bytes, gathered into a 32-bit mask.
template <int K>
std::uint32_t PackBit(const std::uint8_t* bytes)
{
#ifdef __SSE2__
    // Shifting each 16-bit lane left by 7 - K moves bit K of both its bytes into their top bits.
    const __m128i lo = _mm_slli_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes)), 7 - K);
    const __m128i hi = _mm_slli_epi16(_mm_load_si128(reinterpret_cast<const __m128i*>(bytes + 16)), 7 - K);
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) | static_cast<std::uint32_t>(_mm_movemask_epi8(hi)) << 16;
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < N; ++i)
        mask |= static_cast<std::uint32_t>((bytes[i] >> K) & 1) << i;
    return mask;
#endif
}

// Bit i set where a[i] == b[i], for 32 ids.
std::uint32_t EqualMask(const std::uint16_t* a, const std::uint16_t* b)
{
    std::uint32_t mask = 0;
    for (int i = 0; i < N; ++i)
        mask |= static_cast<std::uint32_t>(a[i] == b[i]) << i;
    return mask;
}

// Bit i set where row[i] == id, for 32 ids.
std::uint32_t EqualMask(const std::uint16_t* row, std::uint16_t id)
{
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi16(static_cast<short>(id));
    const auto* p = reinterpret_cast<const __m128i*>(row);
    const __m128i lo =
        _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(p), v), _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), v));
    const __m128i hi =
        _mm_packs_epi16(_mm_cmpeq_epi16(_mm_loadu_si128(p + 2), v), _mm_cmpeq_epi16(_mm_loadu_si128(p + 3), v));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) | static_cast<std::uint32_t>(_mm_movemask_epi8(hi)) << 16;
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < N; ++i)
        mask |= static_cast<std::uint32_t>(row[i] == id) << i;
    return mask;
#endif
}

// Distinct materials of a row classed by whole-row compares before falling back to lookups.
constexpr int MaxRunsPerRow = 5;

// The class masks of one row of 32 voxels.
struct RowClasses {
    std::uint32_t Opaque = 0, Transparent = 0, Occluders = 0;
    std::uint8_t Seen = 0;
};

RowClasses ClassifyRow(const std::array<std::uint8_t, 65536>& classes, const std::uint16_t* row)
{
    RowClasses out;
#ifdef __SSE2__
    // Most rows are of one material (air above the ground, stone below it): one compare of the
    // whole row with its first voxel tells, and the class masks are then all or nothing.
    const auto* p = reinterpret_cast<const __m128i*>(row);
    const __m128i first = _mm_set1_epi16(static_cast<short>(row[0]));
    const __m128i same = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(p), first), _mm_cmpeq_epi16(_mm_loadu_si128(p + 1), first)),
        _mm_and_si128(_mm_cmpeq_epi16(_mm_loadu_si128(p + 2), first), _mm_cmpeq_epi16(_mm_loadu_si128(p + 3), first)));
    if (_mm_movemask_epi8(same) == 0xFFFF) {
        const std::uint8_t c = classes[row[0]];
        out.Seen = c;
        out.Opaque = 0u - (c & ClassOpaque);
        out.Transparent = 0u - ((c & ClassTransparent) >> 1);
        out.Occluders = 0u - ((c & ClassOccludes) >> 2);
        return out;
    }
#endif
    // Rows hold few distinct materials (air, stone and rock, a surface layer): class them by
    // material, one compare of the whole row each, and look voxels up one by one only in the
    // rare row with many materials.
    std::uint32_t remaining = ~0u;
    for (int distinct = 0; remaining != 0 && distinct < MaxRunsPerRow; ++distinct) {
        const std::uint16_t id = row[std::countr_zero(remaining)];
        const std::uint32_t same = EqualMask(row, id) & remaining;
        const std::uint8_t c = classes[id];
        out.Seen |= c;
        out.Opaque |= same & (0u - (c & ClassOpaque));
        out.Transparent |= same & (0u - ((c & ClassTransparent) >> 1));
        out.Occluders |= same & (0u - ((c & ClassOccludes) >> 2));
        remaining &= ~same;
    }
    if (remaining != 0) {
        alignas(16) std::uint8_t bits[N];
        for (int i = 0; i < N; ++i) {
            bits[i] = classes[row[i]];
            out.Seen |= bits[i];
        }
        out.Opaque |= PackBit<0>(bits) & remaining;
        out.Transparent |= PackBit<1>(bits) & remaining;
        out.Occluders |= PackBit<2>(bits) & remaining;
    }
    return out;
}

// The visible cells of face F in chunk row (y, z), whose opaque and transparent cells are
// `self` and `selfTransparent`.
template <int F>
std::uint32_t VisibleCells(const Scratch& s, const Window& window, const std::uint16_t* ids, int y, int z,
                           std::uint32_t self, std::uint32_t selfTransparent)
{
    const int Y = y + 1, Z = z + 1;
    std::uint64_t nOpaque, nTransparent;
    if constexpr (F == 0) {
        nOpaque = s.Opaque[Y][Z] >> 2;
        nTransparent = s.Transparent[Y][Z] >> 2;
    } else if constexpr (F == 1) {
        nOpaque = s.Opaque[Y][Z];
        nTransparent = s.Transparent[Y][Z];
    } else {
        constexpr int dy = F == 2 ? 1 : F == 3 ? -1 : 0;
        constexpr int dz = F == 4 ? 1 : F == 5 ? -1 : 0;
        nOpaque = s.Opaque[Y + dy][Z + dz] >> 1;
        nTransparent = s.Transparent[Y + dy][Z + dz] >> 1;
    }
    const auto no = static_cast<std::uint32_t>(nOpaque);
    const auto nt = static_cast<std::uint32_t>(nTransparent);
    // Opaque faces show toward anything not opaque; transparent faces toward open cells
    // (air, doors, props) and toward a different transparent material.
    std::uint32_t visible = (self & ~no) | (selfTransparent & ~(no | nt));
    if (const std::uint32_t both = selfTransparent & nt) {
        std::uint32_t same;
        if constexpr (F == 0) {
            same = 0;
            for (int i = 0; i < N - 1; ++i)
                same |= static_cast<std::uint32_t>(ids[i] == ids[i + 1]) << i;
            same |= static_cast<std::uint32_t>(ids[N - 1] == window.Voxel(N, y, z)) << (N - 1);
        } else if constexpr (F == 1) {
            same = static_cast<std::uint32_t>(ids[0] == window.Voxel(-1, y, z));
            for (int i = 1; i < N; ++i)
                same |= static_cast<std::uint32_t>(ids[i] == ids[i - 1]) << i;
        } else {
            constexpr int dy = F == 2 ? 1 : F == 3 ? -1 : 0;
            constexpr int dz = F == 4 ? 1 : F == 5 ? -1 : 0;
            same = EqualMask(ids, window.Row(y + dy, z + dz));
        }
        visible |= both & ~same;
    }
    return visible;
}

// Bit r set where rows[r] is not zero, for 32 rows.
inline std::uint32_t NonZeroRows(const std::uint32_t* rows)
{
#ifdef __SSE2__
    const auto* p = reinterpret_cast<const __m128i*>(rows);
    const __m128i zero = _mm_setzero_si128();
    const auto eq = [&](int i) { return _mm_cmpeq_epi32(_mm_load_si128(p + i), zero); };
    const __m128i lo = _mm_packs_epi16(_mm_packs_epi32(eq(0), eq(1)), _mm_packs_epi32(eq(2), eq(3)));
    const __m128i hi = _mm_packs_epi16(_mm_packs_epi32(eq(4), eq(5)), _mm_packs_epi32(eq(6), eq(7)));
    return ~(static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) | static_cast<std::uint32_t>(_mm_movemask_epi8(hi))
                                                                     << 16);
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < N; ++i)
        mask |= static_cast<std::uint32_t>(rows[i] != 0) << i;
    return mask;
#endif
}

// The visible cells of the six faces of chunk layer y when none of its cells is transparent:
// an opaque cell shows a face toward every neighbour that is not opaque, so whole rows come out
// of a few masks, two rows at a time. Rows that are not occupied have no cells, and those that
// are have all their neighbours classified.
void OpaqueLayerCells(Scratch& s, int y)
{
    const int Y = y + 1;
#ifdef __SSE2__
    const auto load = [&](int rowY, int rowZ) {
        return _mm_loadu_si128(reinterpret_cast<const __m128i*>(&s.Opaque[rowY][rowZ]));
    };
    for (int z = 0; z < N; z += 2) {
        const int Z = z + 1;
        const __m128i o = load(Y, Z);
        // Bits 1..32 become the 32 cells of each row, and the two rows go out side by side.
        const auto store = [&](int f, __m128i neighbours) {
            const __m128i visible = _mm_srli_epi64(_mm_andnot_si128(neighbours, o), 1);
            _mm_storel_epi64(reinterpret_cast<__m128i*>(&s.Visible[f][y][z]),
                             _mm_shuffle_epi32(visible, _MM_SHUFFLE(3, 1, 2, 0)));
        };
        // The cell at bit x + 1 looks at bit x + 2 (+X), x (-X), or the same bit of the row
        // beyond (+Y, -Y, +Z, -Z).
        store(0, _mm_srli_epi64(o, 1));
        store(1, _mm_slli_epi64(o, 1));
        store(2, load(Y + 1, Z));
        store(3, load(Y - 1, Z));
        store(4, load(Y, Z + 1));
        store(5, load(Y, Z - 1));
    }
#else
    for (int z = 0; z < N; ++z) {
        const int Z = z + 1;
        const std::uint64_t o = s.Opaque[Y][Z];
        const std::uint64_t neighbours[GreedyMesher::FaceCount] = {
            o >> 1, o << 1, s.Opaque[Y + 1][Z], s.Opaque[Y - 1][Z], s.Opaque[Y][Z + 1], s.Opaque[Y][Z - 1],
        };
        for (int f = 0; f < GreedyMesher::FaceCount; ++f)
            s.Visible[f][y][z] = static_cast<std::uint32_t>((o & ~neighbours[f]) >> 1);
    }
#endif
    for (int f = 0; f < GreedyMesher::FaceCount; ++f)
        s.VisibleRows[f][y] = NonZeroRows(s.Visible[f][y]);
}

// Whether two rows of 32 ids are the same.
bool SameIds(const std::uint16_t* a, const std::uint16_t* b)
{
#ifdef __SSE2__
    const auto* pa = reinterpret_cast<const __m128i*>(a);
    const auto* pb = reinterpret_cast<const __m128i*>(b);
    const auto eq = [&](int i) { return _mm_cmpeq_epi16(_mm_loadu_si128(pa + i), _mm_loadu_si128(pb + i)); };
    return _mm_movemask_epi8(_mm_and_si128(_mm_and_si128(eq(0), eq(1)), _mm_and_si128(eq(2), eq(3)))) == 0xFFFF;
#else
    return std::memcmp(a, b, N * sizeof(std::uint16_t)) == 0;
#endif
}

// The x border bits of a row by the class bytes of its voxels at x = -1 and x = N (their low
// three bits, c before + 8 c after): bit 0 and bit N + 1 of the row's three bit rows.
struct BorderBits {
    std::uint64_t Opaque, Transparent, Occluders;
};

struct BorderTable {
    std::array<BorderBits, 64> Bits{};

    constexpr BorderTable()
    {
        for (std::uint64_t index = 0; index < 64; ++index) {
            const std::uint64_t before = index & 7, after = index >> 3;
            Bits[index] = {(before & 1) | (after & 1) << (N + 1), ((before >> 1) & 1) | ((after >> 1) & 1) << (N + 1),
                           ((before >> 2) & 1) | ((after >> 2) & 1) << (N + 1)};
        }
    }
};

constexpr BorderTable Borders{};

// Classifies the chunk's own rows, then only those rows of the shell and those x borders that a
// face can look at: the rows within one step in y and z (diagonals included, for the corner
// taps) of a row that holds anything. Rows farther away are never read by the face passes, so
// shell rows there are left zero and chunk rows there without their border bits. Then finds
// the visible cells of every face. Returns the union of the class bits of the chunk's own
// voxels.
std::uint8_t Classify(const Chunk32& chunk, const Window& window, Scratch& s)
{
    const auto& classes = Classes().Bits;
    // Padded rows to complete, by padded y: bit Z.
    std::uint64_t needed[P] = {};
    std::uint32_t occupied[N];
    std::uint32_t transparent[N];
    // Neighbouring rows are often the same (air above the ground, rock cells four voxels deep):
    // a row equal to the one before it in memory takes its classes without a lookup.
    const std::uint16_t* row = chunk.Voxels.data();
    std::uint8_t seen = 0;
    // The last classified row: its bit rows and whether it is occupied or holds transparent cells.
    std::uint64_t opaque = 0, transparentBits = 0, occluders = 0;
    std::uint32_t isOccupied = 0, isTransparent = 0;
    for (int y = 0; y < N; ++y) {
        std::uint32_t rows = 0, transparentRows = 0;
        for (int z = 0; z < N; ++z, row += N) {
            if ((y | z) == 0 || !SameIds(row, row - N)) {
                const RowClasses c = ClassifyRow(classes, row);
                seen |= c.Seen;
                opaque = std::uint64_t{c.Opaque} << 1;
                transparentBits = std::uint64_t{c.Transparent} << 1;
                occluders = std::uint64_t{c.Occluders} << 1;
                isOccupied = (c.Opaque | c.Transparent) != 0;
                isTransparent = c.Transparent != 0;
            }
            s.Opaque[y + 1][z + 1] = opaque;
            s.Transparent[y + 1][z + 1] = transparentBits;
            s.Occluders[y + 1][z + 1] = occluders;
            rows |= isOccupied << z;
            transparentRows |= isTransparent << z;
        }
        occupied[y] = rows;
        transparent[y] = transparentRows;
        const std::uint64_t padded = std::uint64_t{rows} << 1;
        const std::uint64_t spread = padded | padded << 1 | padded >> 1;
        needed[y] |= spread;
        needed[y + 1] |= spread;
        needed[y + 2] |= spread;
    }
    // Shell rows nobody needs read as empty; the needed ones are filled below.
    for (auto* plane : {s.Opaque, s.Transparent, s.Occluders}) {
        std::memset(plane[0], 0, sizeof(plane[0]));
        std::memset(plane[P - 1], 0, sizeof(plane[P - 1]));
        for (int Y = 1; Y < P - 1; ++Y)
            plane[Y][0] = plane[Y][P - 1] = 0;
    }
    constexpr std::uint64_t InnerZ = ((std::uint64_t{1} << N) - 1) << 1;
    for (int Y = 0; Y < P; ++Y) {
        const int y = Y - 1;
        const bool shellY = Y == 0 || Y == P - 1;
        const int slotY = Window::SlotOf(0, y, 0);
        const int indexY = Chunk32::Index(0, y & 31, 0);
        // Sets the x border bits of row Z from its voxels at x = -1 and x = N.
        const auto orBorder = [&](int Z, std::uint16_t before, std::uint16_t after) {
            const BorderBits& border = Borders.Bits[(classes[before] & 7u) | (classes[after] & 7u) << 3];
            s.Opaque[Y][Z] |= border.Opaque;
            s.Transparent[Y][Z] |= border.Transparent;
            s.Occluders[Y][Z] |= border.Occluders;
        };
        // Z = 0 and P - 1 lie in the chunks before and after in z, the rows between in the
        // middle ones: the three chunks of a row are the same for all of them.
        const auto completeRows = [&](std::uint64_t need, int dz, bool shell) {
            const int slot = slotY + 3 * dz;
            const std::uint16_t* before = window.Slots[static_cast<std::size_t>(slot - 1)]->Voxels.data() + indexY;
            const std::uint16_t* middle = window.Slots[static_cast<std::size_t>(slot)]->Voxels.data() + indexY;
            const std::uint16_t* after = window.Slots[static_cast<std::size_t>(slot + 1)]->Voxels.data() + indexY;
            for (; need != 0; need &= need - 1) {
                const int Z = std::countr_zero(need);
                const int offset = Chunk32::Index(0, 0, (Z - 1) & 31);
                if (shell) {
                    const RowClasses m = ClassifyRow(classes, middle + offset);
                    s.Opaque[Y][Z] = std::uint64_t{m.Opaque} << 1;
                    s.Transparent[Y][Z] = std::uint64_t{m.Transparent} << 1;
                    s.Occluders[Y][Z] = std::uint64_t{m.Occluders} << 1;
                }
                // x = -1 is the last voxel of the row of the chunk before, x = 32 the first of the next.
                orBorder(Z, before[offset + N - 1], after[offset]);
            }
        };
        const std::uint64_t need = needed[Y];
        if (need & 1)
            completeRows(1, -1, true);
        if ((need & InnerZ) == InnerZ && !shellY) {
            // Every chunk row of the layer: walk them in order.
            const std::uint16_t* before =
                window.Slots[static_cast<std::size_t>(slotY - 1)]->Voxels.data() + indexY + (N - 1);
            const std::uint16_t* after = window.Slots[static_cast<std::size_t>(slotY + 1)]->Voxels.data() + indexY;
            for (int Z = 1; Z <= N; ++Z, before += N, after += N)
                orBorder(Z, *before, *after);
        } else if (need & InnerZ) {
            completeRows(need & InnerZ, 0, shellY);
        }
        if (need >> (P - 1))
            completeRows(std::uint64_t{1} << (P - 1), 1, true);
    }
    // The visible cells of every face of the chunk's rows.
    for (int y = 0; y < N; ++y) {
        if (occupied[y] == 0) {
            for (int f = 0; f < GreedyMesher::FaceCount; ++f)
                s.VisibleRows[f][y] = 0;
        } else if (transparent[y] == 0) {
            OpaqueLayerCells(s, y);
        } else {
            std::uint32_t visibleRows[GreedyMesher::FaceCount] = {};
            for (std::uint32_t rows = occupied[y]; rows != 0; rows &= rows - 1) {
                const int z = std::countr_zero(rows);
                const auto self = static_cast<std::uint32_t>(s.Opaque[y + 1][z + 1] >> 1);
                const auto selfTransparent = static_cast<std::uint32_t>(s.Transparent[y + 1][z + 1] >> 1);
                const std::uint16_t* ids = chunk.Voxels.data() + Chunk32::Index(0, y, z);
                const std::uint32_t visible[GreedyMesher::FaceCount] = {
                    VisibleCells<0>(s, window, ids, y, z, self, selfTransparent),
                    VisibleCells<1>(s, window, ids, y, z, self, selfTransparent),
                    VisibleCells<2>(s, window, ids, y, z, self, selfTransparent),
                    VisibleCells<3>(s, window, ids, y, z, self, selfTransparent),
                    VisibleCells<4>(s, window, ids, y, z, self, selfTransparent),
                    VisibleCells<5>(s, window, ids, y, z, self, selfTransparent),
                };
                for (int f = 0; f < GreedyMesher::FaceCount; ++f) {
                    s.Visible[f][y][z] = visible[f];
                    visibleRows[f] |= static_cast<std::uint32_t>(visible[f] != 0) << z;
                }
            }
            for (int f = 0; f < GreedyMesher::FaceCount; ++f)
                s.VisibleRows[f][y] = visibleRows[f];
        }
    }
    return seen;
}

// Face geometry by face id: neighbour step in the padded bit rows and the slice/row/column of a
// voxel (x, y, z).
template <int F>
struct FaceTraits;

template <>
struct FaceTraits<0> { // +X: u = y, v = z
    static int Slice(int x, int, int) { return x; }
    static int Row(int, int, int z) { return z; }
    static int Column(int, int y, int) { return y; }
};
template <>
struct FaceTraits<1> { // -X: u = z, v = y
    static int Slice(int x, int, int) { return x; }
    static int Row(int, int y, int) { return y; }
    static int Column(int, int, int z) { return z; }
};
template <>
struct FaceTraits<2> { // +Y: u = z, v = x
    static int Slice(int, int y, int) { return y; }
    static int Row(int x, int, int) { return x; }
    static int Column(int, int, int z) { return z; }
};
template <>
struct FaceTraits<3> { // -Y: u = x, v = z
    static int Slice(int, int y, int) { return y; }
    static int Row(int, int, int z) { return z; }
    static int Column(int x, int, int) { return x; }
};
template <>
struct FaceTraits<4> { // +Z: u = x, v = y
    static int Slice(int, int, int z) { return z; }
    static int Row(int, int y, int) { return y; }
    static int Column(int x, int, int) { return x; }
};
template <>
struct FaceTraits<5> { // -Z: u = y, v = x
    static int Slice(int, int, int z) { return z; }
    static int Row(int x, int, int) { return x; }
    static int Column(int, int y, int) { return y; }
};

// The occluder rows of the plane in front of the faces F of the chunk row at padded (Y, Z),
// read once for all the faces of the row. For +Y, -Y, +Z and -Z three rows, in the order of the
// corner table's first axis, give three taps along x each.
template <int F>
struct FrontRows {
    std::uint64_t First, Middle, Last;

    FrontRows(const Scratch& s, int Y, int Z)
    {
        const auto& occ = s.Occluders;
        if constexpr (F == 3) // -Y: plane y - 1, u = x, v = z
            First = occ[Y - 1][Z - 1], Middle = occ[Y - 1][Z], Last = occ[Y - 1][Z + 1];
        else if constexpr (F == 4) // +Z: plane z + 1, u = x, v = y
            First = occ[Y - 1][Z + 1], Middle = occ[Y][Z + 1], Last = occ[Y + 1][Z + 1];
        else if constexpr (F == 2) // +Y: plane y + 1, u = z, v = x
            First = occ[Y + 1][Z - 1], Middle = occ[Y + 1][Z], Last = occ[Y + 1][Z + 1];
        else // -Z: plane z - 1, u = y, v = x
            First = occ[Y - 1][Z - 1], Middle = occ[Y][Z - 1], Last = occ[Y + 1][Z - 1];
    }

    // The packed corner occlusion of the face of voxel x.
    std::uint8_t CornerAo(int x) const
    {
        const auto index = static_cast<std::size_t>((First >> x) & 7) |
                           static_cast<std::size_t>((Middle >> x) & 7) << 3 |
                           static_cast<std::size_t>((Last >> x) & 7) << 6;
        return (F == 3 || F == 4 ? AoLookup.Uv : AoLookup.Vu)[index];
    }
};

// For +X and -X the plane is x +- 1: one bit of eight rows. Tap (a, b) is the row at
// (Y + a, Z + b), at index bit (a + 1) + 3 (b + 1): u = y for +X (the first table), u = z for
// -X. The cell right in front of the face (bit 4) darkens no corner, so it is left out. The
// rows are shifted so that bit x is the tap of the face of voxel x.
template <int F>
    requires(F <= 1)
struct FrontRows<F> {
    std::uint64_t Taps[9];

    FrontRows(const Scratch& s, int Y, int Z)
    {
        const auto& occ = s.Occluders;
        constexpr int shift = F == 0 ? 2 : 0;
        Taps[0] = occ[Y - 1][Z - 1] >> shift;
        Taps[1] = occ[Y][Z - 1] >> shift;
        Taps[2] = occ[Y + 1][Z - 1] >> shift;
        Taps[3] = occ[Y - 1][Z] >> shift;
        Taps[4] = 0;
        Taps[5] = occ[Y + 1][Z] >> shift;
        Taps[6] = occ[Y - 1][Z + 1] >> shift;
        Taps[7] = occ[Y][Z + 1] >> shift;
        Taps[8] = occ[Y + 1][Z + 1] >> shift;
    }

    std::uint8_t CornerAo(int x) const
    {
        const auto tap = [&](int k) { return static_cast<std::size_t>((Taps[k] >> x) & 1) << k; };
        const std::size_t index = tap(0) | tap(1) | tap(2) | tap(3) | tap(5) | tap(6) | tap(7) | tap(8);
        return (F == 0 ? AoLookup.Uv : AoLookup.Vu)[index];
    }
};

// The visible cells of one face direction: the slices that hold any, and how many there are.
struct FaceCells {
    std::uint32_t Slices = 0;
    std::size_t Count = 0;
};

// Fills the row masks and keys of every slice of face F. The face passes stay out of line:
// inlined into Mesh, all twelve crowd each other's registers and run slower.
template <int F>
[[gnu::noinline]] FaceCells CollectFaces(const Chunk32& chunk, Scratch& s)
{
    if (s.RowMaskDirty)
        std::memset(s.RowMask, 0, sizeof(s.RowMask));
    s.RowMaskDirty = true;
    FaceCells cells;
    for (int y = 0; y < N; ++y) {
        const int Y = y + 1;
        for (std::uint32_t rows = s.VisibleRows[F][y]; rows != 0; rows &= rows - 1) {
            const int z = std::countr_zero(rows);
            const int Z = z + 1;
            std::uint32_t visible = s.Visible[F][y][z];
            const std::uint16_t* ids = chunk.Voxels.data() + Chunk32::Index(0, y, z);
            // Slice, row and column are each x, y or z, so a cell's key and row mask lie at a
            // fixed step along x from those of x = 0.
            using Traits = FaceTraits<F>;
            const auto keyIndex = [&](int x) {
                return (static_cast<std::size_t>(Traits::Slice(x, y, z)) * N +
                        static_cast<std::size_t>(Traits::Row(x, y, z))) *
                           N +
                       static_cast<std::size_t>(Traits::Column(x, y, z));
            };
            std::uint32_t* keys = s.Keys + keyIndex(0);
            const std::size_t keyStep = keyIndex(1) - keyIndex(0);
            std::uint32_t* masks = &s.RowMask[Traits::Slice(0, y, z)][Traits::Row(0, y, z)];
            const std::size_t maskStep =
                static_cast<std::size_t>(&s.RowMask[Traits::Slice(1, y, z)][Traits::Row(1, y, z)] - masks);
            constexpr bool columnIsX = F == 3 || F == 4;
            constexpr bool sliceIsX = F <= 1;
            if constexpr (columnIsX)
                *masks |= visible;
            if constexpr (!sliceIsX)
                cells.Slices |= 1u << Traits::Slice(0, y, z);
            const FrontRows<F> front(s, Y, Z);
            while (visible != 0) {
                const int x = std::countr_zero(visible);
                visible &= visible - 1;
                const std::uint8_t ao = front.CornerAo(x);
                keys[static_cast<std::size_t>(x) * keyStep] = ids[x] | static_cast<std::uint32_t>(ao) << 16;
                if constexpr (!columnIsX)
                    masks[static_cast<std::size_t>(x) * maskStep] |= 1u << Traits::Column(x, y, z);
                if constexpr (sliceIsX)
                    cells.Slices |= 1u << x;
                ++cells.Count;
            }
        }
    }
    return cells;
}

enum ListKind { OpaqueList = 0, TransparentList = 1, WaterList = 2 };

int ListOf(std::uint8_t classBits)
{
    return (classBits & ClassLiquid) ? WaterList : (classBits & ClassTransparentFlag) ? TransparentList : OpaqueList;
}

// The six indices of a quad whose first vertex is 0, for both splits; both keep the
// counter-clockwise winding seen from outside.
alignas(16) constexpr std::uint32_t SplitZeroTwo[8] = {0, 1, 2, 0, 2, 3, 0, 0};
alignas(16) constexpr std::uint32_t SplitOneThree[8] = {1, 2, 3, 1, 3, 0, 0, 0};

// Per packed corner occlusion (corner k in bits 2k..2k+1): the quad's six indices, split along
// the diagonal 1-3 when corners 1 and 3 together are brighter than 0 and 2.
struct SplitTable {
    std::array<const std::uint32_t*, 256> Indices{};

    constexpr SplitTable()
    {
        for (int packed = 0; packed < 256; ++packed) {
            const auto ao = [&](int k) { return (packed >> (2 * k)) & 3; };
            Indices[static_cast<std::size_t>(packed)] = ao(0) + ao(2) < ao(1) + ao(3) ? SplitOneThree : SplitZeroTwo;
        }
    }
};

constexpr SplitTable Splits{};

// Per packed corner occlusion: the corner values in the Ao byte of each of the four vertices.
struct AoByteTable {
    std::array<std::array<std::uint64_t, 4>, 256> Bytes{};

    constexpr AoByteTable()
    {
        for (int packed = 0; packed < 256; ++packed) {
            for (int k = 0; k < 4; ++k)
                Bytes[static_cast<std::size_t>(packed)][static_cast<std::size_t>(k)] =
                    static_cast<std::uint64_t>((packed >> (2 * k)) & 3) << (8 * offsetof(MeshVertex, Ao));
        }
    }
};

constexpr AoByteTable AoBytes{};

// The bytes of corner 0 of a quad of face F: its position (the quad's slice, first column and
// first row) and its normal. Each vertex is its eight little-endian bytes.
template <int F>
struct CornerBytes {
    static constexpr GreedyMesher::Face f = GreedyMesher::Faces[F];
    static constexpr int ShiftU = 8 * f.U, ShiftV = 8 * f.V;

    static std::uint64_t Slice(int slice)
    {
        const auto plane = static_cast<std::uint64_t>(f.Sign > 0 ? slice + 1 : slice);
        return std::uint64_t{F} << (8 * offsetof(MeshVertex, Normal)) | plane << (8 * f.Axis);
    }
    static std::uint64_t Row(int row) { return static_cast<std::uint64_t>(row) << ShiftV; }
    static std::uint64_t Column(int column) { return static_cast<std::uint64_t>(column) << ShiftU; }
};

// Writes the four vertices and six indices of one quad of face F at `vertices` and `indices`;
// `b` is the index of its first vertex. `corner0` holds all of the first vertex but its corner
// value: position, normal, material and flags.
template <int F>
inline void EmitQuad(std::uint64_t corner0, std::uint32_t ao, int width, int height, MeshVertex* vertices,
                     std::uint32_t* indices, std::uint32_t b)
{
    // The other corners step along u and v from corner 0 (a corner coordinate is at most 32,
    // so the byte never carries into its neighbour).
    constexpr int shiftU = CornerBytes<F>::ShiftU, shiftV = CornerBytes<F>::ShiftV;
    const std::uint64_t du = static_cast<std::uint64_t>(width) << shiftU;
    const std::uint64_t dv = static_cast<std::uint64_t>(height) << shiftV;
    const std::array<std::uint64_t, 4>& aoBytes = AoBytes.Bytes[ao];
    const auto put = [&](int k, std::uint64_t bytes) { std::memcpy(vertices + k, &bytes, sizeof(bytes)); };
    put(0, corner0 | aoBytes[0]);
    put(1, (corner0 + du) | aoBytes[1]);
    put(2, (corner0 + du + dv) | aoBytes[2]);
    put(3, (corner0 + dv) | aoBytes[3]);
    const std::uint32_t* pattern = Splits.Indices[ao];
#ifdef __SSE2__
    const __m128i base = _mm_set1_epi32(static_cast<int>(b));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(indices),
                     _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pattern)), base));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(indices + 4),
                     _mm_add_epi32(_mm_load_si128(reinterpret_cast<const __m128i*>(pattern + 4)), base));
#else
    for (int i = 0; i < 6; ++i)
        indices[i] = pattern[i] + b;
#endif
}

// The list a material's quads go to and the material and flag bytes of their vertices.
struct QuadStyle {
    std::uint64_t Common;
    int Kind;
};

// By material; only materials that draw faces (ids below the table's size) are looked up.
struct QuadStyleTable {
    std::array<QuadStyle, MaterialRegistry::SlotCount> ByMaterial{};

    QuadStyleTable()
    {
        const auto& classes = Classes().Bits;
        for (std::size_t id = 0; id < ByMaterial.size(); ++id) {
            const std::uint8_t classBits = classes[id];
            const std::uint64_t flags = (classBits & ClassEmissive) ? MeshVertex::EmissiveFlag : 0;
            ByMaterial[id] = {std::uint64_t{id} << (8 * offsetof(MeshVertex, Material)) |
                                  flags << (8 * offsetof(MeshVertex, Flags)),
                              ListOf(classBits)};
        }
    }
};

const QuadStyleTable& QuadStyles()
{
    static const QuadStyleTable table;
    return table;
}

// Where the next quad of one list goes, and the index of its first vertex.
struct QuadSink {
    MeshVertex* Vertices;
    std::uint32_t* Indices;
    std::uint32_t Base;
};

// Makes room in every list for `quads` more quads (doubling, at least 1,024 quads), keeping
// what they hold, and points the sinks past what they hold.
void Reserve(Scratch& s, QuadSink (&sinks)[3], std::size_t quads)
{
    for (int kind = 0; kind < 3; ++kind) {
        const std::size_t held = s.QuadCounts[kind];
        if (4 * (held + quads) > s.Vertices[kind].size()) {
            const std::size_t room = std::max<std::size_t>({1024, 2 * (s.Vertices[kind].size() / 4), held + quads});
            s.Vertices[kind].resize(4 * room);
            s.Indices[kind].resize(6 * room);
        }
        sinks[kind] = {s.Vertices[kind].data() + 4 * held, s.Indices[kind].data() + 6 * held,
                       static_cast<std::uint32_t>(4 * held)};
    }
}

// Bit i set where keys[i] == key, for 32 keys.
inline std::uint32_t KeyMask(const std::uint32_t* keys, std::uint32_t key)
{
#ifdef __SSE2__
    const auto* p = reinterpret_cast<const __m128i*>(keys);
    const __m128i k = _mm_set1_epi32(static_cast<int>(key));
    const auto eq = [&](int i) { return _mm_cmpeq_epi32(_mm_loadu_si128(p + i), k); };
    const __m128i lo = _mm_packs_epi16(_mm_packs_epi32(eq(0), eq(1)), _mm_packs_epi32(eq(2), eq(3)));
    const __m128i hi = _mm_packs_epi16(_mm_packs_epi32(eq(4), eq(5)), _mm_packs_epi32(eq(6), eq(7)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) | static_cast<std::uint32_t>(_mm_movemask_epi8(hi)) << 16;
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < N; ++i)
        mask |= static_cast<std::uint32_t>(keys[i] == key) << i;
    return mask;
#endif
}

// Runs of this many cells or fewer are compared key by key; longer ones a whole row at a time.
constexpr int ShortRun = 6;

// How many of the `run` cells from `c` on hold `key`, counted from c (whose key it is).
inline int SameKeyRun(const std::uint32_t* keys, int c, int run, std::uint32_t key)
{
    if (run <= ShortRun) {
        int w = 1;
        while (w < run && keys[c + w] == key)
            ++w;
        return w;
    }
    return std::min(run, std::countr_one(KeyMask(keys, key) >> c));
}

// Whether the cells of `span` (w cells from c) all hold `key`.
inline bool HoldsKey(const std::uint32_t* keys, int c, int w, std::uint32_t span, std::uint32_t key)
{
    if (w <= ShortRun) {
        for (int i = c; i < c + w; ++i) {
            if (keys[i] != key)
                return false;
        }
        return true;
    }
    return (KeyMask(keys, key) & span) == span;
}

// Greedy merge of one face's slices: width along u first, then height along v. A rectangle
// takes the run of cells with its first cell's key, and grows upward while the next row holds
// that key over its whole span; each rectangle goes straight into its list.
template <int F>
[[gnu::noinline]] void MergeSlices(Scratch& s, FaceCells cells)
{
    const QuadStyleTable& styles = QuadStyles();
    // Each cell makes at most one quad.
    QuadSink sinks[3];
    Reserve(s, sinks, cells.Count);
    QuadSink opaque = sinks[OpaqueList];
    for (std::uint32_t slices = cells.Slices; slices != 0; slices &= slices - 1) {
        const int slice = std::countr_zero(slices);
        const std::uint64_t sliceBytes = CornerBytes<F>::Slice(slice);
        auto& rows = s.RowMask[slice];
        for (std::uint32_t occupied = NonZeroRows(rows); occupied != 0; occupied &= occupied - 1) {
            const int r = std::countr_zero(occupied);
            // Rows taken up wholly by taller rectangles from below are empty by now.
            std::uint32_t bits = rows[r];
            if (bits == 0)
                continue;
            rows[r] = 0;
            const std::uint32_t* keys = KeyRow(s, slice, r);
            const std::uint64_t rowBytes = sliceBytes | CornerBytes<F>::Row(r);
            while (bits != 0) {
                const int c = std::countr_zero(bits);
                const std::uint32_t key = keys[c];
                const int w = SameKeyRun(keys, c, std::countr_one(bits >> c), key);
                const auto span = static_cast<std::uint32_t>(((std::uint64_t{1} << w) - 1) << c);
                bits &= ~span;
                int h = 1;
                for (const std::uint32_t* above = keys + N; r + h < N; ++h, above += N) {
                    std::uint32_t& mask = rows[r + h];
                    if ((mask & span) != span || !HoldsKey(above, c, w, span, key))
                        break;
                    mask &= ~span;
                }
                const QuadStyle& style = styles.ByMaterial[key & 0xFFFF];
                const auto emit = [&](QuadSink& sink) {
                    EmitQuad<F>(style.Common | rowBytes | CornerBytes<F>::Column(c), key >> 16, w, h, sink.Vertices,
                                sink.Indices, sink.Base);
                    sink.Vertices += 4;
                    sink.Indices += 6;
                    sink.Base += 4;
                };
                // Most quads are opaque: that list's sink stays in registers.
                if (style.Kind == OpaqueList)
                    emit(opaque);
                else
                    emit(sinks[style.Kind]);
            }
        }
    }
    sinks[OpaqueList] = opaque;
    for (int kind = 0; kind < 3; ++kind)
        s.QuadCounts[kind] = sinks[kind].Base / 4;
}

template <int F>
void MeshFace(const Chunk32& chunk, Scratch& s)
{
    MergeSlices<F>(s, CollectFaces<F>(chunk, s));
    s.RowMaskDirty = false;
}

} // namespace

bool GreedyMesher::Occludes(std::uint16_t material)
{
    // Ids beyond the material table count as air.
    if (material == 0 || material >= MaterialRegistry::SlotCount)
        return false;
    const MaterialFlags flags = MaterialRegistry::Get(material).Flags;
    return !HasFlag(flags, MaterialFlags::Transparent) && !HasFlag(flags, MaterialFlags::MicroProp);
}

ChunkMeshDataPtr GreedyMesher::Mesh(const Chunk32& chunk, World::IChunkSource& source)
{
    if (chunk.IsEmpty)
        return ChunkMeshData::Empty();

    Window window;
    const Core::Worlds::ChunkCoord coord = chunk.Coord();
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dz = -1; dz <= 1; ++dz) {
            for (int dx = -1; dx <= 1; ++dx) {
                const auto slot = static_cast<std::size_t>((dx + 1) + (dz + 1) * 3 + (dy + 1) * 9);
                if (slot == 13) {
                    window.Slots[slot] = &chunk;
                    continue;
                }
                window.Held[slot] = source.TryGetChunk(coord.Offset(dx, dy, dz));
                window.Slots[slot] = window.Held[slot] != nullptr ? window.Held[slot].get() : &AirChunk();
            }
        }
    }

    Scratch& scratch = ThreadScratch();
    const std::uint8_t seen = Classify(chunk, window, scratch);
    scratch.QuadCounts[0] = scratch.QuadCounts[1] = scratch.QuadCounts[2] = 0;
    MeshFace<0>(chunk, scratch);
    MeshFace<1>(chunk, scratch);
    MeshFace<2>(chunk, scratch);
    MeshFace<3>(chunk, scratch);
    MeshFace<4>(chunk, scratch);
    MeshFace<5>(chunk, scratch);

    auto mesh = std::make_shared<ChunkMeshData>();
    std::vector<MeshVertex>* vertexLists[3] = {&mesh->OpaqueVertices, &mesh->TransparentVertices, &mesh->WaterVertices};
    std::vector<std::uint32_t>* indexLists[3] = {&mesh->OpaqueIndices, &mesh->TransparentIndices, &mesh->WaterIndices};
    for (int kind = 0; kind < 3; ++kind) {
        const std::size_t quads = scratch.QuadCounts[kind];
        vertexLists[kind]->assign(scratch.Vertices[kind].data(), scratch.Vertices[kind].data() + 4 * quads);
        indexLists[kind]->assign(scratch.Indices[kind].data(), scratch.Indices[kind].data() + 6 * quads);
    }
    // Lights only come from emissive voxels; the classification already saw whether there are any.
    if (seen & ClassEmissive)
        mesh->Lights = EmissiveLights::Collect(chunk);
    // Props are drawn as models rather than blocks; likewise only looked for when there are any.
    if (seen & ClassMicroProp)
        mesh->MicroProps = MicroPropInstances::Collect(chunk);
    return mesh;
}

} // namespace Kestrelmoor::Client::Rendering
