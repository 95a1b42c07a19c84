/*
 * Finds the colour grade for a time of day by blending between neighbouring entries of a fixed key
 * table that is treated as a circle. It also provides text and hash forms of a grade.
 */
#include "client/rendering/ColorGrade.hpp"

#include <algorithm>
#include <cmath>
#include <functional>

#include "client/text/VectorText.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

ColorGrade Grade(glm::vec3 lift, glm::vec3 gamma, glm::vec3 gain, float saturation, float vignette)
{
    return {lift, gamma, gain, saturation, vignette};
}

} // namespace

const ColorGrade ColorGrade::Neutral{};

// Sample depends on ascending fractions with the first at 0; together with the wrapped last pair
// they then cover the whole day without gaps.
const std::array<ColorGrade::Key, 6> ColorGrade::Keys{{
    {0.0f, Grade({0.015f, 0.02f, 0.03f}, {1.0f, 0.99f, 0.96f}, {0.86f, 0.94f, 1.08f}, 1.1f, 0.15f)},
    {0.2083f, Grade({0.01f, 0.012f, 0.018f}, {1.0f, 1.0f, 0.99f}, {0.94f, 0.97f, 1.04f}, 1.08f, 0.12f)},
    {0.2604f, Grade({0.014f, 0.008f, 0.004f}, {0.99f, 1.0f, 1.02f}, {1.1f, 1.0f, 0.88f}, 1.12f, 0.1f)},
    {0.5f, Grade({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}, {1.02f, 1.01f, 1.0f}, 1.06f, 0.08f)},
    {0.7396f, Grade({0.018f, 0.008f, 0.002f}, {0.98f, 1.0f, 1.03f}, {1.14f, 0.98f, 0.82f}, 1.16f, 0.11f)},
    {0.7917f, Grade({0.016f, 0.016f, 0.022f}, {1.0f, 1.0f, 0.98f}, {0.98f, 0.97f, 1.02f}, 1.12f, 0.13f)},
}};

ColorGrade ColorGrade::Lerp(const ColorGrade& a, const ColorGrade& b, float t)
{
    const float u = 1.0f - t;
    return {a.Lift * u + b.Lift * t, a.Gamma * u + b.Gamma * t, a.Gain * u + b.Gain * t,
            a.Saturation * u + b.Saturation * t, a.Vignette * u + b.Vignette * t};
}

ColorGrade ColorGrade::Sample(float dayFraction)
{
    // Any finite input is wrapped into one day: 1.25 and -0.75 both give 0.25. A tiny negative
    // value can round to exactly 1, which the last pair still accepts.
    const float t = dayFraction - std::floor(dayFraction);
    for (std::size_t i = 0; i < Keys.size(); ++i) {
        const Key& a = Keys[i];
        const Key& b = Keys[(i + 1) % Keys.size()];
        const float a0 = a.Frac;
        float b0 = b.Frac;
        float tt = t;
        if (i + 1 == Keys.size()) {
            // The pair from the last key wraps through midnight to key 0 taken at 1.
            b0 += 1.0f;
            if (t < a0)
                tt += 1.0f;
        }
        if (a0 <= tt && tt <= b0) {
            // Smoothstep flattens the blend at both keys, so the rate of change does not jump
            // there. For t = 0.9 the last pair gives h = 0.1083 / 0.2083 = 0.52 and s of about
            // 0.53. The lower bound on the divisor prevents division by zero if two keys coincide.
            const float h = (tt - a0) / std::max(b0 - a0, 0.0001f);
            const float s = h * h * (3.0f - 2.0f * h);
            return Lerp(a.Grade, b.Grade, s);
        }
    }
    // Unreachable while key 0 sits at fraction 0; a NaN fraction lands here.
    return Keys[0].Grade;
}

std::string ColorGrade::ToString() const
{
    return Core::RecordText("ColorGrade")
        .Field("Lift", VectorText(Lift))
        .Field("Gamma", VectorText(Gamma))
        .Field("Gain", VectorText(Gain))
        .Field("Saturation", Saturation)
        .Field("Vignette", Vignette)
        .Str();
}

std::string ColorGrade::Key::ToString() const
{
    return Core::RecordText("Key").Field("Frac", Frac).Field("Grade", Grade.ToString()).Str();
}

} // namespace Kestrelmoor::Client::Rendering

std::size_t std::hash<Kestrelmoor::Client::Rendering::ColorGrade>::operator()(
    const Kestrelmoor::Client::Rendering::ColorGrade& g) const noexcept
{
    std::size_t h = 0;
    // Multiplying before each xor makes the result depend on order, so swapping Lift and Gamma
    // generally changes the hash.
    const auto mix = [&](float v) {
        // +0.0 and -0.0 compare equal, so they must hash alike.
        h = h * 1099511628211ull ^ std::hash<float>{}(v == 0.0f ? 0.0f : v);
    };
    for (const glm::vec3* v : {&g.Lift, &g.Gamma, &g.Gain}) {
        mix(v->x);
        mix(v->y);
        mix(v->z);
    }
    mix(g.Saturation);
    mix(g.Vignette);
    return h;
}
