#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "protocol/NetDataReader.hpp"

namespace Kestrelmoor::Protocol {

// The element caps of guarded lists, checked by both sides.
class WireGuard {
public:
    // After a list's count is read and before the list is allocated: an invalid-data error when
    // the count exceeds the cap or when count x bytesPerItem is more than the reader still holds.
    static void CheckReadCount(std::int32_t count, std::int32_t cap, std::int32_t bytesPerItem,
                               const NetDataReader& reader);
    // Before a list is written: an invalid-operation error when the count exceeds the cap.
    static void CheckWriteCount(std::size_t count, std::int32_t cap, std::string_view label);
};

} // namespace Kestrelmoor::Protocol
