#pragma once

#include <array>
#include <cstdint>

namespace Kestrelmoor::Platform {

// A fresh random (version 4) UUID from the system's generator, bytes in the order of its text form.
std::array<std::uint8_t, 16> NewRandomUuid();

} // namespace Kestrelmoor::Platform
