// Builds the model set of one vehicle kind and variant and prints, per mesh (body, glass, leaf; the
// absent ones skipped), its vertex and index counts and bounds, then one line per door slot, then
// the XXH64 digest of the meshes in that order (vertices as little-endian float32, then indices as
// uint32). With OUT it draws the model from the side (+x), the front (-z) and above into a PNG,
// 8 pixels per voxel, the leaves closed at their slots. --prop ID (a small-prop material) and
// --flora SPECIES (an underwater plant) do the same for one model, printed as "model", 8 pixels per
// model cell.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/rendering/MicroPropModels.hpp"
#include "client/rendering/UnderwaterFloraModels.hpp"
#include "client/rendering/VehicleModels.hpp"
#include "core/LittleEndian.hpp"

namespace Kestrelmoor::Tool {

int RunVehicleModel(std::span<const std::string> args);

namespace {

using Client::Rendering::VehicleDoorSlot;
using Client::Rendering::VehicleMesh;
using Client::Rendering::VehicleModels;
using Client::Rendering::VehicleModelSet;

const ToolCommand VehicleModelCommand = RegisterCommand(
    {"vehicle-model", "(--kind K | --prop ID | --flora SPECIES) [--variant V] [OUT.png]", RunVehicleModel});

constexpr std::array<std::string_view, 4> VehicleOptionNames{"kind", "prop", "flora", "variant"};
constexpr int PixelsPerVoxel = 8;
constexpr int PanelGap = 8;
constexpr std::array<std::uint8_t, 3> Background{24, 26, 32};

// One orthographic view: the model axes of the image's columns and rows with their directions
// (+1: the column or row grows with the coordinate), and the axis and direction towards the viewer.
struct ModelView {
    int ColumnAxis;
    int ColumnSign;
    int RowAxis;
    int RowSign;
    int DepthAxis;
    int DepthSign;
};

// From +x (front to the right), from -z (+x to the left), from above (front at the top).
constexpr std::array<ModelView, 3> ModelViews{{{2, -1, 1, -1, 0, 1}, {0, -1, 1, -1, 2, -1}, {0, 1, 2, 1, 1, 1}}};

struct VehicleModelCanvas {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgb;
    std::vector<float> Depth;

    VehicleModelCanvas(int width, int height)
        : Width(width),
          Height(height),
          Rgb(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3),
          Depth(static_cast<std::size_t>(width) * static_cast<std::size_t>(height), -std::numeric_limits<float>::max())
    {
        for (std::size_t i = 0; i < Rgb.size(); i += 3)
            std::copy(Background.begin(), Background.end(), Rgb.begin() + static_cast<std::ptrdiff_t>(i));
    }
};

struct Bounds {
    std::array<float, 3> Min{};
    std::array<float, 3> Max{};

    int PixelsAlong(int axis) const
    {
        const auto a = static_cast<std::size_t>(axis);
        return static_cast<int>(std::ceil(Max[a] - Min[a])) * PixelsPerVoxel;
    }
};

// The leaf box moved to a slot, closed, centred on its wall.
VehicleMesh PlaceLeaf(const VehicleMesh& leaf, const VehicleDoorSlot& slot)
{
    VehicleMesh placed = leaf;
    const std::array<float, 3> offset{slot.WallX - 0.3f, slot.SillY, slot.ZMin};
    for (std::size_t i = 0; i < placed.Vertices.size(); i += VehicleMesh::FloatsPerVertex)
        for (std::size_t a = 0; a < 3; ++a)
            placed.Vertices[i + a] += offset[a];
    return placed;
}

// Grey-level of a face by its normal: tops brightest, bottoms darkest.
float NormalShade(const float* normal)
{
    if (normal[1] > 0.5f)
        return 1.0f;
    if (normal[1] < -0.5f)
        return 0.5f;
    return std::abs(normal[0]) > 0.5f ? 0.85f : 0.7f;
}

void DrawView(VehicleModelCanvas& canvas, const ModelView& view, const Bounds& bounds, int left,
              std::span<const VehicleMesh* const> meshes)
{
    const auto columnOf = [&](const float* p) {
        const auto a = static_cast<std::size_t>(view.ColumnAxis);
        return (view.ColumnSign > 0 ? p[a] - bounds.Min[a] : bounds.Max[a] - p[a]) * PixelsPerVoxel;
    };
    const auto rowOf = [&](const float* p) {
        const auto a = static_cast<std::size_t>(view.RowAxis);
        return (view.RowSign > 0 ? p[a] - bounds.Min[a] : bounds.Max[a] - p[a]) * PixelsPerVoxel;
    };
    const int width = bounds.PixelsAlong(view.ColumnAxis);
    const int height = bounds.PixelsAlong(view.RowAxis);
    for (const VehicleMesh* mesh : meshes) {
        // Each quad is four vertices in a row; every face is axis-aligned.
        for (std::size_t q = 0; q + 4 <= mesh->VertexCount(); q += 4) {
            const float* first = &mesh->Vertices[q * VehicleMesh::FloatsPerVertex];
            const float* normal = first + 3;
            if (normal[view.DepthAxis] * static_cast<float>(view.DepthSign) <= 0.5f)
                continue; // edge-on or facing away
            float c0 = std::numeric_limits<float>::max();
            float c1 = -c0;
            float r0 = c0;
            float r1 = -c0;
            for (std::size_t k = 0; k < 4; ++k) {
                const float* p = first + k * VehicleMesh::FloatsPerVertex;
                c0 = std::min(c0, columnOf(p));
                c1 = std::max(c1, columnOf(p));
                r0 = std::min(r0, rowOf(p));
                r1 = std::max(r1, rowOf(p));
            }
            const float depth = first[view.DepthAxis] * static_cast<float>(view.DepthSign);
            const float shade = NormalShade(normal);
            std::array<std::uint8_t, 3> colour{};
            for (std::size_t c = 0; c < 3; ++c)
                colour[c] = static_cast<std::uint8_t>(std::clamp(std::lround(first[6 + c] * shade * 255.0f), 0L, 255L));
            for (int row = std::max(0, static_cast<int>(std::ceil(r0 - 0.5f))); row < height; ++row) {
                if (static_cast<float>(row) + 0.5f >= r1)
                    break;
                for (int col = std::max(0, static_cast<int>(std::ceil(c0 - 0.5f))); col < width; ++col) {
                    if (static_cast<float>(col) + 0.5f >= c1)
                        break;
                    const std::size_t pixel = static_cast<std::size_t>(row) * static_cast<std::size_t>(canvas.Width) +
                                              static_cast<std::size_t>(left + col);
                    if (depth <= canvas.Depth[pixel])
                        continue;
                    canvas.Depth[pixel] = depth;
                    std::copy(colour.begin(), colour.end(),
                              canvas.Rgb.begin() + static_cast<std::ptrdiff_t>(pixel * 3));
                }
            }
        }
    }
}

bool WriteViews(const std::string& path, const VehicleModelSet& set)
{
    std::vector<VehicleMesh> placedLeaves;
    if (set.DoorLeaf)
        for (const VehicleDoorSlot& slot : set.Doors)
            placedLeaves.push_back(PlaceLeaf(*set.DoorLeaf, slot));
    std::vector<const VehicleMesh*> meshes{&set.Body};
    if (set.Glass)
        meshes.push_back(&*set.Glass);
    for (const VehicleMesh& leaf : placedLeaves)
        meshes.push_back(&leaf);
    Bounds bounds{set.Body.Min, set.Body.Max};
    if (set.Glass && set.Glass->VertexCount() > 0)
        for (std::size_t a = 0; a < 3; ++a) {
            bounds.Min[a] = std::min(bounds.Min[a], set.Glass->Min[a]);
            bounds.Max[a] = std::max(bounds.Max[a], set.Glass->Max[a]);
        }
    int width = -PanelGap;
    int height = 0;
    for (const ModelView& view : ModelViews) {
        width += bounds.PixelsAlong(view.ColumnAxis) + PanelGap;
        height = std::max(height, bounds.PixelsAlong(view.RowAxis));
    }
    VehicleModelCanvas canvas(width, height);
    int left = 0;
    for (const ModelView& view : ModelViews) {
        DrawView(canvas, view, bounds, left, meshes);
        left += bounds.PixelsAlong(view.ColumnAxis) + PanelGap;
    }
    return WritePng(VehicleModelCommand.Name, path, canvas.Width, canvas.Height, canvas.Rgb);
}

void AppendMeshBytes(std::vector<std::uint8_t>& bytes, const VehicleMesh& mesh)
{
    std::size_t at = bytes.size();
    bytes.resize(at + 4 * (mesh.Vertices.size() + mesh.Indices.size()));
    for (const float v : mesh.Vertices) {
        Core::LittleEndian::Write(bytes.data() + at, v);
        at += 4;
    }
    for (const std::uint32_t i : mesh.Indices) {
        Core::LittleEndian::Write(bytes.data() + at, i);
        at += 4;
    }
}

void PrintMesh(std::string_view name, const VehicleMesh& mesh)
{
    fmt::print("{} vertices {} indices {} min {:.2f},{:.2f},{:.2f} max {:.2f},{:.2f},{:.2f}\n", name,
               mesh.VertexCount(), mesh.Indices.size(), mesh.Min[0], mesh.Min[1], mesh.Min[2], mesh.Max[0], mesh.Max[1],
               mesh.Max[2]);
}

} // namespace

int RunVehicleModel(std::span<const std::string> args)
{
    // OUT, when given, comes last: it is the one argument that is not part of an option pair.
    const bool hasOut = args.size() % 2 == 1;
    const auto parsed = ParseOptions(hasOut ? args.first(args.size() - 1) : args, VehicleOptionNames, {}, false);
    if (!parsed || (hasOut && (args.back().empty() || args.back().starts_with("--"))))
        return VehicleModelCommand.PrintUsage();
    // Exactly one of the three model choices.
    if ((parsed->Has("kind") ? 1 : 0) + (parsed->Has("prop") ? 1 : 0) + (parsed->Has("flora") ? 1 : 0) != 1)
        return VehicleModelCommand.PrintUsage();
    const auto variant =
        parsed->Has("variant") ? ParseBounded(parsed->At("variant"), 0, 255) : std::optional<std::int64_t>{0};
    if (!variant)
        return VehicleModelCommand.PrintUsage();
    if (!parsed->Has("kind")) {
        const bool prop = parsed->Has("prop");
        const auto id = prop ? ParseBounded(parsed->At("prop"), 0, 65535) : ParseBounded(parsed->At("flora"), 0, 255);
        if (!id)
            return VehicleModelCommand.PrintUsage();
        VehicleModelSet set;
        set.Body = prop ? Client::Rendering::MicroPropModels::Build(static_cast<std::uint16_t>(*id),
                                                                    static_cast<std::int32_t>(*variant))
                        : Client::Rendering::UnderwaterFloraModels::Build(static_cast<std::int32_t>(*id),
                                                                          static_cast<std::int32_t>(*variant));
        PrintMesh("model", set.Body);
        std::vector<std::uint8_t> bytes;
        AppendMeshBytes(bytes, set.Body);
        PrintDigest(bytes);
        if (hasOut && !WriteViews(args.back(), set))
            return ExitBadInput;
        return ExitOk;
    }
    const auto kind = ParseBounded(parsed->At("kind"), std::numeric_limits<std::int32_t>::min(),
                                   std::numeric_limits<std::int32_t>::max());
    if (!kind)
        return VehicleModelCommand.PrintUsage();
    if (!VehicleModels::IsVehicle(static_cast<std::int32_t>(*kind))) {
        fmt::print(stderr, "kestrelmoor-tool vehicle-model: {} is not a vehicle kind (2..8)\n", *kind);
        return ExitBadInput;
    }
    const VehicleModelSet set =
        VehicleModels::BuildSet(static_cast<std::int32_t>(*kind), static_cast<std::int32_t>(*variant));

    std::vector<std::pair<std::string_view, const VehicleMesh*>> meshes{{"body", &set.Body}};
    if (set.Glass)
        meshes.emplace_back("glass", &*set.Glass);
    if (set.DoorLeaf)
        meshes.emplace_back("leaf", &*set.DoorLeaf);
    std::vector<std::uint8_t> bytes;
    for (const auto& [name, mesh] : meshes) {
        PrintMesh(name, *mesh);
        AppendMeshBytes(bytes, *mesh);
    }
    for (const VehicleDoorSlot& slot : set.Doors)
        fmt::print("slot {:.2f} {:.2f} {:.2f} {:.2f} {:.2f}\n", slot.WallX, slot.SillY, slot.ZMin, slot.Width,
                   slot.Height);
    PrintDigest(bytes);
    if (hasOut && !WriteViews(args.back(), set))
        return ExitBadInput;
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
