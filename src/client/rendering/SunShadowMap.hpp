#pragma once

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/GlHandle.hpp"

namespace Kestrelmoor::Client::Rendering {

// The sun's single shadow map: a 2048x2048 depth texture covering 440 x 440 voxels around the eye,
// seen from the sun. Its window moves with the eye in whole texels of a grid fixed in the world, so
// shadows do not shimmer while the eye moves. Matrices (GLM column-vector form) take camera-
// relative positions.
class SunShadowMap {
public:
    static constexpr int Resolution = 2048;
    static constexpr float HalfExtent = 220.0f;
    static constexpr float TexelSize = 2.0f * HalfExtent / static_cast<float>(Resolution); // 0.21484375
    static constexpr float LightDistance = 500.0f;
    static constexpr float NearPlane = 1.0f;
    static constexpr float FarPlane = 1000.0f;

    struct Matrices {
        glm::mat4 LightViewProj{1.0f};
        glm::mat4 ShadowMatrix{1.0f};
    };

    // The light view-projection and the shadow-map matrix for a unit vector toward the sun and the
    // eye's absolute world position (double so that far from the origin the snapping stays exact).
    static Matrices ComputeMatrices(const glm::vec3& sunDir, const glm::dvec3& eye);

    // Creates the depth texture and its framebuffer; throws Core::InvalidOperationError
    // "Sun shadow FBO incomplete" when the driver refuses the framebuffer.
    SunShadowMap();

    // Computes the matrices, binds the map's framebuffer with a 2048 x 2048 viewport, clears depth
    // and enables polygon offset (2, 4) for the depth passes that follow.
    void Begin(const glm::vec3& sunDir, const glm::dvec3& eye);
    // Disables polygon offset and returns to the default framebuffer with the given viewport.
    void End(int framebufferWidth, int framebufferHeight);

    const glm::mat4& LightViewProj() const { return m_matrices.LightViewProj; }
    const glm::mat4& ShadowMatrix() const { return m_matrices.ShadowMatrix; }
    std::uint32_t Texture() const { return m_texture.Get(); }

    // Activates the unit (a GL_TEXTUREi value; lit programs read unit 1) and binds the depth texture.
    void BindTexture(std::uint32_t textureUnit) const;

private:
    Matrices m_matrices;
    GlTexture m_texture;
    GlFramebuffer m_framebuffer;
};

} // namespace Kestrelmoor::Client::Rendering
