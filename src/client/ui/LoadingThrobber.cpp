/*
 * Places eight dots on a circle and sets each one's opacity from its angle to a phase that turns
 * with time.
 */
#include "client/ui/LoadingThrobber.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

void LoadingThrobber::Draw(HudBatch& hud, float centreX, float centreY, double timeSeconds, float alpha, float radius)
{
    if (alpha <= 0.01f)
        return;
    constexpr double TwoPi = 2.0 * std::numbers::pi;
    const double phase = timeSeconds * TwoPi * 0.75;
    for (int i = 0; i < 8; ++i) {
        const double angle = i * TwoPi / 8.0;
        // The dot at the phase gets 0.85 + 0.15 = 1.0; dots a quarter turn or more away stay at
        // 0.15.
        const double brightness = std::max(std::cos(angle - phase), 0.0) * 0.85 + 0.15;
        const float x = centreX + radius * static_cast<float>(std::cos(angle));
        const float y = centreY + radius * static_cast<float>(std::sin(angle));
        hud.Quad(x - 3.5f, y - 3.5f, 7.0f, 7.0f, {1.0f, 1.0f, 1.0f, static_cast<float>(brightness) * alpha * 0.9f});
    }
}

} // namespace Kestrelmoor::Client
