/*
 * Checks the matrices that map points around the eye into the sun's shadow map. Points go in
 * relative to the eye and come out with x, y and depth in 0..1, where a smaller depth is nearer
 * the sun. The window follows the eye in whole texels, so a fixed world point keeps its place in
 * the texel grid as the eye moves. The tests cover the centre, a sun overhead, the stepping and
 * the extent.
 */
#include "client/rendering/SunShadowMap.hpp"

#include <cmath>

#include <gtest/gtest.h>
#include <glm/geometric.hpp>

namespace {

using Kestrelmoor::Client::Rendering::SunShadowMap;

glm::vec3 ShadowCoord(const SunShadowMap::Matrices& m, const glm::vec3& rel)
{
    const glm::vec4 p = m.ShadowMatrix * glm::vec4(rel, 1.0f);
    return glm::vec3(p) / p.w;
}

const glm::vec3 TiltedSun = glm::normalize(glm::vec3(0.3f, 0.8f, 0.5f));
// The light view's right axis for that sun: normalize(up x s).
const glm::vec3 LightRight = glm::normalize(glm::cross(glm::vec3(0.0f, 1.0f, 0.0f), TiltedSun));

TEST(SunShadowMatricesTest, EyeMapsToTheCentreAndTheSunSideIsNearer)
{
    const auto m = SunShadowMap::ComputeMatrices(TiltedSun, glm::dvec3(0.0));
    const glm::vec3 eye = ShadowCoord(m, glm::vec3(0.0f));
    EXPECT_NEAR(eye.x, 0.5f, 1e-5f);
    EXPECT_NEAR(eye.y, 0.5f, 1e-5f);
    // 500 voxels from the light in a 1..1000 box.
    EXPECT_NEAR(eye.z, (500.0f - 1.0f) / 999.0f, 1e-5f);
    // Depth is linear, so 100 voxels towards the sun give (400 - 1) / 999 = 0.399 and 100 away
    // give 0.600, around the eye's 0.4995.
    EXPECT_LT(ShadowCoord(m, TiltedSun * 100.0f).z, eye.z);
    EXPECT_GT(ShadowCoord(m, TiltedSun * -100.0f).z, eye.z);
    // LightViewProj is the same mapping before the [0, 1] bias.
    const glm::vec4 clip = m.LightViewProj * glm::vec4(37.0f, -5.0f, 12.0f, 1.0f);
    const glm::vec3 biased = ShadowCoord(m, {37.0f, -5.0f, 12.0f});
    EXPECT_NEAR(biased.x, clip.x / clip.w * 0.5f + 0.5f, 1e-6f);
    EXPECT_NEAR(biased.z, clip.z / clip.w * 0.5f + 0.5f, 1e-6f);
}

TEST(SunShadowMatricesTest, OverheadSunUsesTheZAxisAsUp)
{
    // With the sun straight up, the cross product of the y axis and the sun is zero and
    // normalizing it would give NaN. The second sun is slightly tilted, to cover directions merely
    // close to vertical.
    for (const glm::vec3 sun : {glm::vec3(0.0f, 1.0f, 0.0f), glm::normalize(glm::vec3(0.1f, 0.995f, 0.0f))}) {
        const auto m = SunShadowMap::ComputeMatrices(sun, glm::dvec3(10.0, 70.0, -3.0));
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                ASSERT_TRUE(std::isfinite(m.ShadowMatrix[c][r]));
        const glm::vec3 below = ShadowCoord(m, {0.0f, -50.0f, 0.0f});
        const glm::vec3 above = ShadowCoord(m, {0.0f, 50.0f, 0.0f});
        EXPECT_LT(above.z, below.z);
        EXPECT_GT(below.x, 0.0f);
        EXPECT_LT(below.x, 1.0f);
    }
}

TEST(SunShadowMatricesTest, AWorldPointKeepsItsTexelWhileTheEyeMovesWithinOne)
{
    const double texel = SunShadowMap::TexelSize;
    // The value is 55 / 256, which a float holds exactly, so plain equality is enough.
    EXPECT_EQ(SunShadowMap::TexelSize, 0.21484375f);
    // An eye far from the origin, placed 0.3 texels into a cell of the light's x grid.
    glm::dvec3 eye(12345.6, 80.25, -9876.5);
    const glm::dvec3 right(LightRight);
    const double along = glm::dot(eye, right);
    // Shifts the eye along the right axis until its coordinate there is (n + 0.3) texels for a
    // whole n. The starting phase must be known for the steps below to stay in the cell or leave
    // it as intended.
    eye += right * ((std::floor(along / texel) + 0.3) * texel - along);

    const glm::dvec3 world = eye + glm::dvec3(40.3, 12.1, -25.7);
    auto texelX = [&](const glm::dvec3& eyeAt) {
        const auto m = SunShadowMap::ComputeMatrices(TiltedSun, eyeAt);
        // The subtraction is done in double before narrowing to float; at coordinates near 12345 a
        // float would lose part of the texel fraction.
        return static_cast<double>(ShadowCoord(m, glm::vec3(world - eyeAt)).x) * SunShadowMap::Resolution;
    };
    const double start = texelX(eye);
    EXPECT_NEAR(texelX(eye + right * (0.1 * texel)), start, 2e-3);
    // The eye is now at phase 0.3 + 0.65 = 0.95, still in the same cell when rounding down.
    // Rounding to nearest would already have moved the window.
    EXPECT_NEAR(texelX(eye + right * (0.65 * texel)), start, 2e-3);
    // A whole texel further the window has moved by one texel, so the point sits one texel lower.
    EXPECT_NEAR(texelX(eye + right * texel), start - 1.0, 2e-3);
    EXPECT_NEAR(texelX(eye - right * texel), start + 1.0, 2e-3);
}

TEST(SunShadowMatricesTest, TheMapCoversHalfExtentAroundTheEye)
{
    const auto m = SunShadowMap::ComputeMatrices(TiltedSun, glm::dvec3(512.0, 64.0, 300.0));
    // The half extent is 220 voxels: 221 / 440 + 0.5 = 1.002 lies outside and 219 gives 0.998. The
    // window can be off the eye by up to one texel, about 0.21 voxels, which the margin of one
    // voxel absorbs.
    EXPECT_GT(ShadowCoord(m, LightRight * 221.0f).x, 1.0f);
    EXPECT_LT(ShadowCoord(m, LightRight * -221.0f).x, 0.0f);
    const glm::vec3 inside = ShadowCoord(m, LightRight * 219.0f);
    EXPECT_LT(inside.x, 1.0f);
    EXPECT_GT(inside.x, 0.99f);
}

} // namespace
