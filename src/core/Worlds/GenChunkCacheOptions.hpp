#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Core::Worlds {

// How a generation cache is set up: its two switches and its two caps. The application fills
// the switches from its environment (KESTRELMOOR_GENCACHE, KESTRELMOOR_GENCACHE_VERIFY); the
// cache itself never reads the environment.
struct GenChunkCacheOptions {
    bool Enabled = true;          // false: GenChunkCache::MaybeCreate makes no cache
    bool Verify = false;          // regenerate every 64th hit and compare it with the stored chunk
    std::int64_t DiskCap = 0;     // bytes of region files; raised to at least 64 MiB
    std::int64_t ResidentCap = 0; // bytes of blobs held in memory; raised to at least 1 MiB

    bool operator==(const GenChunkCacheOptions&) const = default;
    std::string ToString() const;
};

} // namespace Kestrelmoor::Core::Worlds
