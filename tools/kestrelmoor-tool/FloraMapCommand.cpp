// Draws the underwater plants of a square of N x N columns as a PNG, one pixel per column, north
// (-Z) at the top: land grey, water blue by depth (darker deeper), a column with plants in the
// colour of its first plant's species. Prints "columns C plants P" (the columns with plants and
// their plants) and "digest " + the XXH64 over the columns in row order: the plant count byte,
// then per plant its species and variant bytes and seven little-endian float32 (offset x, offset
// z, yaw, height scale, width scale, sway phase, tint). The digest does not depend on the thread
// count.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/rendering/UnderwaterFloraPlacement.hpp"
#include "core/LittleEndian.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Tool {

int RunFloraMap(std::span<const std::string> args);

namespace {

const ToolCommand FloraMapCommand =
    RegisterCommand({"flora-map", "--seed S --x X --z Z --size N [--threads T] OUT.png", RunFloraMap});

using Client::Rendering::FloraPlant;
using Client::Rendering::UnderwaterFloraPlacement;
using FloraRgb = std::array<std::uint8_t, 3>;

constexpr std::int64_t FloraMaxSize = 4096;
constexpr std::int64_t FloraMaxThreads = 64;
constexpr FloraRgb LandColour{118, 118, 112};
// By species: kelp, sea grass, vine, coral fan.
constexpr std::array<FloraRgb, 4> SpeciesColours{{{40, 120, 40}, {150, 220, 90}, {200, 200, 40}, {250, 110, 60}}};

struct FloraColumn {
    bool Water = false;
    std::int32_t Depth = 0;
    std::int32_t Count = 0;
    std::array<FloraPlant, UnderwaterFloraPlacement::MaxPlantsPerColumn> Plants{};
};

FloraRgb FloraWaterColour(std::int32_t depth)
{
    const float t = std::clamp(static_cast<float>(depth) / 44.0f, 0.0f, 1.0f);
    const auto mix = [t](float shallow, float deep) {
        return static_cast<std::uint8_t>(shallow + (deep - shallow) * t + 0.5f);
    };
    return {mix(90.0f, 8.0f), mix(170.0f, 24.0f), mix(235.0f, 100.0f)};
}

bool InColumnRange(std::int64_t v)
{
    return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

} // namespace

int RunFloraMap(std::span<const std::string> args)
{
    const auto square = ParseSquareArgs(args, FloraMaxSize, FloraMaxThreads);
    // Plant columns are 32-bit coordinates.
    if (!square || !InColumnRange(square->X) || !InColumnRange(square->Z) ||
        !InColumnRange(square->X + square->Size - 1) || !InColumnRange(square->Z + square->Size - 1))
        return FloraMapCommand.PrintUsage();
    const WorldGen::Outdoor::OutdoorWorld world(square->Seed);
    const auto n = static_cast<std::size_t>(square->Size);
    std::vector<FloraColumn> columns(n * n);
    SampleSquare(*square, 0x666C6F7261ull, [&](std::size_t cell, std::int64_t x, std::int64_t z) {
        const WorldGen::Outdoor::ColumnSample sample = world.SampleColumn(x, z);
        FloraColumn& column = columns[cell];
        column.Water = sample.HasWater();
        column.Depth = column.Water ? sample.WaterY - sample.Ground - 1 : 0;
        const auto cx = static_cast<std::int32_t>(x), cz = static_cast<std::int32_t>(z);
        if (UnderwaterFloraPlacement::MightHavePlants(cx, cz))
            column.Count = UnderwaterFloraPlacement::CollectColumn(cx, cz, sample, column.Plants);
    });

    std::vector<std::uint8_t> bytes;
    std::vector<std::uint8_t> pixels(n * n * 3);
    std::int64_t planted = 0, plants = 0;
    for (std::size_t k = 0; k < columns.size(); ++k) {
        const FloraColumn& column = columns[k];
        bytes.push_back(static_cast<std::uint8_t>(column.Count));
        for (std::int32_t i = 0; i < column.Count; ++i) {
            const FloraPlant& p = column.Plants[static_cast<std::size_t>(i)];
            bytes.push_back(static_cast<std::uint8_t>(p.Species));
            bytes.push_back(p.Variant);
            for (const float v : {p.OffsetX, p.OffsetZ, p.Yaw, p.HeightScale, p.WidthScale, p.SwayPhase, p.Tint}) {
                std::array<std::uint8_t, 4> le{};
                Core::LittleEndian::Write(le.data(), v);
                bytes.insert(bytes.end(), le.begin(), le.end());
            }
        }
        planted += column.Count > 0 ? 1 : 0;
        plants += column.Count;
        const FloraRgb c = column.Count > 0 ? SpeciesColours[static_cast<std::size_t>(column.Plants[0].Species) & 3u]
                           : column.Water   ? FloraWaterColour(column.Depth)
                                            : LandColour;
        std::copy(c.begin(), c.end(), pixels.begin() + static_cast<std::ptrdiff_t>(k * 3));
    }
    if (!WritePng(FloraMapCommand.Name, square->Out, static_cast<int>(square->Size), pixels))
        return ExitBadInput;
    fmt::print("columns {} plants {}\n", planted, plants);
    PrintDigest(bytes);
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
