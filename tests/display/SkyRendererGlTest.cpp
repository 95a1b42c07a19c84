/*
 * Renders the sky into a small float target and compares its pixels with colours worked out on the
 * CPU. A camera at the origin gives a view-projection matrix, SkyRenderer draws with it for a
 * given fraction of the day, and the same matrix is inverted here to find the ray behind a pixel.
 * The expected gradient is then computed from that ray and SkyMath's colours. Views are chosen so
 * that the part of the sky under test is not mixed with others, and a last test covers the depth
 * state the pass leaves behind.
 */
#include "client/rendering/SkyRenderer.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/geometric.hpp>
#include <glm/matrix.hpp>

#include "client/rendering/SkyMath.hpp"
#include "display/GlTestContext.hpp"

namespace {

using Kestrelmoor::Client::Rendering::SkyMath;
using Kestrelmoor::Client::Rendering::SkyRenderer;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;

constexpr int SkySize = 32;

// The eye stays at the origin, so the matrix holds no translation and unprojected points are
// directions. `forward` need not have unit length, but it must not be parallel to +Y, or lookAt
// has no sideways axis to build on.
glm::mat4 CameraLooking(const glm::vec3& forward, float fovDegrees = 90.0f)
{
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), forward, glm::vec3(0.0f, 1.0f, 0.0f));
    return glm::perspective(glm::radians(fovDegrees), 1.0f, 0.1f, 1000.0f) * view;
}

// The view ray of a pixel centre, as the sky's vertex stage derives it.
glm::vec3 PixelRay(const glm::mat4& viewProj, int x, int y)
{
    // The half moves from the pixel's corner to its centre: x = 0 gives -0.96875 and x = 16 gives
    // 0.03125.
    const glm::vec2 ndc((float(x) + 0.5f) / SkySize * 2.0f - 1.0f, (float(y) + 0.5f) / SkySize * 2.0f - 1.0f);
    // Unprojects a point on the far plane. It must be divided by w to undo the perspective.
    const glm::vec4 far = glm::inverse(viewProj) * glm::vec4(ndc, 1.0f, 1.0f);
    return glm::normalize(glm::vec3(far) / far.w);
}

glm::vec3 Pixel(const std::vector<float>& pixels, int x, int y)
{
    // Four floats per pixel, row after row: pixel (5, 5) starts at (5 * 32 + 5) * 4 = 660.
    const auto at = static_cast<std::size_t>((y * SkySize + x) * 4);
    return {pixels[at], pixels[at + 1], pixels[at + 2]};
}

float MeanLuminance(const std::vector<float>& pixels)
{
    // The Rec. 709 weights add up to 1, so a uniform grey keeps its own value. The list must not
    // be empty, since the sum is divided by the pixel count.
    double sum = 0.0;
    for (std::size_t i = 0; i < pixels.size(); i += 4)
        sum += 0.2126 * pixels[i] + 0.7152 * pixels[i + 1] + 0.0722 * pixels[i + 2];
    return static_cast<float>(sum / (pixels.size() / 4));
}

class SkyRendererGlTest : public GlTest {};

TEST_F(SkyRendererGlTest, BelowTheHorizonTheGradientMatchesTheDayCycle)
{
    SkyRenderer sky;
    OffscreenTarget target(SkySize, SkySize, GL_RGBA32F);
    ASSERT_TRUE(target.IsComplete());
    // Looking north and down, away from the noon sun and the midnight moon: only the gradient shows.
    const glm::mat4 viewProj = CameraLooking(glm::normalize(glm::vec3(0.0f, -0.6f, -1.0f)));
    for (float f : {0.5f, 0.0f}) {
        SCOPED_TRACE(f);
        // Black with alpha 0, so neither the colour nor the alpha checked below can be left over
        // from the earlier pass.
        glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        sky.Render(viewProj, f, 12.5f);
        const std::vector<float> pixels = target.ReadFloats();
        const glm::vec3 horizon = SkyMath::HorizonColor(f);
        int checked = 0;
        for (int y = 0; y < SkySize; y += 3)
            for (int x = 0; x < SkySize; x += 3) {
                const glm::vec3 d = PixelRay(viewProj, x, y);
                if (d.y > -0.02f)
                    continue;
                // The fade is complete at d.y = -0.25. At d.y = -0.1, t is 0.4 and the colour is
                // 0.74 of the horizon's.
                const float t = std::clamp(-4.0f * d.y, 0.0f, 1.0f);
                const glm::vec3 want = horizon + (horizon * 0.35f - horizon) * t;
                const glm::vec3 got = Pixel(pixels, x, y);
                EXPECT_NEAR(got.r, want.r, 2e-3f) << x << "," << y;
                EXPECT_NEAR(got.g, want.g, 2e-3f) << x << "," << y;
                EXPECT_NEAR(got.b, want.b, 2e-3f) << x << "," << y;
                ++checked;
            }
        // Of the 121 sampled pixels enough must lie below the horizon, or the loop could pass
        // without comparing anything.
        EXPECT_GT(checked, 40);
        EXPECT_EQ(pixels[3], 1.0f);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(SkyRendererGlTest, JustAboveTheHorizonTheGradientRisesAsThePower042)
{
    SkyRenderer sky;
    OffscreenTarget target(SkySize, SkySize, GL_RGBA32F);
    ASSERT_TRUE(target.IsComplete());
    // A narrow view north along the horizon at noon: below the cloud layer (d.y <= 0.015), away
    // from the sun, no twilight and no stars, so only the gradient shows.
    const glm::mat4 viewProj = CameraLooking(glm::vec3(0.0f, 0.0f, -1.0f), 2.0f);
    sky.Render(viewProj, 0.5f, 3.0f);
    const std::vector<float> pixels = target.ReadFloats();
    const glm::vec3 horizon = SkyMath::HorizonColor(0.5f);
    const glm::vec3 zenith = SkyMath::ZenithColor(0.5f);
    int checked = 0;
    for (int y = 0; y < SkySize; ++y) {
        // The 2 degree view makes neighbouring rows differ by about 0.0011 in d.y, so eleven rows
        // fall within the tested band.
        const glm::vec3 d = PixelRay(viewProj, SkySize / 2, y);
        if (d.y < 0.002f || d.y > 0.014f)
            continue;
        // At d.y = 0.01 the power gives about 0.145, where a linear ramp would give 0.01, so the
        // exponent shows clearly this close to the horizon.
        const glm::vec3 want = horizon + (zenith - horizon) * std::pow(d.y, 0.42f);
        const glm::vec3 got = Pixel(pixels, SkySize / 2, y);
        EXPECT_NEAR(got.r, want.r, 2e-3f) << y;
        EXPECT_NEAR(got.g, want.g, 2e-3f) << y;
        EXPECT_NEAR(got.b, want.b, 2e-3f) << y;
        ++checked;
    }
    EXPECT_GT(checked, 5);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(SkyRendererGlTest, NoonIsBrightAndBlueMidnightDarkAndTheSunDiscBlazes)
{
    SkyRenderer sky;
    OffscreenTarget target(SkySize, SkySize, GL_RGBA32F);
    // Both times of day share this view, so the difference in brightness comes from the time
    // alone.
    const glm::mat4 up = CameraLooking(glm::normalize(glm::vec3(0.0f, 1.0f, -0.8f)));
    sky.Render(up, 0.5f, 0.0f);
    const std::vector<float> noon = target.ReadFloats();
    sky.Render(up, 0.0f, 0.0f);
    const std::vector<float> midnight = target.ReadFloats();
    EXPECT_GT(MeanLuminance(noon), 0.35f);
    EXPECT_LT(MeanLuminance(midnight), 0.1f);
    EXPECT_GT(MeanLuminance(noon), 5.0f * MeanLuminance(midnight));

    // Straight at the noon sun (a narrow view, so the middle pixels lie inside the disc): the disc
    // is far brighter than any sky.
    const glm::mat4 atSun = CameraLooking(SkyMath::SunDirection(0.5f), 2.0f);
    sky.Render(atSun, 0.5f, 0.0f);
    const std::vector<float> sun = target.ReadFloats();
    // A value above 1 survives because the target stores floats; an 8-bit target would clamp it.
    EXPECT_GT(Pixel(sun, SkySize / 2, SkySize / 2).r, 4.0f);
    // Shifting the aim by -0.3 in z turns the narrow view off the disc while the time stays noon,
    // so the brightness seen before belongs to the disc and not to the whole sky.
    sky.Render(CameraLooking(SkyMath::SunDirection(0.5f) + glm::vec3(0.0f, 0.0f, -0.3f), 2.0f), 0.5f, 0.0f);
    EXPECT_LT(Pixel(target.ReadFloats(), SkySize / 2, SkySize / 2).r, 1.5f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(SkyRendererGlTest, DepthStateIsRestoredAndASingularMatrixDrawsNothing)
{
    SkyRenderer sky;
    OffscreenTarget target(SkySize, SkySize, GL_RGBA32F);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);

    // Set to the opposite of what a pass that draws leaves behind, so that any state change by the
    // singular matrix would show.
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
    // A zero matrix has no inverse, so no view rays can be derived from it, and the clear colour
    // must remain.
    sky.Render(glm::mat4(0.0f), 0.5f, 0.0f);
    EXPECT_FALSE(glIsEnabled(GL_DEPTH_TEST));
    GLboolean mask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_FALSE);
    const std::vector<float> untouched = target.ReadFloats();
    // Exact comparison works because 0.25, 0.5 and 0.75 have exact float representations.
    EXPECT_EQ(Pixel(untouched, 5, 5), glm::vec3(0.25f, 0.5f, 0.75f));

    sky.Render(CameraLooking(glm::vec3(0.0f, 0.0f, -1.0f)), 0.5f, 0.0f);
    // Both were off before this pass: a sky that draws ends with the depth test and depth writes
    // on, whatever the caller had set.
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    glGetBooleanv(GL_DEPTH_WRITEMASK, &mask);
    EXPECT_EQ(mask, GL_TRUE);
    EXPECT_NE(Pixel(target.ReadFloats(), 5, 5), glm::vec3(0.25f, 0.5f, 0.75f));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDisable(GL_DEPTH_TEST);
}

} // namespace
