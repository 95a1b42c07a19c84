/*
 * Shared support for the map-drawing commands: it runs a callback over the cells of a grid, on
 * several threads if asked, and turns the results into colours, PNG files and digests.
 * SampleSquare maps cell numbers to world coordinates and leaves the threading to SampleCells.
 * Both return only when the cells are done, so callers can read their results straight away.
 */
#include "GridImage.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <stb_image_write.h>

#include "core/Determinism/Checksum.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::Tool {

// With several threads, sample runs concurrently and in shuffled order, so it should write only to
// state belonging to its own cell.
void SampleCells(std::size_t cells, std::int64_t threads, std::uint64_t shuffleSeed,
                 const std::function<void(std::size_t cell)>& sample)
{
    if (threads <= 1) {
        for (std::size_t k = 0; k < cells; ++k)
            sample(k);
        return;
    }
    std::vector<std::uint32_t> order(cells);
    for (std::size_t k = 0; k < cells; ++k)
        order[k] = static_cast<std::uint32_t>(k);
    Core::Determinism::DeterministicRng rng(shuffleSeed);
    for (std::size_t k = cells; k > 1; --k)
        std::swap(order[k - 1], order[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(k)))]);
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (std::int64_t t = 0; t < threads; ++t)
        workers.emplace_back([&] {
            constexpr std::size_t Batch = 64;
            // Workers claim 64 positions at a time, which keeps traffic on the shared counter low.
            // For 150 cells the batches start at 0, 64 and 128, and the last one stops at 150.
            for (std::size_t start = next.fetch_add(Batch); start < cells; start = next.fetch_add(Batch))
                for (std::size_t k = start; k < std::min(cells, start + Batch); ++k)
                    sample(order[k]);
        });
    for (auto& w : workers)
        w.join();
}

void SampleSquare(const SquareOptions& square, std::uint64_t shuffleSalt,
                  const std::function<void(std::size_t cell, std::int64_t x, std::int64_t z)>& sample)
{
    const auto n = static_cast<std::size_t>(square.Size);
    SampleCells(n * n, square.Threads, square.Seed ^ shuffleSalt, [&](std::size_t cell) {
        // Cells run in row order, x fastest: with a size of 4, cell 6 is X + 2, Z + 1.
        sample(cell, Core::WrappingAdd(square.X, static_cast<std::int64_t>(cell % n)),
               Core::WrappingAdd(square.Z, static_cast<std::int64_t>(cell / n)));
    });
}

bool WritePng(std::string_view command, const std::string& path, int side, std::span<const std::uint8_t> rgb)
{
    return WritePng(command, path, side, side, rgb);
}

bool WritePng(std::string_view command, const std::string& path, int width, int height,
              std::span<const std::uint8_t> rgb)
{
    // The rows are tightly packed RGB, hence a stride of width * 3; the writer returns 0 on
    // failure.
    if (stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0)
        return true;
    std::fprintf(stderr, "kestrelmoor-tool %.*s: cannot write '%s'\n", static_cast<int>(command.size()), command.data(),
                 path.c_str());
    return false;
}

namespace {

std::uint8_t Channel(std::int32_t v)
{
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

} // namespace

std::array<std::uint8_t, 3> ShadeHeight(std::int32_t height, std::int32_t west, std::int32_t north, std::int64_t step)
{
    // Below zero the neighbours are ignored and the blue darkens down to -40: a height of -10
    // gives 20, 60, 140.
    if (height < 0) {
        const std::int32_t depth = std::min(-height, 40);
        return {Channel(20), Channel(70 - depth), Channel(150 - depth)};
    }
    const std::int32_t t = std::min(height, 400);
    std::array<std::int32_t, 3> c{};
    // Both ramps give 140, 110, 70 at 100, so there is no visible seam; the upper one ends at 235
    // for each channel.
    if (t < 100)
        c = {70 + 70 * t / 100, 140 - 30 * t / 100, 60 + 10 * t / 100};
    else
        c = {140 + 95 * (t - 100) / 300, 110 + 125 * (t - 100) / 300, 70 + 165 * (t - 100) / 300};
    // Sums the rises from west and north per step, with 256 as neutral light. Height 100, both
    // neighbours 98 and step 16 give a slope of 64 and light 320, a quarter brighter. The step
    // must not be zero.
    const std::int64_t slope = (2 * static_cast<std::int64_t>(height) - west - north) * 256 / step;
    const std::int32_t light = static_cast<std::int32_t>(std::clamp<std::int64_t>(256 + slope, 160, 352));
    return {Channel(c[0] * light / 256), Channel(c[1] * light / 256), Channel(c[2] * light / 256)};
}

void PrintDigest(std::span<const std::uint8_t> bytes)
{
    fmt::print("digest {:016x}\n", Core::Determinism::Checksum::Hash(bytes, 0));
}

} // namespace Kestrelmoor::Tool
