#pragma once

#include <optional>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

namespace Rendering {
class VoxelLogoRenderer;
}

// The voxel title sign that stands in the backdrop world: placed with each vantage of the title
// menu, faded out over 1.2 s once a join begins, and forced on or off by the server's
// administrator. Main thread.
class MenuLogo {
public:
    static constexpr float Scale = 3.0f;
    static constexpr double FadeSeconds = 1.2;

    // Set, with Placed and without a fade, by each vantage placement; cleared when the fade ends.
    bool Visible = false;
    bool Placed = false;
    // When the join flight or the far-spawn fade began.
    std::optional<double> FadeStartedAt;
    // The server's forced visibility, when it has forced one.
    std::optional<bool> ForcedVisible;
    // Where the sign stands (voxels) and the horizontal direction its text runs in.
    glm::dvec3 Origin{0.0};
    glm::vec3 Right{1.0f, 0.0f, 0.0f};

    // The sign's opacity now, or none when it is not drawn; the end of the fade clears Visible.
    std::optional<float> Opacity(double now);

    // How much of the day lights the sign: 0 at night .. 1 by day, from the sun's height.
    static float Daylight(float dayFraction);

    // Draws the sign when it is due. Nothing without a renderer. `eye` is the camera's position;
    // the sign is drawn relative to it.
    void Draw(Rendering::VoxelLogoRenderer* renderer, const glm::mat4& viewProjection, const glm::dvec3& eye,
              const glm::vec3& sunDirection, float dayFraction, const glm::vec3& fogColor, float fogStart, float fogEnd,
              double now);
};

} // namespace Kestrelmoor::Client
