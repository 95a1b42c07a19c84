/*
 * Turns a box grid of palette indices into a triangle mesh, merging neighbouring faces of one
 * index into larger quads. The palette calls hand out one-byte indices, Fill writes them into the
 * cells, and ToMesh reads the finished grid without changing it, so a model is coloured first,
 * filled second and meshed last. ToMesh goes through the six face directions slice by slice,
 * gathers the exposed cells in a flat mask and hands each merged rectangle to EmitQuad, which
 * looks up the palette entry and appends the vertices. Index 0 means empty in the cells, in the
 * mask and beyond the grid's edge.
 */
#include "client/rendering/VehicleStamp.hpp"

#include <algorithm>
#include <array>
#include <limits>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// One face direction of the mesher: its normal, the axis it slices along (0 x, 1 y, 2 z), the
// step to the neighbour it faces, and the two mask axes. With these u and v axes the corners
// (u, v), (u + w, v), (u + w, v + h), (u, v + h) run counter-clockwise seen from outside.
struct StampFace {
    std::array<float, 3> Normal;
    int Slice;
    int Step;
    int U;
    int V;
};

// In each row the U axis crossed with the V axis gives the normal: y cross z is +x, z cross y is
// -x. Swapping U and V in a row would turn that direction's quads clockwise.
constexpr std::array<StampFace, 6> StampFaces{{
    {{1.0f, 0.0f, 0.0f}, 0, 1, 1, 2},
    {{-1.0f, 0.0f, 0.0f}, 0, -1, 2, 1},
    {{0.0f, 1.0f, 0.0f}, 1, 1, 2, 0},
    {{0.0f, -1.0f, 0.0f}, 1, -1, 0, 2},
    {{0.0f, 0.0f, 1.0f}, 2, 1, 0, 1},
    {{0.0f, 0.0f, -1.0f}, 2, -1, 1, 0},
}};

} // namespace

VehicleStamp::VehicleStamp(std::int32_t sizeX, std::int32_t sizeY, std::int32_t sizeZ)
    : m_sizeX(sizeX),
      m_sizeY(sizeY),
      m_sizeZ(sizeZ)
{
    // Must come before the product below, where a negative size cast to std::size_t would become a
    // huge count.
    if (sizeX <= 0 || sizeY <= 0 || sizeZ <= 0)
        throw Core::ArgumentOutOfRangeError("stamp sizes must be positive", "size");
    m_cells.assign(static_cast<std::size_t>(sizeX) * static_cast<std::size_t>(sizeY) * static_cast<std::size_t>(sizeZ),
                   0);
    // Occupies slot 0, so the first appended entry gets index 1 and a 0 cell can stand for empty.
    m_palette.push_back(PaletteEntry{});
}

std::uint8_t VehicleStamp::Append(const PaletteEntry& entry)
{
    // At a size of 255 the new entry still gets index 255, the largest a byte holds; at 256 the
    // next index would wrap to 0 and read as empty.
    if (m_palette.size() > 255)
        throw Core::InvalidOperationError("a stamp holds at most 255 palette entries");
    m_palette.push_back(entry);
    return static_cast<std::uint8_t>(m_palette.size() - 1);
}

std::uint8_t VehicleStamp::Color(float r, float g, float b)
{
    return Append({r, g, b, 0.0f, 0.0f});
}

std::uint8_t VehicleStamp::Accent()
{
    return Append({1.0f, 1.0f, 1.0f, 1.0f, 0.0f});
}

std::uint8_t VehicleStamp::Emissive(float r, float g, float b)
{
    return Append({r, g, b, 0.0f, 1.0f});
}

std::size_t VehicleStamp::IndexOf(std::int32_t x, std::int32_t y, std::int32_t z) const
{
    // x runs fastest, then z, then y, so each horizontal layer is contiguous. In a grid of 4 x 3 x
    // 5 the cell (1, 2, 3) lies at 1 + 4 * (3 + 5 * 2) = 53.
    return static_cast<std::size_t>(x) +
           static_cast<std::size_t>(m_sizeX) *
               (static_cast<std::size_t>(z) + static_cast<std::size_t>(m_sizeZ) * static_cast<std::size_t>(y));
}

void VehicleStamp::Fill(std::int32_t x0, std::int32_t y0, std::int32_t z0, std::int32_t x1, std::int32_t y1,
                        std::int32_t z1, std::uint8_t index)
{
    for (std::int32_t y = y0; y <= y1; ++y)
        for (std::int32_t z = z0; z <= z1; ++z)
            for (std::int32_t x = x0; x <= x1; ++x)
                m_cells[IndexOf(x, y, z)] = index;
}

std::uint8_t VehicleStamp::At(std::int32_t x, std::int32_t y, std::int32_t z) const
{
    // Cells beyond the edge count as empty, which gives the cells on the grid's border their
    // outward faces in ToMesh.
    if (x < 0 || y < 0 || z < 0 || x >= m_sizeX || y >= m_sizeY || z >= m_sizeZ)
        return 0;
    return m_cells[IndexOf(x, y, z)];
}

bool VehicleStamp::RowMatches(std::span<const std::uint8_t> mask, std::uint8_t index, std::int32_t width,
                              std::int32_t u, std::int32_t row, std::int32_t length)
{
    for (std::int32_t i = 0; i < length; ++i)
        if (mask[static_cast<std::size_t>(u + i + width * row)] != index)
            return false;
    return true;
}

void VehicleStamp::EmitQuad(VehicleMesh& mesh, int face, std::int32_t s, std::int32_t u, std::int32_t v, std::int32_t w,
                            std::int32_t h, std::uint8_t index) const
{
    const StampFace& f = StampFaces[static_cast<std::size_t>(face)];
    const PaletteEntry& entry = m_palette[index];
    // A cell spans s to s + 1 along the slice axis, so a face looking up the axis lies on its far
    // side. With a size of 5 on x, the +x face of cell 4 lies at 5 - 2.5 = 2.5.
    const std::int32_t plane = f.Step > 0 ? s + 1 : s;
    const std::array<std::array<std::int32_t, 2>, 4> corners{{{u, v}, {u + w, v}, {u + w, v + h}, {u, v + h}}};
    // Real halves, so an odd size centres on a half voxel.
    const std::array<float, 3> offset{-static_cast<float>(m_sizeX) / 2.0f, 0.0f, -static_cast<float>(m_sizeZ) / 2.0f};
    // Read before the corners are appended, so it is the index of this quad's first vertex.
    const auto base = static_cast<std::uint32_t>(mesh.VertexCount());
    for (const auto& corner : corners) {
        std::array<std::int32_t, 3> p{};
        p[static_cast<std::size_t>(f.Slice)] = plane;
        p[static_cast<std::size_t>(f.U)] = corner[0];
        p[static_cast<std::size_t>(f.V)] = corner[1];
        for (std::size_t a = 0; a < 3; ++a)
            mesh.Vertices.push_back(static_cast<float>(p[a]) + offset[a]);
        mesh.Vertices.insert(mesh.Vertices.end(), f.Normal.begin(), f.Normal.end());
        // Completes a vertex of eleven floats: position, normal, colour, accent, emissive. The
        // bounds loop in ToMesh steps by FloatsPerVertex, so that constant has to match this
        // layout.
        mesh.Vertices.insert(mesh.Vertices.end(), {entry.R, entry.G, entry.B, entry.Accent, entry.Emissive});
    }
    // Both triangles keep the counter-clockwise order of the corners and share the diagonal from
    // the first to the third.
    mesh.Indices.insert(mesh.Indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
}

VehicleMesh VehicleStamp::ToMesh() const
{
    VehicleMesh mesh;
    const std::array<std::int32_t, 3> sizes{m_sizeX, m_sizeY, m_sizeZ};
    std::vector<std::uint8_t> mask;
    for (int face = 0; face < 6; ++face) {
        const StampFace& f = StampFaces[static_cast<std::size_t>(face)];
        const std::int32_t width = sizes[static_cast<std::size_t>(f.U)];
        const std::int32_t height = sizes[static_cast<std::size_t>(f.V)];
        mask.assign(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), 0);
        for (std::int32_t s = 0; s < sizes[static_cast<std::size_t>(f.Slice)]; ++s) {
            std::fill(mask.begin(), mask.end(), std::uint8_t{0});
            bool any = false;
            for (std::int32_t v = 0; v < height; ++v) {
                for (std::int32_t u = 0; u < width; ++u) {
                    std::array<std::int32_t, 3> p{};
                    p[static_cast<std::size_t>(f.Slice)] = s;
                    p[static_cast<std::size_t>(f.U)] = u;
                    p[static_cast<std::size_t>(f.V)] = v;
                    const std::uint8_t cell = At(p[0], p[1], p[2]);
                    if (cell == 0)
                        continue;
                    p[static_cast<std::size_t>(f.Slice)] += f.Step;
                    // A filled neighbour hides this face whatever its colour, so the inside of a
                    // solid model yields no quads.
                    if (At(p[0], p[1], p[2]) != 0)
                        continue;
                    mask[static_cast<std::size_t>(u + width * v)] = cell;
                    any = true;
                }
            }
            if (!any)
                continue;
            for (std::int32_t v = 0; v < height; ++v) {
                for (std::int32_t u = 0; u < width;) {
                    const std::uint8_t c = mask[static_cast<std::size_t>(u + width * v)];
                    if (c == 0) {
                        ++u;
                        continue;
                    }
                    // The run grows along u first, and its width then stays fixed while whole rows
                    // are added along v. A mask of 2 2 3 over 2 2 2 gives a 2 x 2 quad of index 2,
                    // then single quads for the 3 and the last 2.
                    std::int32_t w = 1;
                    while (u + w < width && mask[static_cast<std::size_t>(u + w + width * v)] == c)
                        ++w;
                    std::int32_t h = 1;
                    while (v + h < height && RowMatches(mask, c, width, u, v + h, w))
                        ++h;
                    EmitQuad(mesh, face, s, u, v, w, h, c);
                    // Clears the covered rectangle, so the later rows it reaches into do not emit
                    // the same faces again.
                    for (std::int32_t dv = 0; dv < h; ++dv)
                        std::fill_n(mask.begin() + (u + width * (v + dv)), w, std::uint8_t{0});
                    u += w;
                }
            }
        }
    }
    constexpr float Largest = std::numeric_limits<float>::max();
    // Starting from inverted extremes lets the first vertex set both bounds. A stamp without
    // filled cells has no vertices and keeps them inverted, with Min above Max.
    mesh.Min = {Largest, Largest, Largest};
    mesh.Max = {-Largest, -Largest, -Largest};
    for (std::size_t i = 0; i < mesh.Vertices.size(); i += VehicleMesh::FloatsPerVertex)
        for (std::size_t a = 0; a < 3; ++a) {
            mesh.Min[a] = std::min(mesh.Min[a], mesh.Vertices[i + a]);
            mesh.Max[a] = std::max(mesh.Max[a], mesh.Vertices[i + a]);
        }
    return mesh;
}

} // namespace Kestrelmoor::Client::Rendering
