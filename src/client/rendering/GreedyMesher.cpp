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
    // Chunk rows that may show a face, by y: bit z.
    std::uint32_t Exposed[N];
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

// The chunk and its 26 neighbours; slot (dx+1) + 3 (dz+1) + 9 (dy+1), null where missing.
struct Window {
    std::array<Core::Voxels::Chunk32Ptr, 27> Held;
    std::array<const Chunk32*, 27> Slots{};

    static int SlotOf(int x, int y, int z) { return ((x + 32) >> 5) + ((z + 32) >> 5) * 3 + ((y + 32) >> 5) * 9; }

    // A voxel by local coordinates in -32..63; missing chunks read as air.
    std::uint16_t Voxel(int x, int y, int z) const
    {
        const Chunk32* c = Slots[static_cast<std::size_t>(SlotOf(x, y, z))];
        return c != nullptr ? c->Voxels[static_cast<std::size_t>(Chunk32::Index(x & 31, y & 31, z & 31))] : 0;
    }

    // The 32 voxels x = 0..31 of row (y, z), or null when that chunk is missing.
    const std::uint16_t* Row(int y, int z) const
    {
        const Chunk32* c = Slots[static_cast<std::size_t>(SlotOf(0, y, z))];
        return c != nullptr ? c->Voxels.data() + Chunk32::Index(0, y & 31, z & 31) : nullptr;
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
constexpr int MaxRunsPerRow = 4;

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
        if (c & ClassOpaque)
            out.Opaque |= same;
        if (c & ClassTransparent)
            out.Transparent |= same;
        if (c & ClassOccludes)
            out.Occluders |= same;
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

// Classifies the chunk's own rows, then only those rows of the shell and those x borders that a
// face can look at: the rows within one step in y and z (diagonals included, for the corner
// taps) of a row that holds anything. Rows farther away are never read by the face passes, so
// shell rows there are left zero and chunk rows there without their border bits. Fills
// `Exposed` with the chunk rows that may show a face. Returns the union of the class bits of
// the chunk's own voxels.
std::uint8_t Classify(const Chunk32& chunk, const Window& window, Scratch& s)
{
    const auto& classes = Classes().Bits;
    std::uint8_t seen = 0;
    // Padded rows to complete, by padded y: bit Z.
    std::uint64_t needed[P] = {};
    std::uint32_t occupied[N];
    for (int y = 0; y < N; ++y) {
        std::uint32_t rows = 0;
        for (int z = 0; z < N; ++z) {
            const RowClasses c = ClassifyRow(classes, chunk.Voxels.data() + Chunk32::Index(0, y, z));
            seen |= c.Seen;
            s.Opaque[y + 1][z + 1] = std::uint64_t{c.Opaque} << 1;
            s.Transparent[y + 1][z + 1] = std::uint64_t{c.Transparent} << 1;
            s.Occluders[y + 1][z + 1] = std::uint64_t{c.Occluders} << 1;
            rows |= static_cast<std::uint32_t>((c.Opaque | c.Transparent) != 0) << z;
        }
        occupied[y] = rows;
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
    for (int Y = 0; Y < P; ++Y) {
        const bool shellY = Y == 0 || Y == P - 1;
        const int y = Y - 1;
        // The window slot of x = 0..31 in this layer, and the chunk row's start within a chunk.
        const int slotY = Window::SlotOf(0, y, 0);
        const int indexY = Chunk32::Index(0, y & 31, 0);
        for (std::uint64_t need = needed[Y]; need != 0; need &= need - 1) {
            const int Z = std::countr_zero(need);
            const bool shell = shellY || Z == 0 || Z == P - 1;
            const int z = Z - 1;
            const int slot = slotY + Window::SlotOf(0, 0, z) - Window::SlotOf(0, 0, 0);
            const int index = indexY + Chunk32::Index(0, 0, z & 31);
            if (shell) {
                RowClasses c;
                if (const Chunk32* middle = window.Slots[static_cast<std::size_t>(slot)])
                    c = ClassifyRow(classes, middle->Voxels.data() + index);
                s.Opaque[Y][Z] = std::uint64_t{c.Opaque} << 1;
                s.Transparent[Y][Z] = std::uint64_t{c.Transparent} << 1;
                s.Occluders[Y][Z] = std::uint64_t{c.Occluders} << 1;
            }
            // x = -1 is the last voxel of the row of the chunk before, x = 32 the first of the next.
            const Chunk32* before = window.Slots[static_cast<std::size_t>(slot - 1)];
            const Chunk32* after = window.Slots[static_cast<std::size_t>(slot + 1)];
            const std::uint64_t left =
                before != nullptr ? classes[before->Voxels[static_cast<std::size_t>(index + N - 1)]] : 0;
            const std::uint64_t right = after != nullptr ? classes[after->Voxels[static_cast<std::size_t>(index)]] : 0;
            s.Opaque[Y][Z] |= (left & 1) | ((right & 1) << (N + 1));
            s.Transparent[Y][Z] |= ((left >> 1) & 1) | (((right >> 1) & 1) << (N + 1));
            s.Occluders[Y][Z] |= ((left >> 2) & 1) | (((right >> 2) & 1) << (N + 1));
        }
    }
    // A row may show a face unless it is wholly opaque-in-opaque: every opaque voxel with opaque
    // neighbours on all six sides, and no transparent voxel.
    for (int y = 0; y < N; ++y) {
        const int Y = y + 1;
        std::uint32_t exposed = 0;
        for (std::uint32_t rows = occupied[y]; rows != 0; rows &= rows - 1) {
            const int z = std::countr_zero(rows);
            const int Z = z + 1;
            const std::uint64_t o = s.Opaque[Y][Z];
            const auto self = static_cast<std::uint32_t>(o >> 1);
            const auto hidden =
                static_cast<std::uint32_t>((o >> 2) & o & s.Opaque[Y + 1][Z] >> 1 & s.Opaque[Y - 1][Z] >> 1 &
                                           s.Opaque[Y][Z + 1] >> 1 & s.Opaque[Y][Z - 1] >> 1);
            if ((self & ~hidden) != 0 || (s.Transparent[Y][Z] >> 1) != 0)
                exposed |= 1u << z;
        }
        s.Exposed[y] = exposed;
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

// The packed corner occlusion of face F of voxel (x, y, z), from the occluders of the plane in
// front of it. Y and Z index the padded rows (y + 1, z + 1).
template <int F>
std::uint8_t CornerAo(const Scratch& s, int x, int Y, int Z)
{
    const auto& occ = s.Occluders;
    const AoTables& ao = AoLookup;
    if constexpr (F == 0 || F == 1) {
        // The plane is x +- 1: one bit of nine rows.
        const int bit = F == 0 ? x + 2 : x;
        int index = 0;
        for (int dv = -1; dv <= 1; ++dv) {
            for (int du = -1; du <= 1; ++du) {
                const std::uint64_t row = F == 0 ? occ[Y + du][Z + dv] : occ[Y + dv][Z + du];
                index |= static_cast<int>((row >> bit) & 1) << ((du + 1) + 3 * (dv + 1));
            }
        }
        return ao.Uv[static_cast<std::size_t>(index)];
    } else {
        // Three taps along x come out of one row at once.
        const auto taps = [&](int rowY, int rowZ) { return static_cast<int>((occ[rowY][rowZ] >> x) & 7); };
        if constexpr (F == 3) // -Y: plane y - 1, u = x, v = z
            return ao.Uv[static_cast<std::size_t>(taps(Y - 1, Z - 1) | taps(Y - 1, Z) << 3 | taps(Y - 1, Z + 1) << 6)];
        if constexpr (F == 4) // +Z: plane z + 1, u = x, v = y
            return ao.Uv[static_cast<std::size_t>(taps(Y - 1, Z + 1) | taps(Y, Z + 1) << 3 | taps(Y + 1, Z + 1) << 6)];
        if constexpr (F == 2) // +Y: plane y + 1, u = z, v = x
            return ao.Vu[static_cast<std::size_t>(taps(Y + 1, Z - 1) | taps(Y + 1, Z) << 3 | taps(Y + 1, Z + 1) << 6)];
        // -Z: plane z - 1, u = y, v = x
        return ao.Vu[static_cast<std::size_t>(taps(Y - 1, Z - 1) | taps(Y, Z - 1) << 3 | taps(Y + 1, Z - 1) << 6)];
    }
}

// Fills the row masks and keys of every slice of face F; returns the set of slices with faces.
template <int F>
std::uint32_t CollectFaces(const Chunk32& chunk, const Window& window, Scratch& s)
{
    if (s.RowMaskDirty)
        std::memset(s.RowMask, 0, sizeof(s.RowMask));
    s.RowMaskDirty = true;
    std::uint32_t slices = 0;
    for (int y = 0; y < N; ++y) {
        const int Y = y + 1;
        for (std::uint32_t rows = s.Exposed[y]; rows != 0; rows &= rows - 1) {
            const int z = std::countr_zero(rows);
            const int Z = z + 1;
            const auto self = static_cast<std::uint32_t>(s.Opaque[Y][Z] >> 1);
            const auto selfTransparent = static_cast<std::uint32_t>(s.Transparent[Y][Z] >> 1);
            if ((self | selfTransparent) == 0)
                continue;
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
            const std::uint16_t* ids = chunk.Voxels.data() + Chunk32::Index(0, y, z);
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
                    // Transparent neighbours exist, so their chunk does too.
                    same = EqualMask(ids, window.Row(y + dy, z + dz));
                }
                visible |= both & ~same;
            }
            while (visible != 0) {
                const int x = std::countr_zero(visible);
                visible &= visible - 1;
                const int slice = FaceTraits<F>::Slice(x, y, z);
                const int row = FaceTraits<F>::Row(x, y, z);
                const int column = FaceTraits<F>::Column(x, y, z);
                KeyRow(s, slice, row)[column] = ids[x] | static_cast<std::uint32_t>(CornerAo<F>(s, x, Y, Z)) << 16;
                s.RowMask[slice][row] |= 1u << column;
                slices |= 1u << slice;
            }
        }
    }
    return slices;
}

enum ListKind { OpaqueList = 0, TransparentList = 1, WaterList = 2 };

int ListOf(std::uint8_t classBits)
{
    return (classBits & ClassLiquid) ? WaterList : (classBits & ClassTransparentFlag) ? TransparentList : OpaqueList;
}

// Per packed corner occlusion (corner k in bits 2k..2k+1): whether the quad is split along the
// diagonal 1-3, because corners 1 and 3 together are brighter than 0 and 2.
struct SplitTable {
    std::array<bool, 256> AlongOneThree{};

    constexpr SplitTable()
    {
        for (int packed = 0; packed < 256; ++packed) {
            const auto ao = [&](int k) { return (packed >> (2 * k)) & 3; };
            AlongOneThree[static_cast<std::size_t>(packed)] = ao(0) + ao(2) < ao(1) + ao(3);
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

// The six indices of a quad whose first vertex is 0, for both splits; both keep the
// counter-clockwise winding seen from outside.
alignas(16) constexpr std::uint32_t SplitZeroTwo[8] = {0, 1, 2, 0, 2, 3, 0, 0};
alignas(16) constexpr std::uint32_t SplitOneThree[8] = {1, 2, 3, 1, 3, 0, 0, 0};

// Writes the four vertices and six indices of one quad of face F at `vertices` and `indices`;
// `b` is the index of its first vertex. The material, flags and normal of the quad are in
// `common`, already placed in their vertex bytes.
template <int F>
inline void EmitQuad(std::uint64_t common, std::uint32_t ao, int slice, int column, int row, int width, int height,
                     MeshVertex* vertices, std::uint32_t* indices, std::uint32_t b)
{
    // Each vertex is its eight little-endian bytes. Corner 0 carries everything but the corner
    // value; the others step along u and v from it (a corner coordinate is at most 32, so the
    // byte never carries into its neighbour).
    constexpr GreedyMesher::Face f = GreedyMesher::Faces[F];
    constexpr int shiftU = 8 * f.U, shiftV = 8 * f.V;
    const auto plane = static_cast<std::uint64_t>(f.Sign > 0 ? slice + 1 : slice);
    const std::uint64_t corner0 = common | plane << (8 * f.Axis) | static_cast<std::uint64_t>(column) << shiftU |
                                  static_cast<std::uint64_t>(row) << shiftV;
    const std::uint64_t du = static_cast<std::uint64_t>(width) << shiftU;
    const std::uint64_t dv = static_cast<std::uint64_t>(height) << shiftV;
    const std::array<std::uint64_t, 4>& aoBytes = AoBytes.Bytes[ao];
    const std::uint64_t bytes[4] = {
        corner0 | aoBytes[0],
        (corner0 + du) | aoBytes[1],
        (corner0 + du + dv) | aoBytes[2],
        (corner0 + dv) | aoBytes[3],
    };
    std::memcpy(vertices, bytes, sizeof(bytes));
    const std::uint32_t* pattern = Splits.AlongOneThree[ao] ? SplitOneThree : SplitZeroTwo;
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

// Bit i set where a[i] == b[i], for 32 keys.
inline std::uint32_t EqualKeys(const std::uint32_t* a, const std::uint32_t* b)
{
#ifdef __SSE2__
    const auto* pa = reinterpret_cast<const __m128i*>(a);
    const auto* pb = reinterpret_cast<const __m128i*>(b);
    const auto eq = [&](int i) { return _mm_cmpeq_epi32(_mm_loadu_si128(pa + i), _mm_loadu_si128(pb + i)); };
    const __m128i lo = _mm_packs_epi16(_mm_packs_epi32(eq(0), eq(1)), _mm_packs_epi32(eq(2), eq(3)));
    const __m128i hi = _mm_packs_epi16(_mm_packs_epi32(eq(4), eq(5)), _mm_packs_epi32(eq(6), eq(7)));
    return static_cast<std::uint32_t>(_mm_movemask_epi8(lo)) | static_cast<std::uint32_t>(_mm_movemask_epi8(hi)) << 16;
#else
    std::uint32_t mask = 0;
    for (int i = 0; i < N; ++i)
        mask |= static_cast<std::uint32_t>(a[i] == b[i]) << i;
    return mask;
#endif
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

// Doubles the room of a list (at least 1,024 quads), keeping what it holds.
void Grow(Scratch& s, int kind)
{
    const std::size_t quads = std::max<std::size_t>(1024, 2 * (s.Vertices[kind].size() / 4));
    s.Vertices[kind].resize(4 * quads);
    s.Indices[kind].resize(6 * quads);
}

// Greedy merge of one face's slices: width along u first, then height along v. Key equality is
// taken a whole row at a time: along the row (each cell against the next) and between rows (each
// cell against the one below it), so growing a rectangle is a matter of masks. Each rectangle
// goes straight into its list.
template <int F>
void MergeSlices(Scratch& s, std::uint32_t slices)
{
    const auto& classes = Classes().Bits;
    while (slices != 0) {
        const int slice = std::countr_zero(slices);
        slices &= slices - 1;
        auto& rows = s.RowMask[slice];
        // Row r against row r - 1, worked out when first needed.
        std::uint32_t below[N];
        std::uint32_t belowKnown = 0;
        for (std::uint32_t occupied = NonZeroRows(rows); occupied != 0; occupied &= occupied - 1) {
            const int r = std::countr_zero(occupied);
            // Rows taken up wholly by taller rectangles from below are empty by now.
            std::uint32_t bits = rows[r];
            if (bits == 0)
                continue;
            rows[r] = 0;
            const std::uint32_t* keys = KeyRow(s, slice, r);
            // Bit c: cells c and c + 1 both have faces and the same key.
            const std::uint32_t pairs = bits & (bits >> 1);
            const std::uint32_t sameAsNext = pairs != 0 ? EqualKeys(keys, keys + 1) & pairs : 0;
            while (bits != 0) {
                const int c = std::countr_zero(bits);
                const std::uint32_t key = keys[c];
                const int w = 1 + std::countr_one(sameAsNext >> c);
                const auto span = static_cast<std::uint32_t>(((std::uint64_t{1} << w) - 1) << c);
                int h = 1;
                while (r + h < N) {
                    const int next = r + h;
                    if ((rows[next] & span) != span)
                        break;
                    // The rows so far all hold `key` over the span, so the next row matches when
                    // each of its cells equals the cell below it.
                    if (!((belowKnown >> next) & 1)) {
                        below[next] = EqualKeys(KeyRow(s, slice, next), KeyRow(s, slice, next - 1));
                        belowKnown |= 1u << next;
                    }
                    if ((below[next] & span) != span)
                        break;
                    rows[next] &= ~span;
                    ++h;
                }
                bits &= ~span;
                const std::uint16_t material = key & 0xFFFF;
                const std::uint8_t classBits = classes[material];
                const int kind = ListOf(classBits);
                const std::size_t n = s.QuadCounts[kind]++;
                if (4 * n == s.Vertices[kind].size())
                    Grow(s, kind);
                const std::uint64_t flags = (classBits & ClassEmissive) ? MeshVertex::EmissiveFlag : 0;
                const std::uint64_t common = std::uint64_t{F} << (8 * offsetof(MeshVertex, Normal)) |
                                             std::uint64_t{material} << (8 * offsetof(MeshVertex, Material)) |
                                             flags << (8 * offsetof(MeshVertex, Flags));
                EmitQuad<F>(common, key >> 16, slice, c, r, w, h, s.Vertices[kind].data() + 4 * n,
                            s.Indices[kind].data() + 6 * n, static_cast<std::uint32_t>(4 * n));
            }
        }
    }
}

template <int F>
void MeshFace(const Chunk32& chunk, const Window& window, Scratch& s)
{
    MergeSlices<F>(s, CollectFaces<F>(chunk, window, s));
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
                window.Slots[slot] = window.Held[slot].get();
            }
        }
    }

    Scratch& scratch = ThreadScratch();
    const std::uint8_t seen = Classify(chunk, window, scratch);
    scratch.QuadCounts[0] = scratch.QuadCounts[1] = scratch.QuadCounts[2] = 0;
    MeshFace<0>(chunk, window, scratch);
    MeshFace<1>(chunk, window, scratch);
    MeshFace<2>(chunk, window, scratch);
    MeshFace<3>(chunk, window, scratch);
    MeshFace<4>(chunk, window, scratch);
    MeshFace<5>(chunk, window, scratch);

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
    return mesh;
}

} // namespace Kestrelmoor::Client::Rendering
