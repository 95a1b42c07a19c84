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
        sample(cell, Core::WrappingAdd(square.X, static_cast<std::int64_t>(cell % n)),
               Core::WrappingAdd(square.Z, static_cast<std::int64_t>(cell / n)));
    });
}

bool WritePng(std::string_view command, const std::string& path, int side, std::span<const std::uint8_t> rgb)
{
    if (stbi_write_png(path.c_str(), side, side, 3, rgb.data(), side * 3) != 0)
        return true;
    std::fprintf(stderr, "kestrelmoor-tool %.*s: cannot write '%s'\n", static_cast<int>(command.size()), command.data(),
                 path.c_str());
    return false;
}

void PrintDigest(std::span<const std::uint8_t> bytes)
{
    fmt::print("digest {:016x}\n", Core::Determinism::Checksum::Hash(bytes, 0));
}

} // namespace Kestrelmoor::Tool
