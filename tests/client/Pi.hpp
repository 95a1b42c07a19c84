#pragma once

#include <numbers>

namespace Kestrelmoor::Tests {

// Pi as a float, for the angles the tests write by hand.
inline constexpr float Pi = std::numbers::pi_v<float>;

} // namespace Kestrelmoor::Tests
