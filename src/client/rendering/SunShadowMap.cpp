#include "client/rendering/SunShadowMap.hpp"

#include <cmath>

#include <epoxy/gl.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Remainder of v in the world-fixed texel grid, in [0, one texel).
double TexelRemainder(double v)
{
    const double texel = SunShadowMap::TexelSize;
    return v - std::floor(v / texel) * texel;
}

} // namespace

SunShadowMap::Matrices SunShadowMap::ComputeMatrices(const glm::vec3& sunDir, const glm::dvec3& eye)
{
    // Straight overhead the usual up vector is parallel to the view direction.
    const glm::vec3 up = std::abs(sunDir.y) > 0.98f ? glm::vec3(0.0f, 0.0f, 1.0f) : glm::vec3(0.0f, 1.0f, 0.0f);
    const glm::mat4 view = glm::lookAt(sunDir * LightDistance, glm::vec3(0.0f), up);

    // The light view's right and up axes are the first two rows of its rotation.
    const glm::dvec3 right(view[0][0], view[1][0], view[2][0]);
    const glm::dvec3 lightUp(view[0][1], view[1][1], view[2][1]);
    const auto rx = static_cast<float>(TexelRemainder(glm::dot(eye, right)));
    const auto ry = static_cast<float>(TexelRemainder(glm::dot(eye, lightUp)));

    const glm::mat4 projection =
        glm::ortho(-HalfExtent - rx, HalfExtent - rx, -HalfExtent - ry, HalfExtent - ry, NearPlane, FarPlane);

    // Maps clip x, y and z from [-1, 1] to [0, 1] (x' = 0.5x + 0.5w).
    glm::mat4 bias(0.5f);
    bias[3] = glm::vec4(0.5f, 0.5f, 0.5f, 1.0f);

    Matrices result;
    result.LightViewProj = projection * view;
    result.ShadowMatrix = bias * result.LightViewProj;
    return result;
}

SunShadowMap::SunShadowMap() : m_texture(GlTexture::Create()), m_framebuffer(GlFramebuffer::Create())
{
    glBindTexture(GL_TEXTURE_2D, m_texture.Get());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, Resolution, Resolution, 0, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT,
                 nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_BORDER);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_BORDER);
    // Lookups outside the map read "far", i.e. lit.
    const float border[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    glTexParameterfv(GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);

    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.Get());
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, m_texture.Get(), 0);
    glDrawBuffer(GL_NONE);
    glReadBuffer(GL_NONE);
    const GLenum status = glCheckFramebufferStatus(GL_FRAMEBUFFER);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // The handles, already built, delete the texture and the framebuffer on the way out.
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw Core::InvalidOperationError("Sun shadow FBO incomplete");
}

void SunShadowMap::Begin(const glm::vec3& sunDir, const glm::dvec3& eye)
{
    m_matrices = ComputeMatrices(sunDir, eye);
    glBindFramebuffer(GL_FRAMEBUFFER, m_framebuffer.Get());
    glViewport(0, 0, Resolution, Resolution);
    glClear(GL_DEPTH_BUFFER_BIT);
    glEnable(GL_POLYGON_OFFSET_FILL);
    glPolygonOffset(2.0f, 4.0f);
}

void SunShadowMap::End(int framebufferWidth, int framebufferHeight)
{
    glDisable(GL_POLYGON_OFFSET_FILL);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, framebufferWidth, framebufferHeight);
}

void SunShadowMap::BindTexture(std::uint32_t textureUnit) const
{
    glActiveTexture(textureUnit);
    glBindTexture(GL_TEXTURE_2D, m_texture.Get());
}

} // namespace Kestrelmoor::Client::Rendering
