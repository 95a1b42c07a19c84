#pragma once

#include <array>
#include <cstddef>
#include <string>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Rendering {

// The time-of-day colour grade of the final image: scene colour x Gain + Lift, raised to
// 1 / Gamma, mixed with its luminance by Saturation, edges darkened by Vignette.
struct ColorGrade {
    glm::vec3 Lift{0.0f};
    glm::vec3 Gamma{1.0f};
    glm::vec3 Gain{1.0f};
    float Saturation = 1.0f;
    float Vignette = 0.0f;

    // A grade that applies at a day fraction in [0, 1).
    struct Key;

    static const ColorGrade Neutral;
    // Night, dawn, morning, noon, golden hour, dusk.
    static const std::array<Key, 6> Keys;

    // The grade for a day fraction (wrapped into [0, 1)), blended by smoothstep between the two
    // keys around it.
    static ColorGrade Sample(float dayFraction);

    // Every field a * (1 - t) + b * t.
    static ColorGrade Lerp(const ColorGrade& a, const ColorGrade& b, float t);

    std::string ToString() const;
    friend bool operator==(const ColorGrade&, const ColorGrade&) = default;
};

struct ColorGrade::Key {
    float Frac = 0.0f;
    ColorGrade Grade;

    std::string ToString() const;
    friend bool operator==(const Key&, const Key&) = default;
};

} // namespace Kestrelmoor::Client::Rendering

template <>
struct std::hash<Kestrelmoor::Client::Rendering::ColorGrade> {
    std::size_t operator()(const Kestrelmoor::Client::Rendering::ColorGrade& g) const noexcept;
};
