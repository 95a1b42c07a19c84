#pragma once

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/ColorGrade.hpp"

namespace Kestrelmoor::Client::Rendering {

// The per-frame inputs of the post-processing chain, filled by the frame composition.
struct PostFxParams {
    glm::vec2 SunUv{0.5f};    // the sun on screen, texture coordinates
    float SunStrength = 0.0f; // shaft strength; below 0.001 none above water
    glm::vec3 RayTint{1.0f};  // shaft colour above water
    ColorGrade Grade;         // the time-of-day grade
    bool Fxaa = true;
    bool Ssao = false;
    float Near = 0.2f; // camera planes, voxels
    float Far = 6000.0f;
    float Underwater = 0.0f;        // 1 with the eye submerged
    float Time = 0.0f;              // animation clock, seconds
    glm::vec3 UnderwaterTint{0.0f}; // the zero vector means the default water colour
    float UnderwaterFog = 0.0f;     // absorption per voxel; 0 = flat wash only
    float UnderwaterCaustic = 0.0f;
    float UnderwaterRays = 0.0f;
    glm::mat4 InvViewProj{1.0f}; // inverse camera-relative view-projection
    glm::vec3 CameraWorld{0.0f}; // the eye, absolute
    glm::vec3 SunDir{0.0f, 1.0f, 0.0f};
    glm::vec3 SunColor{1.0f};
    bool Bloom = true;
    bool GodRays = true;
    bool Sharpen = true;
    // False: the neutral grade instead of Grade.
    bool GradeOn = true;
};

} // namespace Kestrelmoor::Client::Rendering
