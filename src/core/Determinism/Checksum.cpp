/*
 * Hands the span's address and byte count to xxHash's XXH64, so both overloads give the same hash
 * for the same bytes and seed.
 */
#include "core/Determinism/Checksum.hpp"

#include <xxhash.h>

namespace Kestrelmoor::Core::Determinism {

std::uint64_t Checksum::Hash(std::span<const std::byte> bytes, std::uint64_t seed)
{
    return XXH64(bytes.data(), bytes.size(), seed);
}

std::uint64_t Checksum::Hash(std::span<const std::uint8_t> bytes, std::uint64_t seed)
{
    return XXH64(bytes.data(), bytes.size(), seed);
}

} // namespace Kestrelmoor::Core::Determinism
