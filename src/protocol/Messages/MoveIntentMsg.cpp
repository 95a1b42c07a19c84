#include "protocol/Messages/MoveIntentMsg.hpp"

#include <cmath>
#include <numbers>

namespace Kestrelmoor::Protocol::Messages {

std::uint16_t MoveIntentMsg::YawMrFromRadians(double radians)
{
    if (!std::isfinite(radians))
        return 0;
    constexpr double twoPi = 2.0 * std::numbers::pi;
    double wrapped = std::fmod(radians, twoPi);
    if (wrapped < 0)
        wrapped += twoPi;
    // 2 pi x 1000 is 6283.18..., so the truncated value always fits 16 bits.
    return static_cast<std::uint16_t>(wrapped * 1000.0);
}

} // namespace Kestrelmoor::Protocol::Messages
