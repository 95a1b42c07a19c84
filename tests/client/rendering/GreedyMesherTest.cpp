/*
 * Checks the greedy chunk mesher in two ways: small hand-built chunks with known quads, corner
 * values and index order, and random or terrain chunks compared with a slow reference.
 * ReferenceMesh fills a 32x32 mask for each face direction and layer, merges equal cells into
 * rectangles and sorts them into opaque, transparent and water lists. RandomChunk supplies the
 * input and ExpectSameAsReference gives both meshers the same neighbours. The lists are compared
 * element by element, so a change in emission order fails even when the geometry stays the same.
 */
#include "client/rendering/GreedyMesher.hpp"

#include <array>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/Determinism/DeterministicRng.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"
#include "fixtures/FixedChunkSource.hpp"
#include "fixtures/TerrainChunk.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Core::Voxels::Chunk32;
using Core::Voxels::Chunk32Ptr;
using Core::Voxels::HasFlag;
using Core::Voxels::MaterialFlags;
using Core::Voxels::MaterialRegistry;
using Core::Worlds::ChunkCoord;
using TestFixtures::FixedChunkSource;
namespace Ids = Core::Voxels::MaterialIds;

// ---- A plain reference: the meshing rules voxel by voxel, without any bit tricks. ----

bool Has(std::uint16_t id, MaterialFlags flag)
{
    return HasFlag(MaterialRegistry::Get(id).Flags, flag);
}

// A door or micro prop draws no face of its own and does not hide its neighbour's face, so
// RefFaceVisible asks this about both sides. Air is not covered; the caller tests for 0 itself.
bool NeverFaces(std::uint16_t id)
{
    return id == Ids::DoorWood || Has(id, MaterialFlags::MicroProp);
}

// Ids beyond the material table read as air.
std::uint16_t Known(std::uint16_t id)
{
    // 511 stays 511, while 512 and 65535 become 0. Mapping before the flag lookups means that the
    // registry is asked only about ids inside its table.
    return id < MaterialRegistry::SlotCount ? id : 0;
}

// Decides whether self draws the face it shares with neighbour, so the argument order matters.
// Stone beside glass gives true, since the face is seen through the glass, but glass beside stone
// gives false. Glass beside water gives true from both sides.
bool RefFaceVisible(std::uint16_t self, std::uint16_t neighbour)
{
    self = Known(self);
    neighbour = Known(neighbour);
    if (self == 0 || NeverFaces(self))
        return false;
    if (neighbour == 0 || NeverFaces(neighbour))
        return true;
    if (!Has(self, MaterialFlags::Transparent))
        return Has(neighbour, MaterialFlags::Transparent);
    // Equal transparent voxels form one body without inner faces. Two different kinds of glass
    // still draw both faces between them.
    return Has(neighbour, MaterialFlags::Transparent) && neighbour != self;
}

// Tells whether a voxel darkens the corners beside it. This is not the same as hiding a face:
// DoorWood is excluded by NeverFaces but not here, so a door darkens faces that it leaves visible.
bool RefOccludes(std::uint16_t id)
{
    id = Known(id);
    return id != 0 && !Has(id, MaterialFlags::Transparent) && !Has(id, MaterialFlags::MicroProp);
}

// One mask cell, holding what a voxel shows in the current face direction. Material 0 means there
// is nothing to draw, either because no face is visible or because a quad has already taken the
// cell.
struct RefCell {
    std::uint16_t Material = 0;
    std::array<std::uint8_t, 4> Ao{};
    // Equality is the merge test. Material and all four corner values must match, because a merged
    // quad keeps only one set of corner values.
    bool operator==(const RefCell&) const = default;
};

// Slot 0 is the opaque list, 1 the transparent and 2 the water list, in step with kind in
// ReferenceMesh. Indices count from the start of their own vertex list.
struct RefMesh {
    std::vector<MeshVertex> Vertices[3];
    std::vector<std::uint32_t> Indices[3];
};

// The window holds the 3x3x3 chunks around the meshed one, with x varying fastest, then z, then y.
// Slot 13 is the centre and is never read from the array, since the chunk argument takes its
// place. A null entry reads as air.
RefMesh ReferenceMesh(const Chunk32& chunk, const std::array<Chunk32Ptr, 27>& window)
{
    const auto voxel = [&](int x, int y, int z) -> std::uint16_t {
        // Adding 32 makes the shift give 0 for -1, 1 for 0 to 31 and 2 for 32. The position (32,
        // 4, 4) lands in slot 2 + 3 + 9 = 14, the +X neighbour, where x & 31 is 0. The formula
        // holds from -32 to 63; the taps below reach only from -1 to 32.
        const int slot = ((x + 32) >> 5) + ((z + 32) >> 5) * 3 + ((y + 32) >> 5) * 9;
        const Chunk32* c = slot == 13 ? &chunk : window[static_cast<std::size_t>(slot)].get();
        return c ? c->Get(x & 31, y & 31, z & 31) : 0;
    };
    // The order is +X, -X, +Y, -Y, +Z, -Z. It has to agree with GreedyMesher::Faces, because f
    // indexes both and is also stored in each vertex as its normal.
    static constexpr int Offsets[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    // Directions of corners 0 to 3 in (u, v): (-, -), (+, -), (+, +), (-, +). The vertices below
    // go round in the same order, so Ao[k] belongs to vertex k.
    static constexpr int Du[4] = {-1, 1, 1, -1};
    static constexpr int Dv[4] = {-1, -1, 1, 1};
    RefMesh mesh;
    for (int f = 0; f < 6; ++f) {
        const auto& face = GreedyMesher::Faces[f];
        for (int s = 0; s < 32; ++s) {
            // Each layer starts with a fresh mask, because faces in different layers lie in
            // different planes and cannot merge.
            std::array<RefCell, 1024> mask{};
            for (int r = 0; r < 32; ++r) {
                for (int c = 0; c < 32; ++c) {
                    int p[3];
                    p[face.Axis] = s;
                    p[face.U] = c;
                    p[face.V] = r;
                    const std::uint16_t m = chunk.Get(p[0], p[1], p[2]);
                    // The voxel that the face looks at. One coordinate can be -1 or 32 here, which
                    // the voxel lookup resolves through the window.
                    const int q[3] = {p[0] + Offsets[f][0], p[1] + Offsets[f][1], p[2] + Offsets[f][2]};
                    // An id beyond the table passes the first test, but RefFaceVisible reads it as
                    // air. Such ids therefore never enter the mask, and the flag lookups further
                    // down see only ids inside the table.
                    if (m == 0 || !RefFaceVisible(m, voxel(q[0], q[1], q[2])))
                        continue;
                    RefCell cell{m, {}};
                    for (int k = 0; k < 4; ++k) {
                        // Steps away from q and not from p, so the taps lie in the layer in front
                        // of the face. At a chunk corner a tap can leave the chunk along all three
                        // axes, which is why the window includes the diagonal neighbours.
                        const auto tap = [&](int du, int dv) {
                            int t[3] = {q[0], q[1], q[2]};
                            t[face.U] += du;
                            t[face.V] += dv;
                            return RefOccludes(voxel(t[0], t[1], t[2])) ? 1 : 0;
                        };
                        const int s1 = tap(Du[k], 0), s2 = tap(0, Dv[k]), cr = tap(Du[k], Dv[k]);
                        // 3 is fully open and 0 is darkest. Two occluding sides give 0 whatever
                        // the diagonal holds; one side plus the diagonal gives 3 - 2 = 1, and a
                        // single tap gives 2.
                        cell.Ao[static_cast<std::size_t>(k)] =
                            static_cast<std::uint8_t>(s1 && s2 ? 0 : 3 - (s1 + s2 + cr));
                    }
                    mask[static_cast<std::size_t>(r * 32 + c)] = cell;
                }
            }
            // Rows go from low v to high and cells from low u to high, and a quad grows along u
            // before v. Another order could cover the same faces with different quads and would no
            // longer match the mesher.
            for (int r = 0; r < 32; ++r) {
                for (int c = 0; c < 32;) {
                    const RefCell start = mask[static_cast<std::size_t>(r * 32 + c)];
                    if (start.Material == 0) {
                        ++c;
                        continue;
                    }
                    int w = 1;
                    // Growth stops at cell 31, since the next index would already belong to the
                    // following row.
                    while (c + w <= 31 && mask[static_cast<std::size_t>(r * 32 + c + w)] == start)
                        ++w;
                    int h = 1;
                    for (; r + h <= 31; ++h) {
                        // A further row is taken only if all w of its cells match. A partial match
                        // ends the growth, so the quad stays a rectangle.
                        bool all = true;
                        for (int i = 0; i < w; ++i)
                            all = all && mask[static_cast<std::size_t>((r + h) * 32 + c + i)] == start;
                        if (!all)
                            break;
                    }
                    // Liquid is asked first, so a material that is both liquid and transparent
                    // goes to the water list.
                    const int kind = Has(start.Material, MaterialFlags::Liquid)        ? 2
                                     : Has(start.Material, MaterialFlags::Transparent) ? 1
                                                                                       : 0;
                    auto& vertices = mesh.Vertices[kind];
                    // Taken before the four vertices are added, so b is the index of corner 0.
                    const auto b = static_cast<std::uint32_t>(vertices.size());
                    const int us[4] = {c, c + w, c + w, c};
                    const int vs[4] = {r, r, r + h, r + h};
                    for (int k = 0; k < 4; ++k) {
                        int pos[3];
                        // Layer s spans s to s + 1 along the axis: a positive face lies on the far
                        // plane, a negative one on the near plane. Positions therefore run from 0
                        // to 32, one further than voxel indices.
                        pos[face.Axis] = face.Sign > 0 ? s + 1 : s;
                        pos[face.U] = us[k];
                        pos[face.V] = vs[k];
                        vertices.push_back({static_cast<std::uint8_t>(pos[0]), static_cast<std::uint8_t>(pos[1]),
                                            static_cast<std::uint8_t>(pos[2]), static_cast<std::uint8_t>(f),
                                            start.Material, start.Ao[static_cast<std::size_t>(k)],
                                            static_cast<std::uint8_t>(Has(start.Material, MaterialFlags::Emissive))});
                    }
                    const auto& a = start.Ao;
                    // The cut follows the diagonal with the larger sum of corner values, and a tie
                    // takes 0-2. With {2, 3, 3, 3}, 5 < 6 cuts from 1 to 3. Both index runs turn
                    // the same way, so the choice does not flip the winding.
                    if (a[0] + a[2] < a[1] + a[3])
                        mesh.Indices[kind].insert(mesh.Indices[kind].end(), {b + 1, b + 2, b + 3, b + 1, b + 3, b});
                    else
                        mesh.Indices[kind].insert(mesh.Indices[kind].end(), {b, b + 1, b + 2, b, b + 2, b + 3});
                    // Without this, the scan would emit the cells in the quad's upper rows a
                    // second time when it reaches them.
                    for (int j = 0; j < h; ++j)
                        for (int i = 0; i < w; ++i)
                            mask[static_cast<std::size_t>((r + j) * 32 + c + i)] = RefCell{};
                    c += w;
                }
            }
        }
    }
    return mesh;
}

// ---- Helpers ----

const ChunkCoord Origin(5, -2, 7);

Chunk32Ptr NewMesherChunk(const ChunkCoord& coord = Origin)
{
    return std::make_shared<Chunk32>(coord);
}

struct Meshed {
    ChunkMeshDataPtr Mesh;
    std::vector<ChunkCoord> Requests;
};

// Neighbours that are not listed stay missing. The source lives only for this call, so its request
// log is copied into the result.
Meshed MeshAlone(const Chunk32& chunk, const std::vector<Chunk32Ptr>& neighbours = {})
{
    FixedChunkSource source;
    for (const auto& n : neighbours)
        source.Put(n);
    auto mesh = GreedyMesher::Mesh(chunk, source);
    return {mesh, source.Requests};
}

// A quad is two triangles, hence six indices.
std::size_t Quads(const std::vector<std::uint32_t>& indices)
{
    return indices.size() / 6;
}

// The quads of a list as (face, material, first corner, size along u and v).
struct Quad {
    int Face;
    std::uint16_t Material;
    // The corner with the lowest u and v, because that vertex is the first of its quad.
    MeshVertex Corner0;
    std::array<std::uint8_t, 4> Ao;
};

// Relies on each quad owning four consecutive vertices and sharing none. The loop bound drops an
// incomplete group at the end and copes with an empty list.
std::vector<Quad> QuadsOf(const std::vector<MeshVertex>& v)
{
    std::vector<Quad> quads;
    for (std::size_t i = 0; i + 3 < v.size(); i += 4)
        quads.push_back({v[i].Normal, v[i].Material, v[i], {v[i].Ao, v[i + 1].Ao, v[i + 2].Ao, v[i + 3].Ao}});
    return quads;
}

// 3 is the value of a corner with no occluding tap. An empty list passes too, so quad counts have
// to be checked separately.
void ExpectAllOpen(const std::vector<MeshVertex>& vertices)
{
    for (const auto& v : vertices)
        EXPECT_EQ(v.Ao, 3) << v.ToString();
}

// ---- Cases ----

TEST(GreedyMesherTest, EmptyChunkIsTheSharedEmptyMeshAndAsksNoNeighbour)
{
    const auto chunk = NewMesherChunk();
    const Meshed m = MeshAlone(*chunk);
    // The expected result is the shared object itself, not merely another mesh without contents.
    EXPECT_EQ(m.Mesh, ChunkMeshData::Empty());
    EXPECT_TRUE(m.Requests.empty());
    EXPECT_TRUE(m.Mesh->IsEmpty());
    EXPECT_TRUE(m.Mesh->Lights.empty());
}

// The whole request log is compared, so a repeat, a gap or a swapped pair fails. The voxel at (3,
// 3, 3) touches no border, and still the full list of neighbours is expected.
TEST(GreedyMesherTest, NeighboursAreAskedOnceEachDyOuterDzMiddleDxInner)
{
    auto chunk = NewMesherChunk();
    chunk->Set(3, 3, 3, Ids::Stone);
    const Meshed m = MeshAlone(*chunk);
    std::vector<ChunkCoord> expected;
    TestFixtures::ForEachNeighbour([&](int dx, int dy, int dz) { expected.push_back(Origin.Offset(dx, dy, dz)); });
    EXPECT_EQ(m.Requests, expected);
}

TEST(GreedyMesherTest, OneVoxelGivesSixOpenQuads)
{
    auto chunk = NewMesherChunk();
    chunk->Set(4, 9, 17, Ids::Stone);
    // held keeps the mesh pointer in scope while the reference below is in use; dereferencing a
    // temporary result could leave that reference dangling.
    const auto held = MeshAlone(*chunk);
    const auto& mesh = *held.Mesh;
    ASSERT_EQ(mesh.OpaqueVertices.size(), 24u);
    ASSERT_EQ(mesh.OpaqueIndices.size(), 36u);
    EXPECT_TRUE(mesh.TransparentIndices.empty());
    EXPECT_TRUE(mesh.WaterIndices.empty());
    ExpectAllOpen(mesh.OpaqueVertices);
    const auto quads = QuadsOf(mesh.OpaqueVertices);
    // Faces are emitted in the order of GreedyMesher::Faces, so for a lone voxel quad f is face f.
    for (int f = 0; f < 6; ++f)
        EXPECT_EQ(quads[static_cast<std::size_t>(f)].Face, f);
    // +X face: plane x = 5, corners (y, z) going +u (y) then +v (z).
    const auto& v = mesh.OpaqueVertices;
    EXPECT_EQ(v[0], (MeshVertex{5, 9, 17, 0, Ids::Stone, 3, 0}));
    EXPECT_EQ(v[1], (MeshVertex{5, 10, 17, 0, Ids::Stone, 3, 0}));
    EXPECT_EQ(v[2], (MeshVertex{5, 10, 18, 0, Ids::Stone, 3, 0}));
    EXPECT_EQ(v[3], (MeshVertex{5, 9, 18, 0, Ids::Stone, 3, 0}));
    // -X face at x = 4.
    EXPECT_EQ(v[4].X, 4);
    // The second quad repeats the index pattern of the first, shifted by 4 to its own vertices.
    // With all corners equal, the tie selects the 0-2 cut.
    const std::vector<std::uint32_t> first(mesh.OpaqueIndices.begin(), mesh.OpaqueIndices.begin() + 12);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7}));
}

TEST(GreedyMesherTest, FacesBetweenSolidVoxelsAreNotEmitted)
{
    auto chunk = NewMesherChunk();
    chunk->Set(10, 10, 10, Ids::Stone);
    chunk->Set(11, 10, 10, Ids::Stone);
    const auto held = MeshAlone(*chunk);
    const auto& mesh = *held.Mesh;
    // Two separate cubes would give 12 quads. The two touching faces vanish and the four long
    // sides merge in pairs, which leaves 12 - 2 - 4 = 6.
    ASSERT_EQ(Quads(mesh.OpaqueIndices), 6u);
    for (const auto& q : QuadsOf(mesh.OpaqueVertices)) {
        if (q.Face == 0) {
            EXPECT_EQ(q.Corner0.X, 12);
        }
        if (q.Face == 1) {
            EXPECT_EQ(q.Corner0.X, 10);
        }
    }
}

TEST(GreedyMesherTest, BorderFacesLookAtTheNeighbourChunk)
{
    auto chunk = NewMesherChunk();
    chunk->Set(31, 0, 0, Ids::Stone);
    // Missing neighbour: the +X face at x = 32 is drawn and nothing darkens it.
    {
        const auto held = MeshAlone(*chunk);
        const auto& mesh = *held.Mesh;
        EXPECT_EQ(Quads(mesh.OpaqueIndices), 6u);
        ExpectAllOpen(mesh.OpaqueVertices);
        // Quad 0 is the +X face, so vertex 0 lies on the plane 31 + 1 = 32.
        EXPECT_EQ(mesh.OpaqueVertices[0].X, 32);
    }
    // A solid neighbour hides it, and darkens the corners of the faces beside it.
    auto east = NewMesherChunk(Origin.Offset(1, 0, 0));
    // Seen from the meshed chunk, these are (32, 0, 0), which covers the +X face, and (32, 1, 0),
    // which stands beside the space above the stone.
    east->Set(0, 0, 0, Ids::Stone);
    east->Set(0, 1, 0, Ids::Stone);
    const auto held = MeshAlone(*chunk, {east});
    const auto& mesh = *held.Mesh;
    EXPECT_EQ(Quads(mesh.OpaqueIndices), 5u);
    bool sawDark = false;
    for (const auto& q : QuadsOf(mesh.OpaqueVertices)) {
        EXPECT_NE(q.Face, 0);
        // One occluding side tap lowers the two corners it touches from 3 to 2 and leaves the
        // other two at 3.
        if (q.Face == 2) // the top looks at (32, 1, 0), which occludes its +u (x) corners
            sawDark =
                q.Ao == std::array<std::uint8_t, 4>{3, 3, 2, 2} || q.Ao == std::array<std::uint8_t, 4>{3, 2, 2, 3};
    }
    EXPECT_TRUE(sawDark);
}

TEST(GreedyMesherTest, FullLayerGivesSixQuads)
{
    // Both rounds must give the same six quads: top, bottom and four side strips that are 32 long.
    for (const bool withNeighbours : {false, true}) {
        auto chunk = NewMesherChunk();
        for (int x = 0; x < 32; ++x)
            for (int z = 0; z < 32; ++z)
                chunk->Set(x, 12, z, Ids::Concrete);
        std::vector<Chunk32Ptr> neighbours;
        if (withNeighbours) { // empty (all air) neighbours behave as missing ones
            for (int dx : {-1, 1})
                neighbours.push_back(NewMesherChunk(Origin.Offset(dx, 0, 0)));
        }
        const auto held = MeshAlone(*chunk, neighbours);
        const auto& mesh = *held.Mesh;
        ASSERT_EQ(Quads(mesh.OpaqueIndices), 6u);
        ExpectAllOpen(mesh.OpaqueVertices);
        // +Y spans the whole layer: u = z and v = x from 0 to 32.
        const auto& top = mesh.OpaqueVertices[8];
        // With four vertices per quad, index 8 is the first corner of quad 2, the +Y face, and
        // index 10 is the corner with the highest u and v.
        EXPECT_EQ(top.Normal, 2);
        EXPECT_EQ(mesh.OpaqueVertices[10], (MeshVertex{32, 13, 32, 2, Ids::Concrete, 3, 0}));
    }
}

TEST(GreedyMesherTest, DoorsAndPropsDrawNoFaceHideNoneAndOnlyDoorsDarken)
{
    for (const std::uint16_t faceless : {Ids::DoorWood, Ids::MicroKettle}) {
        auto chunk = NewMesherChunk();
        chunk->Set(8, 8, 8, faceless);
        chunk->Set(9, 8, 8, Ids::Stone);
        chunk->Set(8, 9, 8, Ids::Stone);
        const auto held = MeshAlone(*chunk);
        const auto& mesh = *held.Mesh;
        // The two stones touch only along an edge, and the faceless voxel hides nothing, so each
        // stone keeps its six faces.
        EXPECT_EQ(Quads(mesh.OpaqueIndices), 12u);
        for (const auto& v : mesh.OpaqueVertices)
            EXPECT_NE(v.Material, faceless);
        // The stone above shows its bottom face toward the door or prop.
        int bottoms = 0;
        // Counts -Y quads that start at x = 8, y = 9, which is the underside of the stone at (8,
        // 9, 8).
        for (const auto& q : QuadsOf(mesh.OpaqueVertices))
            bottoms += q.Face == 3 && q.Corner0.Y == 9 && q.Corner0.X == 8;
        EXPECT_EQ(bottoms, 1);
        // The -X face of the stone at x = 9 looks into (8, 8, 8)'s column; its corner toward
        // (8, 9, 8) is darkened by the stone there, and the door itself never darkens the top.
        bool anyDark = false;
        for (const auto& v : mesh.OpaqueVertices)
            anyDark = anyDark || v.Ao < 3;
        EXPECT_TRUE(anyDark);
    }
    // A door in front of a face darkens it, a prop does not.
    for (const auto& [prop, expectDark] : {std::pair{Ids::DoorWood, true}, std::pair{Ids::MicroKettle, false}}) {
        auto chunk = NewMesherChunk();
        // Only this stone draws faces, so a dark corner found below can come only from the voxel
        // set next.
        chunk->Set(8, 8, 8, Ids::Stone);
        chunk->Set(9, 9, 8, prop); // diagonal above the +X side: a tap of the top face
        const auto held = MeshAlone(*chunk);
        const auto& mesh = *held.Mesh;
        bool dark = false;
        for (const auto& v : mesh.OpaqueVertices)
            dark = dark || v.Ao < 3;
        EXPECT_EQ(dark, expectDark) << prop;
    }
}

TEST(GreedyMesherTest, TransparentAndWaterLists)
{
    struct Case {
        const char* Name;
        std::uint16_t A, B;
        // In water-stone the water loses its face toward the stone and keeps 5, while the stone
        // keeps all 6 because water is transparent.
        std::size_t Opaque, Transparent, Water;
    };
    // Two voxels side by side along X; the counts are quads per list.
    const Case cases[] = {
        {"glass-glass", Ids::Glass, Ids::Glass, 0, 6, 0}, // merged, no face between
        {"glass-water", Ids::Glass, Ids::Water, 0, 6, 6}, // both faces between
        {"water-stone", Ids::Water, Ids::Stone, 6, 0, 5}, // only the stone's face
        {"glass-vehicle glass", Ids::Glass, Ids::VehicleGlass, 0, 12, 0},
        {"stone-glass", Ids::Stone, Ids::Glass, 6, 5, 0},
    };
    for (const auto& c : cases) {
        auto chunk = NewMesherChunk();
        chunk->Set(3, 3, 3, c.A);
        chunk->Set(4, 3, 3, c.B);
        const auto held = MeshAlone(*chunk);
        const auto& mesh = *held.Mesh;
        EXPECT_EQ(Quads(mesh.OpaqueIndices), c.Opaque) << c.Name;
        EXPECT_EQ(Quads(mesh.TransparentIndices), c.Transparent) << c.Name;
        EXPECT_EQ(Quads(mesh.WaterIndices), c.Water) << c.Name;
        // Checking vertices as well as indices shows that the two lists of each kind stay in step
        // at four vertices per quad.
        EXPECT_EQ(mesh.TransparentVertices.size(), 4 * c.Transparent) << c.Name;
        EXPECT_EQ(mesh.WaterVertices.size(), 4 * c.Water) << c.Name;
        // Glass and water never darken a corner.
        ExpectAllOpen(mesh.TransparentVertices);
        ExpectAllOpen(mesh.WaterVertices);
    }
}

TEST(GreedyMesherTest, DifferentCornerValuesAreNotMergedAndTheSplitFollowsTheBrighterDiagonal)
{
    // A floor of 3 voxels along z with a wall voxel above the first one: the tops differ in
    // their corner values, so they do not merge into one quad.
    auto chunk = NewMesherChunk();
    for (int z = 0; z < 3; ++z)
        chunk->Set(5, 5, z, Ids::Stone);
    chunk->Set(4, 6, 0, Ids::Stone); // beside-above: occludes the -v (x) corners of the top at z = 0
    const auto held = MeshAlone(*chunk);
    const auto& mesh = *held.Mesh;
    // The filter keeps the tops of the floor, since the wall's own top lies at y = 7. They arrive
    // ordered by z, because z is the u axis of +Y and the scan runs along u first.
    std::vector<Quad> tops;
    for (const auto& q : QuadsOf(mesh.OpaqueVertices))
        if (q.Face == 2 && q.Corner0.Y == 6 && q.Corner0.X == 5)
            tops.push_back(q);
    ASSERT_EQ(tops.size(), 3u);
    // Top +Y: u = z, v = x; corners 0 (z, x), 1 (z + 1, x), 2 (z + 1, x + 1), 3 (z, x + 1).
    // At z = 0 the side tap at x - 1 darkens corners 0 and 1; at z = 1 only the diagonal tap of
    // corner 0 (z - 1 = 0, x - 1) occludes; at z = 2 nothing does.
    EXPECT_EQ(tops[0].Ao, (std::array<std::uint8_t, 4>{2, 2, 3, 3}));
    EXPECT_EQ(tops[1].Ao, (std::array<std::uint8_t, 4>{2, 3, 3, 3}));
    EXPECT_EQ(tops[2].Ao, (std::array<std::uint8_t, 4>{3, 3, 3, 3}));
    // Find the index runs of those quads: the first has Ao0 + Ao2 = Ao1 + Ao3 (split 0-2); the
    // second has 2 + 3 < 3 + 3 (split 1-3).
    const auto indicesOf = [&](const Quad& q) {
        // Finds the quad by its whole first vertex, normal included, so another face starting at
        // the same point does not match. Vertices 8 to 11 form quad 2, whose indices are 12 to 17.
        // The result is 0 for a 0-2 cut, 1 for any other run and -1 when no quad matches.
        for (std::size_t i = 0; i < mesh.OpaqueVertices.size(); i += 4) {
            if (mesh.OpaqueVertices[i] == q.Corner0) {
                const auto b = static_cast<std::uint32_t>(i);
                const auto quadIndex = i / 4;
                return std::vector<std::uint32_t>(
                           mesh.OpaqueIndices.begin() + static_cast<std::ptrdiff_t>(6 * quadIndex),
                           mesh.OpaqueIndices.begin() + static_cast<std::ptrdiff_t>(6 * quadIndex + 6)) ==
                               std::vector<std::uint32_t>{b, b + 1, b + 2, b, b + 2, b + 3}
                           ? 0
                           : 1;
            }
        }
        return -1;
    };
    EXPECT_EQ(indicesOf(tops[0]), 0);
    EXPECT_EQ(indicesOf(tops[1]), 1);
}

TEST(GreedyMesherTest, EmissiveMaterialsFlagTheirVerticesAndBringLights)
{
    auto chunk = NewMesherChunk();
    chunk->Set(2, 2, 2, Ids::LampLight);
    chunk->Set(3, 2, 2, Ids::Stone);
    const auto held = MeshAlone(*chunk);
    const auto& mesh = *held.Mesh;
    // The flag follows the vertex's own material, so the stone next to the lamp keeps 0.
    for (const auto& v : mesh.OpaqueVertices)
        EXPECT_EQ(v.Flags, v.Material == Ids::LampLight ? 1 : 0) << v.ToString();
    // An assertion that stops the test, so that Lights[0] is not read from an empty list.
    ASSERT_EQ(mesh.Lights.size(), 1u);
    EXPECT_FLOAT_EQ(mesh.Lights[0].Radius, 13.2f);
}

// Tests the mesher's own occlusion rule by material. DoorWood counts although a door hides no
// face; 512 and 65535 lie beyond the table and behave as air.
TEST(GreedyMesherTest, WhatDarkensACorner)
{
    struct Case {
        std::uint16_t Material;
        bool Occludes;
    };
    const Case cases[] = {
        {0, false},          {Ids::Stone, true},        {Ids::DoorWood, true}, {Ids::Glass, false},
        {Ids::Water, false}, {Ids::MicroKettle, false}, {512, false},          {65535, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(GreedyMesher::Occludes(c.Material), c.Occludes) << c.Material;
}

TEST(GreedyMesherTest, SourceErrorsPropagate)
{
    struct FailingSource : FixedChunkSource {
        Chunk32Ptr TryGetChunk(const ChunkCoord&) override { throw std::runtime_error("generation failed"); }
    } source;
    auto chunk = NewMesherChunk();
    // The chunk needs a voxel: an empty one asks for no neighbours, so the source would never get
    // to throw.
    chunk->Set(0, 0, 0, Ids::Stone);
    EXPECT_THROW(GreedyMesher::Mesh(*chunk, source), std::runtime_error);
}

// ---- Against the reference on random and terrain chunks ----

constexpr std::uint16_t CommonPalette[] = {0,
                                           0,
                                           0,
                                           Ids::Stone,
                                           Ids::Stone,
                                           Ids::Dirt,
                                           Ids::Glass,
                                           Ids::Water,
                                           Ids::Water,
                                           Ids::DoorWood,
                                           Ids::MicroKettle,
                                           Ids::LampLight,
                                           Ids::VehicleGlass,
                                           Ids::Concrete};

// Random blocks of a few materials (so that runs merge), with some single-voxel noise.
Chunk32Ptr RandomChunk(std::uint64_t seed, const ChunkCoord& coord,
                       std::span<const std::uint16_t> Palette = CommonPalette)
{
    // All chance comes from this generator, so the same seed and palette rebuild the same chunk.
    // Repeated palette entries are drawn more often: air holds 3 of the 14 places in
    // CommonPalette.
    Core::Determinism::DeterministicRng rng(seed);
    auto chunk = std::make_shared<Chunk32>(coord);
    // Each of these sizes divides 32, so the blocks fill the chunk exactly and never reach past
    // its edge.
    const int cell = 1 << rng.NextInt(4); // 1, 2, 4 or 8
    for (int y = 0; y < 32; ++y)
        for (int z = 0; z < 32; ++z)
            for (int x = 0; x < 32; ++x)
                chunk->Voxels[static_cast<std::size_t>(Chunk32::Index(x, y, z))] = 0;
    for (int by = 0; by < 32; by += cell)
        for (int bz = 0; bz < 32; bz += cell)
            for (int bx = 0; bx < 32; bx += cell) {
                const std::uint16_t m =
                    Palette[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(Palette.size())))];
                for (int y = by; y < by + cell; ++y)
                    for (int z = bz; z < bz + cell; ++z)
                        for (int x = bx; x < bx + cell; ++x)
                            chunk->Voxels[static_cast<std::size_t>(Chunk32::Index(x, y, z))] = m;
            }
    // A position can be drawn twice or receive the material it already has, so at most 300 voxels
    // change.
    for (int i = 0; i < 300; ++i)
        chunk->Voxels[static_cast<std::size_t>(rng.NextInt(Chunk32::VoxelCount))] =
            Palette[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(Palette.size())))];
    // The loops above write to Voxels directly, so Reindex has to come after the last write and
    // before the chunk is handed out.
    chunk->Reindex();
    return chunk;
}

void ExpectSameAsReference(const Chunk32Ptr& chunk, FixedChunkSource& source, const std::string& label)
{
    std::array<Chunk32Ptr, 27> window;
    for (int i = 0; i < 27; ++i) {
        // The inverse of the slot formula in ReferenceMesh: slot 14 gives dx = 1, dz = 0, dy = 0.
        // The two must change together, or the reference would read the wrong neighbours.
        const int dx = i % 3 - 1, dz = i / 3 % 3 - 1, dy = i / 9 - 1;
        if (i != 13)
            window[static_cast<std::size_t>(i)] = source.TryGetChunk(chunk->Coord().Offset(dx, dy, dz));
    }
    const RefMesh ref = ReferenceMesh(*chunk, window);
    const auto mesh = GreedyMesher::Mesh(*chunk, source);
    EXPECT_EQ(mesh->OpaqueVertices, ref.Vertices[0]) << label;
    EXPECT_EQ(mesh->OpaqueIndices, ref.Indices[0]) << label;
    EXPECT_EQ(mesh->TransparentVertices, ref.Vertices[1]) << label;
    EXPECT_EQ(mesh->TransparentIndices, ref.Indices[1]) << label;
    EXPECT_EQ(mesh->WaterVertices, ref.Vertices[2]) << label;
    EXPECT_EQ(mesh->WaterIndices, ref.Indices[2]) << label;
}

TEST(GreedyMesherTest, MatchesThePlainReferenceOnRandomChunks)
{
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        FixedChunkSource source;
        const auto chunk = RandomChunk(seed, Origin);
        // Some neighbours present, some missing, chosen by the seed.
        Core::Determinism::DeterministicRng rng(seed * 977);
        TestFixtures::ForEachNeighbour([&](int dx, int dy, int dz) {
            // Adding 13 makes the offset run from 0 to 26. As that is below 31, no two neighbours
            // share a chunk seed: round 1 uses 31 to 57 and round 2 uses 62 to 88.
            if (rng.NextInt(4) != 0)
                source.Put(RandomChunk(seed * 31 + static_cast<std::uint64_t>(dx + 3 * dz + 9 * dy + 13),
                                       Origin.Offset(dx, dy, dz)));
        });
        ExpectSameAsReference(chunk, source, "seed " + std::to_string(seed));
    }
}

TEST(GreedyMesherTest, MatchesThePlainReferenceWithEveryMaterial)
{
    // Every registered material, air, and ids beyond the table (which read as air).
    std::vector<std::uint16_t> palette{0, 0, 0, 0, 512, 700, 65535};
    // Air is already in the list, so the walk starts at 1; unregistered slots are skipped.
    for (std::uint16_t id = 1; id < MaterialRegistry::SlotCount; ++id)
        if (MaterialRegistry::IsRegistered(id))
            palette.push_back(id);
    for (std::uint64_t seed = 1; seed <= 24; ++seed) {
        FixedChunkSource source;
        const auto chunk = RandomChunk(seed * 7919, Origin, palette);
        Core::Determinism::DeterministicRng rng(seed * 613);
        // Neighbours use the same palette, so ids beyond the table also turn up in lookups across
        // the border.
        TestFixtures::ForEachNeighbour([&](int dx, int dy, int dz) {
            if (rng.NextInt(4) != 0)
                source.Put(RandomChunk(seed * 7919 + static_cast<std::uint64_t>(dx + 3 * dz + 9 * dy + 13),
                                       Origin.Offset(dx, dy, dz), palette));
        });
        ExpectSameAsReference(chunk, source, "seed " + std::to_string(seed));
    }
}

TEST(GreedyMesherTest, MatchesThePlainReferenceOnTerrain)
{
    FixedChunkSource source;
    const ChunkCoord centre(3, 1, 5);
    TestFixtures::ForEachNeighbour(
        [&](int dx, int dy, int dz) { source.Put(TestFixtures::MakeTerrainChunk(42, centre.Offset(dx, dy, dz))); });
    const auto chunk = TestFixtures::MakeTerrainChunk(42, centre);
    ExpectSameAsReference(chunk, source, "terrain");
    const auto mesh = GreedyMesher::Mesh(*chunk, source);
    // Two empty meshes would also compare equal, so this makes sure the terrain gave the
    // comparison something to check.
    EXPECT_GT(mesh->OpaqueIndices.size(), 0u);
}

TEST(GreedyMesherTest, ConcurrencyGivesTheSameMeshesAsSequentialCalls)
{
    constexpr int Chunks = 16;
    FixedChunkSource source(false);
    std::vector<Chunk32Ptr> chunks;
    for (int i = 0; i < Chunks; ++i) {
        // The chunks stand 3 apart in x and a mesh looks 1 chunk to each side, so none sees
        // another: the chunk at 3 reaches from 2 to 4, the one at 6 from 5 to 7.
        chunks.push_back(RandomChunk(100 + static_cast<std::uint64_t>(i), ChunkCoord(3 * i, 0, 0)));
        source.Put(chunks.back());
    }
    std::vector<ChunkMeshDataPtr> sequential;
    for (const auto& c : chunks)
        sequential.push_back(GreedyMesher::Mesh(*c, source));
    // Sized before the threads start, so each thread assigns to existing elements and the vector
    // is never resized while they run.
    std::vector<ChunkMeshDataPtr> concurrent(Chunks);
    std::vector<std::thread> threads;
    // t is captured by value because the loop goes on changing it while threads run. Thread 1
    // takes chunks 1, 5, 9 and 13, so no two threads write the same element.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = t; i < Chunks; i += 4)
                concurrent[static_cast<std::size_t>(i)] =
                    GreedyMesher::Mesh(*chunks[static_cast<std::size_t>(i)], source);
        });
    // Joining comes before the comparison, which reads what the threads wrote.
    for (auto& t : threads)
        t.join();
    for (int i = 0; i < Chunks; ++i) {
        const auto& a = *sequential[static_cast<std::size_t>(i)];
        const auto& b = *concurrent[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.OpaqueVertices, b.OpaqueVertices) << i;
        EXPECT_EQ(a.TransparentIndices, b.TransparentIndices) << i;
        EXPECT_EQ(a.WaterVertices, b.WaterVertices) << i;
        EXPECT_EQ(a.Lights, b.Lights) << i;
    }
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
