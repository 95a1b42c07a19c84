// Generates every chunk of an inclusive box through the chunk pipeline, in a shuffled order on
// several threads if asked, and prints "X Y Z checksum" per chunk in ChunkCoord order, then
// "digest " + the XXH64 of those lines. With --cache DIR the chunks go through a generation cache
// in DIR, whose summary line follows the digest; a second run over the same box is served from it.
// Long runs report their progress on standard error.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "ChunkBox.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/Determinism/Checksum.hpp"
#include "core/Determinism/DeterministicRng.hpp"
#include "core/Worlds/GenChunkCache.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace Kestrelmoor::Tool {

// Spreads the chunks of a box over worker threads and reports a checksum for each, independent of
// thread count and visiting order as long as generation itself is. The arguments become a
// GenChunksOptions, the world and the optional cache are set up once, and the workers share them
// along with a counter that hands out positions in the visiting order. Results land in slots fixed
// by the box's own chunk list, and nothing goes to standard output until the workers are joined.
int RunGenChunks(std::span<const std::string> args);

namespace {

const ToolCommand GenChunksCommand = RegisterCommand(
    {"gen-chunks", "--seed S --box X0,Y0,Z0,X1,Y1,Z1 [--threads T] [--shuffle K] [--cache DIR]", RunGenChunks});

constexpr std::array<std::string_view, 5> GenChunksOptionNames{"seed", "box", "threads", "shuffle", "cache"};
constexpr std::array<std::string_view, 2> GenChunksRequired{"seed", "box"};
constexpr std::int64_t MaxChunks = 1 << 20;
constexpr std::int64_t GenChunksMaxThreads = 64;
// 256 MiB: 256 << 20 is 268,435,456 bytes.
constexpr std::int64_t CacheResidentBytes = 256ll << 20;

struct GenChunksOptions {
    std::uint64_t Seed = 0;
    ChunkBox Box;
    std::int64_t Threads = 1;
    // Empty means the box's own order; the optional keeps that apart from a shuffle seed of 0.
    std::optional<std::uint64_t> Shuffle;
    // Empty means no cache, which is why the parser refuses an explicitly empty directory.
    std::string CacheDir;
};

std::optional<GenChunksOptions> ParseGenChunks(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, GenChunksOptionNames, GenChunksRequired, false);
    if (!parsed)
        return std::nullopt;
    GenChunksOptions o;
    const auto seed = ParseSeed(parsed->At("seed"));
    const auto box = ChunkBox::Parse(parsed->At("box"), MaxChunks);
    // Left out, the count is 1; given but refused by ParseBounded, it is empty and the whole parse
    // fails instead of falling back to 1.
    const auto threads = parsed->Has("threads") ? ParseBounded(parsed->At("threads"), 1, GenChunksMaxThreads)
                                                : std::optional<std::int64_t>(1);
    if (!seed || !box || !threads)
        return std::nullopt;
    if (parsed->Has("shuffle")) {
        o.Shuffle = ParseSeed(parsed->At("shuffle"));
        if (!o.Shuffle)
            return std::nullopt;
    }
    if (parsed->Has("cache")) {
        o.CacheDir = parsed->At("cache");
        if (o.CacheDir.empty())
            return std::nullopt;
    }
    o.Seed = *seed;
    o.Box = *box;
    o.Threads = *threads;
    return o;
}

} // namespace

int RunGenChunks(std::span<const std::string> args)
{
    const auto parsed = ParseGenChunks(args);
    if (!parsed)
        return GenChunksCommand.PrintUsage();
    const GenChunksOptions& o = *parsed;

    const WorldGen::Generation::StandardWorld::Parts world = WorldGen::Generation::StandardWorld::Compose(o.Seed);
    std::unique_ptr<Core::Worlds::GenChunkCache> cache;
    if (!o.CacheDir.empty()) {
        const Core::Worlds::GenChunkCacheOptions cacheOptions{
            .Enabled = true, .DiskCap = Core::Worlds::GenChunkCache::MinDiskCap, .ResidentCap = CacheResidentBytes};
        cache = Core::Worlds::GenChunkCache::MaybeCreate(o.CacheDir, o.Seed, cacheOptions, [](const std::string& line) {
            std::fprintf(stderr, "[gencache] %s\n", line.c_str());
        });
        if (!cache) {
            std::fprintf(stderr, "kestrelmoor-tool gen-chunks: cannot open the generation cache in '%s'\n",
                         o.CacheDir.c_str());
            return ExitBadInput;
        }
    }
    const Core::Worlds::GenChunkCache::Generator generate = [&](const Core::Worlds::ChunkCoord& c) {
        return world.Pipeline->GenerateChunk(c);
    };

    const std::vector<Core::Worlds::ChunkCoord> chunks = o.Box.Chunks();
    std::vector<std::uint32_t> order(chunks.size());
    for (std::size_t k = 0; k < order.size(); ++k)
        order[k] = static_cast<std::uint32_t>(k);
    if (o.Shuffle) {
        Core::Determinism::DeterministicRng rng(*o.Shuffle);
        // Fisher-Yates from the end: each step swaps the last open slot with one drawn from the
        // first k, so order stays a permutation and no chunk is lost or repeated. With three
        // chunks, k takes the values 3 and 2.
        for (std::size_t k = order.size(); k > 1; --k)
            std::swap(order[k - 1], order[static_cast<std::size_t>(rng.NextInt(static_cast<std::int32_t>(k)))]);
    }

    // One slot per chunk, written only by the worker that claimed it, so the writes need no lock;
    // the joins make them visible to the printing loop.
    std::vector<std::uint64_t> checksums(chunks.size());
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> done{0};
    std::mutex lock;
    std::condition_variable finished;
    // The first exception from a worker, written under the lock and read after the joins.
    std::exception_ptr failure;
    const auto work = [&] {
        try {
            // fetch_add gives each position to one worker. A worker leaves by drawing a position
            // past the end, so the counter can exceed order.size() and has to be compared with an
            // inequality.
            for (std::size_t k = next.fetch_add(1); k < order.size(); k = next.fetch_add(1)) {
                const Core::Worlds::ChunkCoord& c = chunks[order[k]];
                const Core::Voxels::Chunk32Ptr chunk = cache ? cache->GetOrGenerate(c, generate) : generate(c);
                checksums[order[k]] = chunk->ComputeChecksum();
                done.fetch_add(1);
            }
        } catch (...) {
            // An exception leaving a thread's function would terminate the process, so it is kept
            // here for the main thread to report.
            std::lock_guard guard(lock);
            if (!failure)
                failure = std::current_exception();
            // Moves the counter to the end, so the other workers stop after the chunk they are on
            // and the progress wait is satisfied as well.
            next.store(order.size());
        }
        finished.notify_all();
    };
    std::vector<std::thread> workers;
    for (std::int64_t t = 0; t < o.Threads; ++t)
        workers.emplace_back(work);
    {
        // Progress once a second while the workers run.
        const auto start = std::chrono::steady_clock::now();
        std::unique_lock guard(lock);
        // The wait ends once the last position is claimed, not once its chunk is finished; the
        // joins below cover chunks still in progress. A false result means a second passed with
        // positions left, and prints a progress line.
        while (!finished.wait_for(guard, std::chrono::seconds(1), [&] { return next.load() >= order.size(); }))
            std::fprintf(stderr, "gen-chunks: %zu of %zu chunks, %lld s\n", done.load(), chunks.size(),
                         static_cast<long long>(
                             std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
                                 .count()));
    }
    for (auto& w : workers)
        w.join();
    if (failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kestrelmoor-tool gen-chunks: %s\n", e.what());
        }
        return ExitBadInput;
    }

    std::string text;
    for (std::size_t k = 0; k < chunks.size(); ++k)
        text += fmt::format("{} {} {} {:016x}\n", chunks[k].X, chunks[k].Y, chunks[k].Z, checksums[k]);
    std::fwrite(text.data(), 1, text.size(), stdout);
    // Hashes exactly the bytes just written, newlines included, with seed 0.
    fmt::print("digest {:016x}\n", Core::Determinism::Checksum::Hash(
                                       std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), 0));
    if (cache) {
        // Comes after the joins, so no worker is still using the cache.
        cache->Flush();
        fmt::print("{}\n", cache->Summary());
    }
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
