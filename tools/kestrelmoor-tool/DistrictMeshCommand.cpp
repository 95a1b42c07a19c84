// Meshes a district outline with the relaxed quad mesh of the precinct street plans and draws it
// as an SVG (north, -Z, up; one unit a voxel): the quads, the boundary edges thicker, boundary
// vertices red and interior ones blue, each labelled with its vertex id. Prints the counts and
// "digest " + the XXH64 of the canonical lists: per vertex X and Z (1/256 voxel, signed 32-bit
// little-endian) and 1 or 0 for a boundary vertex, then per quad its four vertex ids (signed
// 32-bit little-endian).
#include <algorithm>
#include <array>
#include <cstdio>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/LittleEndian.hpp"
#include "worldgen/streets/RelaxedQuadMesh.hpp"

namespace Kestrelmoor::Tool {

int RunDistrictMesh(std::span<const std::string> args);

namespace {

using WorldGen::Streets::PointQ24_8;
using WorldGen::Streets::RelaxedQuadMesh;

const ToolCommand DistrictMeshCommand =
    RegisterCommand({"district-mesh", "--seed S --outline X,Z;X,Z;... --target-edge T OUT.svg", RunDistrictMesh});

constexpr std::array<std::string_view, 3> DistrictMeshOptionNames{"seed", "outline", "target-edge"};

// Bounds that keep every product of the exact geometry inside its integer width and the work of
// one run to seconds: the ear clipping grows with the cube of the boundary points, the lattice
// insertion with the square of the interior points.
constexpr std::int64_t MaxCoordinate = 1'000'000; // voxels
constexpr std::int64_t MaxTargetEdge = 1'000'000; // voxels
constexpr std::size_t MaxOutlinePoints = 1024;
constexpr std::size_t MaxBoundaryPoints = 512;
constexpr std::int64_t MaxLatticePoints = 20'000;
constexpr std::int32_t Q = 256; // 1/256 voxel per voxel

std::string Voxels(std::int64_t q)
{
    return fmt::format("{:.3f}", static_cast<double>(q) / Q);
}

// Framed around the outline and the mesh (a self-crossing outline may leave no quads at all).
std::string DistrictMeshSvg(const RelaxedQuadMesh& mesh, std::span<const PointQ24_8> outline, std::int64_t targetEdgeQ)
{
    std::int64_t minX = outline[0].X, minZ = outline[0].Z, maxX = minX, maxZ = minZ;
    std::vector<PointQ24_8> framed(outline.begin(), outline.end());
    framed.insert(framed.end(), mesh.Vertices.begin(), mesh.Vertices.end());
    for (const PointQ24_8& p : framed) {
        minX = std::min<std::int64_t>(minX, p.X);
        minZ = std::min<std::int64_t>(minZ, p.Z);
        maxX = std::max<std::int64_t>(maxX, p.X);
        maxZ = std::max<std::int64_t>(maxZ, p.Z);
    }
    const std::int64_t margin = targetEdgeQ / 2;
    const std::string stroke = Voxels(targetEdgeQ / 80), boundaryStroke = Voxels(targetEdgeQ / 30);
    const std::string dot = Voxels(targetEdgeQ / 30), font = Voxels(targetEdgeQ / 7);
    fmt::memory_buffer out;
    auto put = std::back_inserter(out);
    fmt::format_to(put,
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                   "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"{} {} {} {}\" width=\"1024\" height=\"{}\">\n"
                   "<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" fill=\"#ffffff\"/>\n",
                   Voxels(minX - margin), Voxels(minZ - margin), Voxels(maxX - minX + 2 * margin),
                   Voxels(maxZ - minZ + 2 * margin),
                   std::max<std::int64_t>(1, 1024 * (maxZ - minZ + 2 * margin) / (maxX - minX + 2 * margin)),
                   Voxels(minX - margin), Voxels(minZ - margin), Voxels(maxX - minX + 2 * margin),
                   Voxels(maxZ - minZ + 2 * margin));
    const auto at = [&](std::int32_t q, std::int32_t k) -> const PointQ24_8& {
        return mesh.Vertices[static_cast<std::size_t>(mesh.Quads[static_cast<std::size_t>(q * 4 + k % 4)])];
    };
    fmt::format_to(put, "<g fill=\"#cfe3c8\" stroke=\"#3c5a34\" stroke-width=\"{}\" stroke-linejoin=\"round\">\n",
                   stroke);
    for (std::int32_t q = 0; q < mesh.QuadCount(); ++q) {
        fmt::format_to(put, "<polygon points=\"");
        for (std::int32_t k = 0; k < 4; ++k)
            fmt::format_to(put, "{}{},{}", k == 0 ? "" : " ", Voxels(at(q, k).X), Voxels(at(q, k).Z));
        fmt::format_to(put, "\"/>\n");
    }
    fmt::format_to(put, "</g>\n<g stroke=\"#202020\" stroke-width=\"{}\" stroke-linecap=\"round\">\n", boundaryStroke);
    for (std::int32_t q = 0; q < mesh.QuadCount(); ++q)
        for (std::int32_t k = 0; k < 4; ++k)
            if (mesh.QuadNbr[static_cast<std::size_t>(q * 4 + k)] < 0)
                fmt::format_to(put, "<line x1=\"{}\" y1=\"{}\" x2=\"{}\" y2=\"{}\"/>\n", Voxels(at(q, k).X),
                               Voxels(at(q, k).Z), Voxels(at(q, k + 1).X), Voxels(at(q, k + 1).Z));
    fmt::format_to(put, "</g>\n<g font-family=\"sans-serif\" font-size=\"{}\">\n", font);
    for (std::size_t v = 0; v < mesh.Vertices.size(); ++v) {
        const PointQ24_8& p = mesh.Vertices[v];
        const char* colour = mesh.OnBoundary[v] ? "#c02020" : "#2040c0";
        fmt::format_to(put, "<circle cx=\"{}\" cy=\"{}\" r=\"{}\" fill=\"{}\"/>", Voxels(p.X), Voxels(p.Z), dot,
                       colour);
        fmt::format_to(put, "<text x=\"{}\" y=\"{}\" fill=\"{}\">{}</text>\n", Voxels(p.X + targetEdgeQ / 25),
                       Voxels(p.Z - targetEdgeQ / 25), colour, v);
    }
    fmt::format_to(put, "</g>\n</svg>\n");
    return fmt::to_string(out);
}

std::vector<std::uint8_t> DigestBytes(const RelaxedQuadMesh& mesh)
{
    std::vector<std::uint8_t> bytes(mesh.Vertices.size() * 9 + mesh.Quads.size() * 4);
    std::uint8_t* p = bytes.data();
    for (std::size_t v = 0; v < mesh.Vertices.size(); ++v, p += 9) {
        Core::LittleEndian::WriteI32(p, mesh.Vertices[v].X);
        Core::LittleEndian::WriteI32(p + 4, mesh.Vertices[v].Z);
        p[8] = mesh.OnBoundary[v] ? 1 : 0;
    }
    for (const std::int32_t corner : mesh.Quads) {
        Core::LittleEndian::WriteI32(p, corner);
        p += 4;
    }
    return bytes;
}

int Refuse(const std::string& why)
{
    std::fprintf(stderr, "kestrelmoor-tool district-mesh: %s\n", why.c_str());
    return ExitBadInput;
}

} // namespace

int RunDistrictMesh(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, DistrictMeshOptionNames, DistrictMeshOptionNames);
    const auto seed = parsed ? ParseSeed(parsed->At("seed")) : std::nullopt;
    const auto pairs = parsed ? ParsePointList(parsed->At("outline"), MaxCoordinate) : std::nullopt;
    const auto edge = parsed ? ParseBounded(parsed->At("target-edge"), 1, MaxTargetEdge) : std::nullopt;
    if (!seed || !pairs || !edge || pairs->size() > MaxOutlinePoints)
        return DistrictMeshCommand.PrintUsage();
    std::vector<PointQ24_8> outline;
    for (const auto& [x, z] : *pairs)
        outline.push_back({static_cast<std::int32_t>(x * Q), static_cast<std::int32_t>(z * Q)});
    const auto targetEdgeQ = static_cast<std::int32_t>(*edge * Q);

    // The work this outline takes, checked before meshing: the boundary once subdivided, the
    // lattice over the outline's bounding box. Generate's own errors name bad outlines and edges.
    if (outline.size() >= 3 && targetEdgeQ >= 2048 && RelaxedQuadMesh::SignedAreaTwice(outline) != 0) {
        const auto ring = RelaxedQuadMesh::SubdivideBoundary(RelaxedQuadMesh::NormalizeBoundary(outline), targetEdgeQ);
        if (ring.size() > MaxBoundaryPoints)
            return Refuse(fmt::format("the outline takes {} boundary points at this target edge, at most {}",
                                      ring.size(), MaxBoundaryPoints));
        const auto [minX, maxX] =
            std::minmax_element(ring.begin(), ring.end(), [](auto& a, auto& b) { return a.X < b.X; });
        const auto [minZ, maxZ] =
            std::minmax_element(ring.begin(), ring.end(), [](auto& a, auto& b) { return a.Z < b.Z; });
        const std::int64_t columns = (std::int64_t{maxX->X} - minX->X) / targetEdgeQ + 2;
        const std::int64_t rows = (std::int64_t{maxZ->Z} - minZ->Z) / (targetEdgeQ * 7 / 8) + 2;
        if (columns * rows > MaxLatticePoints)
            return Refuse(fmt::format("the outline holds about {} lattice points at this target edge, at most {}",
                                      columns * rows, MaxLatticePoints));
    }
    const RelaxedQuadMesh mesh = RelaxedQuadMesh::Generate(*seed, outline, targetEdgeQ);

    const std::string svg = DistrictMeshSvg(mesh, outline, targetEdgeQ);
    std::FILE* file = std::fopen(parsed->Out.c_str(), "wb");
    if (file == nullptr)
        return Refuse(fmt::format("cannot write '{}'", parsed->Out));
    const bool written = std::fwrite(svg.data(), 1, svg.size(), file) == svg.size();
    if (std::fclose(file) != 0 || !written)
        return Refuse(fmt::format("error writing '{}'", parsed->Out));
    const auto boundary = std::count(mesh.OnBoundary.begin(), mesh.OnBoundary.end(), true);
    fmt::print("vertices={} boundary={} quads={}\n", mesh.Vertices.size(), boundary, mesh.QuadCount());
    PrintDigest(DigestBytes(mesh));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
