#pragma once

#include <cstdint>
#include <filesystem>

namespace Kestrelmoor::Client {

// Where the client keeps its state: "data-client" under KESTRELMOOR_DATA_DIR, or under the
// current directory when that is unset or blank. Recomputed on every call.
class ClientStateDir {
public:
    static std::filesystem::path Root();
    // The per-seed directory: the root joined with the seed's unsigned decimal digits.
    static std::filesystem::path ForSeed(std::uint64_t seed);
    // Removes every directory directly under the root whose name is a 64-bit unsigned decimal
    // number (the per-seed caches), logging each; the root files stay. Returns how many went.
    static std::int32_t WipeGenerationCache();
};

} // namespace Kestrelmoor::Client
