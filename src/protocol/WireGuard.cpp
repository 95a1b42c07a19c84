/*
 * Bounds list counts against a cap when reading and when writing, and when reading also against
 * the bytes left, reporting a breach by throwing.
 */
#include "protocol/WireGuard.hpp"

#include <fmt/format.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Protocol {

void WireGuard::CheckReadCount(std::int32_t count, std::int32_t cap, std::int32_t bytesPerItem,
                               const NetDataReader& reader)
{
    // The unsigned casts turn a negative count into one of at least 2^31, so this one comparison
    // rejects it too, provided cap is not negative.
    if (static_cast<std::uint32_t>(count) > static_cast<std::uint32_t>(cap))
        throw Core::InvalidDataError(fmt::format("Count {} exceeds cap {}.", count, cap));
    // Widening count first keeps the product from overflowing 32 bits.
    if (static_cast<std::int64_t>(count) * bytesPerItem > reader.AvailableBytes())
        throw Core::InvalidDataError(
            fmt::format("Count {} not payable by {} available bytes.", count, reader.AvailableBytes()));
}

void WireGuard::CheckWriteCount(std::size_t count, std::int32_t cap, std::string_view label)
{
    if (count > static_cast<std::uint32_t>(cap))
        throw Core::InvalidOperationError(
            fmt::format("{}: {} exceeds cap {}. Split into multiple messages.", label, count, cap));
}

} // namespace Kestrelmoor::Protocol
