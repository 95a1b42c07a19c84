/*
 * Works out for each frame whether the title sign shows and how strongly, then passes it to the
 * renderer. Draw asks Opacity first and stops when there is none. The fade runs on the caller's
 * clock, so Visible is cleared by the first Opacity call after the fade has run out, not by a
 * timer.
 */
#include "client/menu/MenuLogo.hpp"

#include <algorithm>

#include "client/rendering/SkyMath.hpp"
#include "client/rendering/VoxelLogoRenderer.hpp"

namespace Kestrelmoor::Client {

std::optional<float> MenuLogo::Opacity(double now)
{
    // A forced state outranks Visible and the fade and changes neither; forcing the sign on still
    // needs a placement.
    if (ForcedVisible) {
        if (*ForcedVisible && Placed)
            return 1.0f;
        return std::nullopt;
    }
    if (!Visible)
        return std::nullopt;
    if (!FadeStartedAt)
        return 1.0f;
    // 0.3 s into the 1.2 s fade this gives 1 - 0.25 = 0.75.
    const double opacity = 1.0 - (now - *FadeStartedAt) / FadeSeconds;
    if (opacity <= 0.0) {
        Visible = false;
        return std::nullopt;
    }
    // A `now` before the fade's start gives more than 1, hence the cap.
    return static_cast<float>(std::min(opacity, 1.0));
}

float MenuLogo::Daylight(float dayFraction)
{
    return Rendering::SkyMath::SmoothStep(-0.06f, 0.22f, Rendering::SkyMath::SunDirection(dayFraction).y);
}

void MenuLogo::Draw(Rendering::VoxelLogoRenderer* renderer, const glm::mat4& viewProjection, const glm::dvec3& eye,
                    const glm::vec3& sunDirection, float dayFraction, const glm::vec3& fogColor, float fogStart,
                    float fogEnd, double now)
{
    if (renderer == nullptr)
        return;
    const std::optional<float> opacity = Opacity(now);
    if (!opacity)
        return;
    // Subtracted in double and only then narrowed, so a sign far from the world's origin keeps its
    // precision.
    renderer->Draw(viewProjection, glm::vec3(Origin - eye), Right, Scale, sunDirection, Daylight(dayFraction), fogColor,
                   fogStart, fogEnd, *opacity);
}

} // namespace Kestrelmoor::Client
