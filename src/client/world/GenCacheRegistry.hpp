#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "core/Worlds/GenChunkCache.hpp"
#include "core/Worlds/GenChunkCacheOptions.hpp"

namespace Kestrelmoor::Client::World {

// The generation caches open in this process, one per seed directory. A cache locks its
// directory, so a second generated source of a seed whose first one still lives (a world rebuilt
// for the same seed while background tasks hold the old one, the title backdrop followed by a
// server of its seed) could not open one of its own and would run without a disk cache. Every
// source of a directory therefore shares the one open cache; the last owner closes it (flushing
// what is pending), and an open that meets a cache being closed waits until its directory is free.
// Thread-safe.
class GenCacheRegistry {
public:
    // The open cache of parentDir, or a new one (none when the options switch it off or it cannot
    // be opened, with MaybeCreate's log line). A cache that is shared takes options.ResidentCap,
    // the newest owner's budget.
    static std::shared_ptr<Core::Worlds::GenChunkCache> Open(const std::filesystem::path& parentDir, std::uint64_t seed,
                                                             const Core::Worlds::GenChunkCacheOptions& options,
                                                             Core::Worlds::GenChunkCache::LogFn log);

    // Whether a cache of parentDir is open in this process now (tests).
    static bool IsOpen(const std::filesystem::path& parentDir);
};

} // namespace Kestrelmoor::Client::World
