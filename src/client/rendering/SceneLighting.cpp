/*
 * Derives the frame's light values from the time of day and uploads them to a shader program.
 * SetDayCycle fills the sun or moon, ambient and strength fields, and Apply then sends them with
 * the shadow matrix and point lights, which SetDayCycle leaves alone.
 */
#include "client/rendering/SceneLighting.hpp"

#include <algorithm>
#include <span>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/ShaderProgram.hpp"
#include "client/rendering/SkyMath.hpp"

namespace Kestrelmoor::Client::Rendering {

std::int32_t SceneLighting::ActiveLightCount() const
{
    // Keeps the count within the light arrays, so a negative LightCount acts as 0 and an excess is
    // cut to MaxLights.
    return std::clamp(LightCount, 0, MaxLights);
}

void SceneLighting::SetDayCycle(float dayFraction, bool shadowMapExists)
{
    const float f = dayFraction;
    const glm::vec3 sun = SkyMath::SunDirection(f);
    // One directional light serves both bodies; a sun exactly on the horizon already hands over to
    // the moon.
    const bool sunUp = sun.y > 0.0f;
    SunDir = sunUp ? sun : SkyMath::MoonDirection(f);
    SunColor = sunUp ? SkyMath::SunLightColor(f) : SkyMath::MoonLightColor(f);
    Ambient = SkyMath::AmbientColor(f);
    EmissiveBoost = SkyMath::EmissiveBoost(f);
    LightStrength = SkyMath::PointLightStrength(f);
    ShadowsEnabled = SkyMath::ShadowsEnabled(f) && shadowMapExists;
}

void SceneLighting::Apply(ShaderProgram& program) const
{
    // glUniform calls write to the program in use, so the given program must be current.
    glUniform3f(program.Location("uSunDir"), SunDir.x, SunDir.y, SunDir.z);
    glUniform3f(program.Location("uSunColor"), SunColor.x, SunColor.y, SunColor.z);
    glUniform3f(program.Location("uAmbient"), Ambient.x, Ambient.y, Ambient.z);
    glUniform1f(program.Location("uEmissiveBoost"), EmissiveBoost);
    glUniform1f(program.Location("uLightStrength"), LightStrength);
    glUniform1f(program.Location("uShadowsEnabled"), ShadowsEnabled ? 1.0f : 0.0f);
    glUniformMatrix4fv(program.Location("uShadowMatrix"), 1, GL_FALSE, glm::value_ptr(ShadowMatrix));
    // The sampler reads texture unit 1, where the shadow map has to be bound for drawing.
    glUniform1i(program.Location("uShadowMap"), 1);
    const std::int32_t count = ActiveLightCount();
    glUniform1i(program.Location("uLightCount"), count);
    // With no lights the arrays keep their old contents, and uLightCount of 0 tells the shader so.
    if (count >= 1) {
        const auto n = static_cast<std::size_t>(count);
        program.SetVec4Array("uLights", std::span<const glm::vec4>(Lights.data(), n));
        program.SetVec3Array("uLightColors", std::span<const glm::vec3>(LightColors.data(), n));
    }
}

} // namespace Kestrelmoor::Client::Rendering
