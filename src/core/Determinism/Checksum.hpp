#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace Kestrelmoor::Core::Determinism {

// The 64-bit XXH64 hash. It identifies chunks and guards the frames of region pack files; every
// caller in the system passes seed 0.
class Checksum {
public:
    static std::uint64_t Hash(std::span<const std::byte> bytes, std::uint64_t seed = 0);
    static std::uint64_t Hash(std::span<const std::uint8_t> bytes, std::uint64_t seed = 0);
};

} // namespace Kestrelmoor::Core::Determinism
