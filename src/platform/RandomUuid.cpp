/*
 * Has libuuid fill its own buffer and copies the 16 bytes, order unchanged, into a std::array.
 */
#include "platform/RandomUuid.hpp"

#include <cstring>

#include <uuid/uuid.h>

namespace Kestrelmoor::Platform {

std::array<std::uint8_t, 16> NewRandomUuid()
{
    uuid_t raw;
    ::uuid_generate_random(raw);
    std::array<std::uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), raw, bytes.size());
    return bytes;
}

} // namespace Kestrelmoor::Platform
