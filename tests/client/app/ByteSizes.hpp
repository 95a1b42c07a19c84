#pragma once

#include <cstdint>

namespace Kestrelmoor::Tests {

// Binary byte units for the memory budgets the tests write by hand.
inline constexpr std::int64_t MiB = std::int64_t{1} << 20;
inline constexpr std::int64_t GiB = std::int64_t{1} << 30;

} // namespace Kestrelmoor::Tests
