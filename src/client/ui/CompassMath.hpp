#pragma once

#include <array>
#include <numbers>
#include <string_view>

namespace Kestrelmoor::Client {

// The compass's eight direction labels with their headings, and the angle wrap used by the
// compass strip and its transit markers. Headings grow from north toward west: west is +pi/2,
// east -pi/2.
class CompassMath {
public:
    struct Heading {
        std::string_view Label;
        float Radians;
    };

    static constexpr float Pi = std::numbers::pi_v<float>;

    static constexpr std::array<Heading, 8> Headings = {{
        {"N", 0.0f},
        {"NW", Pi / 4.0f},
        {"W", Pi / 2.0f},
        {"SW", 3.0f * Pi / 4.0f},
        {"S", Pi},
        {"SE", -3.0f * Pi / 4.0f},
        {"E", -Pi / 2.0f},
        {"NE", -Pi / 4.0f},
    }};

    // Into (-pi, pi]: the remainder by 2 pi (the dividend's sign), then +2 pi at or below -pi and
    // -2 pi above pi.
    static float Wrap(float radians);
};

} // namespace Kestrelmoor::Client
