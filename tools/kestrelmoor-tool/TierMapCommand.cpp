// Draws the cell kinds of one tier over a square of cells as a PNG, one pixel per cell (north,
// -Z, at the top), and prints "digest " + the XXH64 of the kind bytes in row order. With several
// threads the cells are asked from workers in a shuffled order, which must not change the digest.
#include <array>
#include <atomic>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "ToolCommand.hpp"
#include "core/Determinism/Checksum.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "worldgen/tiers/ContinentTier.hpp"
#include "worldgen/tiers/TerrainTier.hpp"

namespace Kestrelmoor::Tool {

namespace {

using WorldGen::Outdoor::ContinentTier;
using WorldGen::Outdoor::TerrainTier;

constexpr std::string_view TierMapUsage =
    "tier-map --seed S --tier continent|terrain --x X --z Z --size N [--threads T] OUT";
constexpr std::int64_t MaxSize = 4096;
constexpr std::int64_t MaxThreads = 64;

using Rgb = std::array<std::uint8_t, 3>;

// By continent kind: open water (deep, shallow), coast, lowland, upland, high ground.
constexpr std::array<Rgb, 6> ContinentColours{{
    {16, 40, 96}, {32, 80, 160}, {220, 200, 140}, {110, 170, 80}, {150, 130, 80}, {235, 235, 235},
}};
// By TerrainKind: Water, Beach, FloodPlain, Rolling, Foothill, Peak, Lake.
constexpr std::array<Rgb, 7> TerrainColours{{
    {40, 90, 170}, {230, 215, 150}, {150, 200, 110}, {90, 150, 70}, {140, 115, 80}, {240, 240, 240}, {80, 160, 210},
}};

template <typename T>
std::optional<T> ParseInteger(std::string_view text, int base = 10)
{
    T value{};
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
    if (ec != std::errc() || ptr != end || text.empty())
        return std::nullopt;
    return value;
}

// A seed in decimal, unsigned or negative (taken as its two's complement), or hex after "0x".
std::optional<std::uint64_t> ParseSeed(const std::string& text)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        return ParseInteger<std::uint64_t>(std::string_view(text).substr(2), 16);
    if (!text.empty() && text[0] == '-') {
        const auto v = ParseInteger<std::int64_t>(text);
        return v ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(*v)) : std::nullopt;
    }
    return ParseInteger<std::uint64_t>(text);
}

struct Options {
    std::uint64_t Seed = 0;
    bool Terrain = false;
    std::int64_t X = 0;
    std::int64_t Z = 0;
    std::int64_t Size = 0;
    std::int64_t Threads = 1;
    std::string Out;
};

std::optional<Options> Parse(std::span<const std::string> args)
{
    Options o;
    bool seed = false, tier = false, x = false, z = false, size = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a.size() > 2 && a.starts_with("--")) {
            if (i + 1 >= args.size())
                return std::nullopt;
            const std::string& v = args[++i];
            if (a == "--seed" && !seed) {
                const auto s = ParseSeed(v);
                if (!s)
                    return std::nullopt;
                o.Seed = *s;
                seed = true;
            } else if (a == "--tier" && !tier) {
                if (v != "continent" && v != "terrain")
                    return std::nullopt;
                o.Terrain = v == "terrain";
                tier = true;
            } else if ((a == "--x" && !x) || (a == "--z" && !z)) {
                const auto c = ParseInteger<std::int64_t>(v);
                if (!c)
                    return std::nullopt;
                (a == "--x" ? o.X : o.Z) = *c;
                (a == "--x" ? x : z) = true;
            } else if (a == "--size" && !size) {
                const auto n = ParseInteger<std::int64_t>(v);
                if (!n || *n < 1 || *n > MaxSize)
                    return std::nullopt;
                o.Size = *n;
                size = true;
            } else if (a == "--threads") {
                const auto t = ParseInteger<std::int64_t>(v);
                if (!t || *t < 1 || *t > MaxThreads)
                    return std::nullopt;
                o.Threads = *t;
            } else {
                return std::nullopt;
            }
        } else if (o.Out.empty() && !a.empty()) {
            o.Out = a;
        } else {
            return std::nullopt;
        }
    }
    if (!seed || !tier || !x || !z || !size || o.Out.empty())
        return std::nullopt;
    return o;
}

// Cell (X + i, Z + j), wrapping at 64 bits like the tiers' own cell arithmetic.
std::int64_t Offset(std::int64_t origin, std::int64_t i)
{
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(origin) + static_cast<std::uint64_t>(i));
}

} // namespace

int RunTierMap(std::span<const std::string> args)
{
    const auto parsed = Parse(args);
    if (!parsed)
        return PrintUsage(TierMapUsage);
    const Options& o = *parsed;

    const auto continent = std::make_shared<const ContinentTier>(o.Seed);
    const auto terrain = o.Terrain ? std::make_unique<const TerrainTier>(o.Seed, continent) : nullptr;
    const auto kindAt = [&](std::int64_t x, std::int64_t z) {
        return terrain ? static_cast<std::uint8_t>(terrain->GetCell(x, z).Kind) : continent->GetCell(x, z).Kind;
    };

    const auto n = static_cast<std::size_t>(o.Size);
    const std::size_t cells = n * n;
    std::vector<std::uint8_t> kinds(cells);
    if (o.Threads == 1) {
        for (std::size_t j = 0; j < n; ++j)
            for (std::size_t i = 0; i < n; ++i)
                kinds[j * n + i] = kindAt(Offset(o.X, static_cast<std::int64_t>(i)), Offset(o.Z, static_cast<std::int64_t>(j)));
    } else {
        std::vector<std::uint32_t> order(cells);
        for (std::size_t k = 0; k < cells; ++k)
            order[k] = static_cast<std::uint32_t>(k);
        Core::Determinism::DeterministicRng rng(o.Seed ^ 0x7469657273ull);
        for (std::size_t k = cells; k > 1; --k)
            std::swap(order[k - 1], order[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(k)))]);
        std::atomic<std::size_t> next{0};
        std::vector<std::thread> workers;
        for (std::int64_t t = 0; t < o.Threads; ++t)
            workers.emplace_back([&] {
                constexpr std::size_t Batch = 64;
                for (std::size_t start = next.fetch_add(Batch); start < cells; start = next.fetch_add(Batch))
                    for (std::size_t k = start; k < std::min(cells, start + Batch); ++k) {
                        const std::size_t cell = order[k];
                        kinds[cell] = kindAt(Offset(o.X, static_cast<std::int64_t>(cell % n)),
                                             Offset(o.Z, static_cast<std::int64_t>(cell / n)));
                    }
            });
        for (auto& w : workers)
            w.join();
    }

    std::vector<std::uint8_t> pixels(cells * 3);
    for (std::size_t k = 0; k < cells; ++k) {
        const Rgb& c = o.Terrain ? TerrainColours.at(kinds[k]) : ContinentColours.at(kinds[k]);
        std::copy(c.begin(), c.end(), pixels.begin() + static_cast<std::ptrdiff_t>(k * 3));
    }
    const int side = static_cast<int>(o.Size);
    if (stbi_write_png(o.Out.c_str(), side, side, 3, pixels.data(), side * 3) == 0) {
        std::fprintf(stderr, "kestrelmoor-tool tier-map: cannot write '%s'\n", o.Out.c_str());
        return ExitBadInput;
    }
    fmt::print("digest {:016x}\n", Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(kinds), 0));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
