/*
 * Turns the frame's time of day, camera and effect switches into the parameter block for
 * post-processing. The functions keep no state: SwitchesOf resolves the settings and options
 * first, and Build copies its result into the block beside the values it derives from the sky.
 */
#include "client/app/frame/FramePostFx.hpp"

#include <algorithm>
#include <cmath>

#include <glm/matrix.hpp>

#include "client/app/frame/FrameCamera.hpp"
#include "client/app/frame/FrameComposer.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/rendering/ColorGrade.hpp"
#include "client/rendering/SkyMath.hpp"
#include "client/rendering/WaterMath.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::Client {

// FXAA follows the launch option alone. Ambient occlusion passes both its setting and its option
// to EffectOn, and the remaining effects pass just their setting.
FramePostFx::Switches FramePostFx::SwitchesOf(const AppSettings& settings, const ClientOptions& options)
{
    const ClientSettings& s = settings.Current();
    return {.Fxaa = options.Fxaa,
            .Ssao = settings.EffectOn(s.AmbientOcclusion, options.Ssao),
            .Bloom = settings.EffectOn(s.Bloom),
            .GodRays = settings.EffectOn(s.GodRays),
            .Sharpen = settings.EffectOn(s.Sharpen),
            .GradeOn = settings.EffectOn(s.ColorGrade)};
}

// The eye's height plays no part: x and z pick the column. A world without a generated outdoor
// part yields NoWater.
std::int32_t FramePostFx::WaterLevelUnder(const BuiltWorld& world, const glm::vec3& eye)
{
    if (!world.Generated || !world.Generated->Outdoor())
        return Rendering::WaterMath::NoWater;
    return world.Generated->Outdoor()->WaterLevelAt(Core::SaturatingFloor<std::int64_t>(eye.x),
                                                    Core::SaturatingFloor<std::int64_t>(eye.z));
}

// Zero whenever the sun is at or below the horizon, since its height is clamped before the night
// factor scales it.
float FramePostFx::SunDisc(float dayFraction)
{
    return (1.0f - Rendering::SkyMath::Night(dayFraction)) *
           std::max(Rendering::SkyMath::SunDirection(dayFraction).y, 0.0f);
}

Rendering::PostFxParams FramePostFx::Build(float day, const glm::mat4& viewProjection, const glm::vec3& eye,
                                           bool underwater, float farPlane, float timeSeconds,
                                           const glm::vec3& sunColor, const Switches& switches)
{
    using Rendering::SkyMath;
    const glm::vec3 sun = SkyMath::SunDirection(day);
    const bool sunUp = sun.y > 0.0f;
    // Shafts come from the moon once the sun is down, so SunUv may then point at the moon while
    // SunDir below still holds the sun.
    const glm::vec3 light = sunUp ? sun : SkyMath::MoonDirection(day);
    const FrameComposer::ScreenLight onScreen = FrameComposer::SunScreenPosition(light, viewProjection);
    const float twilight = SkyMath::Twilight(day);

    Rendering::PostFxParams p;
    p.SunUv = {onScreen.U, onScreen.V};
    const float base = sunUp ? twilight * 0.95f + 0.5f : 0.42f;
    // The height factor fades shafts out near the horizon, which avoids a jump when sunlight hands
    // over to moonlight. With an on-screen sun at height 0.025 and no twilight, this gives 0.5 * 1
    // * 0.5 = 0.25.
    p.SunStrength = base * onScreen.Strength * std::clamp(light.y / 0.05f, 0.0f, 1.0f);
    if (underwater)
        p.RayTint = sunUp ? glm::vec3(0.42f, 0.8f, 0.82f) : glm::vec3(0.34f, 0.56f, 0.74f);
    else
        p.RayTint = sunUp ? glm::vec3(1.0f, 0.95f, 0.82f) * (1.0f - twilight) + glm::vec3(1.0f, 0.55f, 0.25f) * twilight
                          : glm::vec3(0.55f, 0.68f, 0.88f);
    p.Grade = Rendering::ColorGrade::Sample(day);
    p.Fxaa = switches.Fxaa;
    p.Ssao = switches.Ssao;
    p.Near = FrameCamera::NearPlane;
    p.Far = farPlane;
    p.Underwater = underwater ? 1.0f : 0.0f;
    p.Time = timeSeconds;
    // Scales from half the base colour at zero daylight to 1.2 times at full daylight.
    p.UnderwaterTint = glm::vec3(0.06f, 0.3f, 0.36f) * (SkyMath::Daylight(day) * 0.7f + 0.5f);
    p.UnderwaterFog = underwater ? 0.045f : 0.0f;
    p.UnderwaterCaustic = underwater ? 1.1f : 0.0f;
    p.UnderwaterRays = underwater ? 0.9f : 0.0f;
    // The matrix is camera-relative, so its inverse gives positions relative to the eye;
    // CameraWorld supplies the offset to world space.
    p.InvViewProj = glm::inverse(viewProjection);
    p.CameraWorld = eye;
    p.SunDir = sun;
    p.SunColor = sunColor;
    p.Bloom = switches.Bloom;
    p.GodRays = switches.GodRays;
    p.Sharpen = switches.Sharpen;
    p.GradeOn = switches.GradeOn;
    return p;
}

} // namespace Kestrelmoor::Client
