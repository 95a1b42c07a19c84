// Frustum, fog settings, effect modes and the camera's field of view.
#include <cmath>
#include <numbers>

#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>
#include <glm/mat4x4.hpp>
#include <gtest/gtest.h>

#include "client/config/FxModes.hpp"
#include "client/rendering/CameraFov.hpp"
#include "client/rendering/FogSettings.hpp"
#include "client/rendering/Frustum.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

// Multiply degrees by this to get radians, which GLM and the standard trigonometric functions
// take.
constexpr float Deg = std::numbers::pi_v<float> / 180.0f;

// A camera at the origin looking down -Z with a 90-degree vertical field of view, square aspect,
// near 1 and far 100 (GLM's column-vector form; the handbook's mapping makes it the row-vector
// matrix the frustum expects).
glm::mat4 TestViewProjection()
{
    return glm::perspective(90.0f * Deg, 1.0f, 1.0f, 100.0f);
}

// A point p is on the inner side of a plane when dot(Normal, p) + Distance is not negative. With a
// half angle of 45 degrees, (-1, 0, -1) lies on the left edge: -s + s = 0.
TEST(FrustumTest, PlanesOfAPerspectiveAreNormalisedAndFaceInwards)
{
    const Frustum f = Frustum::FromViewProjection(TestViewProjection());
    const float s = std::sqrt(0.5f);
    struct Expected {
        int Plane;
        glm::vec3 Normal;
        float Distance;
    };
    // The four side planes pass through the eye at the origin, so their distance is 0. Near gives
    // -z - 1, which is zero at z = -1, and far gives z + 100, zero at z = -100.
    const Expected expected[] = {
        {Frustum::Left, {s, 0, -s}, 0.0f}, {Frustum::Right, {-s, 0, -s}, 0.0f}, {Frustum::Bottom, {0, s, -s}, 0.0f},
        {Frustum::Top, {0, -s, -s}, 0.0f}, {Frustum::Near, {0, 0, -1}, -1.0f},  {Frustum::Far, {0, 0, 1}, 100.0f},
    };
    for (const auto& e : expected) {
        const auto& p = f.Planes[static_cast<std::size_t>(e.Plane)];
        EXPECT_NEAR(p.Normal.x, e.Normal.x, 1e-5f) << e.Plane;
        EXPECT_NEAR(p.Normal.y, e.Normal.y, 1e-5f) << e.Plane;
        EXPECT_NEAR(p.Normal.z, e.Normal.z, 1e-5f) << e.Plane;
        // Wider than for the normals: floats near 100 are about 0.0000076 apart, so 1e-5 would
        // leave room for barely one rounding step.
        EXPECT_NEAR(p.Distance, e.Distance, 1e-3f) << e.Plane;
    }
}

TEST(FrustumTest, ColumnsAreReadInRowVectorOrder)
{
    // A matrix whose transpose would give other planes: C4 + C1 must be (1, 0, 0, 2) here.
    glm::mat4 g(0.0f);
    // GLM indexes as g[column][row], and the same memory read as a row-vector matrix is
    // [row][column], so g[3][0] is M41.
    g[0][0] = 1.0f; // M11
    g[3][0] = 1.0f; // M41: column 1 is (1, 0, 0, 1)
    g[3][3] = 1.0f; // column 4 is (0, 0, 0, 1)
    const Frustum f = Frustum::FromViewProjection(g);
    EXPECT_EQ(f.Planes[Frustum::Left].Normal, glm::vec3(1, 0, 0));
    // The distance is what tells the two readings apart. The transposed one would sum to (2, 0, 0,
    // 1), which normalises to the same normal but a distance of 0.5.
    EXPECT_FLOAT_EQ(f.Planes[Frustum::Left].Distance, 2.0f);
    // Column 2 is zero: bottom = C4 has a zero normal and stays unnormalised.
    EXPECT_EQ(f.Planes[Frustum::Bottom].Normal, glm::vec3(0, 0, 0));
    // Dividing by the zero length of this normal would give infinities or NaN, so the plane must
    // keep its raw value.
    EXPECT_FLOAT_EQ(f.Planes[Frustum::Bottom].Distance, 1.0f);
}

TEST(FrustumTest, BoxesAgainstTheFrustum)
{
    const Frustum f = Frustum::FromViewProjection(TestViewProjection());
    struct Case {
        const char* Name;
        glm::vec3 Min, Max;
        bool Visible;
    };
    // A box is out once even its best corner is behind a plane. The left box is best at x = -30, z
    // = -20, where the left plane gives s * (-30 + 20), below zero. The box at z = -0.5 gives 0.5
    // - 1 against the near plane, so it is out as well.
    const Case cases[] = {
        {"in front", {-1, -1, -20}, {1, 1, -10}, true},
        {"behind the camera", {-1, -1, 5}, {1, 1, 10}, false},
        {"straddling the near plane", {-1, -1, -2}, {1, 1, 0}, true},
        {"touching the near plane", {-1, -1, -0.5f}, {1, 1, -0.5f}, false},
        {"beyond the far plane", {-1, -1, -300}, {1, 1, -150}, false},
        {"left of the view", {-50, -1, -20}, {-30, 1, -10}, false},
        {"above the view", {-1, 40, -20}, {1, 60, -10}, false},
        {"enclosing the camera", {-5, -5, -5}, {5, 5, 5}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(f.IntersectsAabb(c.Min, c.Max), c.Visible) << c.Name;
}

TEST(FrustumTest, ABoxExactlyOnAPlaneIsInside)
{
    Frustum f;
    // All planes need a value because the box must pass each one. These are generous, so the plane
    // replaced afterwards decides the result alone.
    for (auto& p : f.Planes)
        p = {{0, 0, 1}, 100.0f};                               // everything with z >= -100
    f.Planes[Frustum::Near] = {{1, 0, 0}, -2.0f};              // x >= 2
    // The corner furthest along the normal gives 2 - 2 = 0, which still counts as inside; 1.999
    // gives -0.001 and does not.
    EXPECT_TRUE(f.IntersectsAabb({0, 0, 0}, {2, 1, 1}));       // max.x == 2: on the plane
    EXPECT_FALSE(f.IntersectsAabb({0, 0, 0}, {1.999f, 1, 1})); // just outside
}

TEST(FogSettingsTest, StoresItsValues)
{
    const FogSettings fog({0.5f, 0.6f, 0.7f}, 2600.0f, 4200.0f);
    EXPECT_EQ(fog.Color, glm::vec3(0.5f, 0.6f, 0.7f));
    EXPECT_EQ(fog.Start, 2600.0f);
    EXPECT_EQ(fog.End, 4200.0f);
    // Numbers are printed in short form, without trailing zeros or a decimal point for whole
    // values.
    EXPECT_EQ(fog.ToString(), "FogSettings { Color = (0.5, 0.6, 0.7), Start = 2600, End = 4200 }");
}

TEST(FxModesTest, ParseNextAndLabel)
{
    struct Case {
        std::optional<std::string_view> Text;
        std::optional<FxMode> Mode;
    };
    // Case is ignored, but the word must match exactly: a leading space is not trimmed. Empty text
    // and absent text both give no mode, leaving the default to the caller.
    const Case cases[] = {
        {"FULL", FxMode::Full},   {"Low", FxMode::Low},    {"off", FxMode::Off},         {"", std::nullopt},
        {"medium", std::nullopt}, {" full", std::nullopt}, {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FxModes::Parse(c.Text), c.Mode) << (c.Text ? *c.Text : "(none)");

    EXPECT_EQ(FxModes::Next(FxMode::Off), FxMode::Low);
    EXPECT_EQ(FxModes::Next(FxMode::Low), FxMode::Full);
    EXPECT_EQ(FxModes::Next(FxMode::Full), FxMode::Off);
    // A value outside the enum falls back to Off, so the cycle can be entered again from there.
    EXPECT_EQ(FxModes::Next(static_cast<FxMode>(7)), FxMode::Off);

    EXPECT_EQ(FxModes::Label(FxMode::Off), "FX OFF");
    EXPECT_EQ(FxModes::Label(FxMode::Low), "FX LOW (BLOOM + FXAA)");
    EXPECT_EQ(FxModes::Label(FxMode::Full), "FX FULL (BLOOM + RAYS + GRADE + FXAA + SHARPEN)");
}

TEST(CameraFovTest, Compute)
{
    // The neutral vertical view is 60 degrees, so the formulas work with the tangent of its half.
    const float tan30 = std::tan(30.0f * Deg);
    struct Case {
        const char* Name;
        int Width, Height;
        float Scale;
        float Vertical, HalfTan;
    };
    // Below 4:3 the vertical view grows to keep the horizontal one. For 900 x 1600 the half
    // tangent is 0.577 * 1.333 / 0.5625 = 1.368, about 108 degrees in all.
    const float wideTan = tan30 * (4.0f / 3.0f) / (900.0f / 1600.0f);
    // HalfTan is the horizontal half tangent, aspect times vertical half tangent. A zero width or
    // height must not reach the division for the aspect, and NaN needs its own handling because
    // comparisons with it are false and a plain clamp can let it through.
    const Case cases[] = {
        {"16:9 neutral", 1600, 900, 1.0f, 60.0f * Deg, 16.0f / 9.0f * tan30},
        {"portrait keeps the 4:3 horizontal view", 900, 1600, 1.0f, 2.0f * std::atan(wideTan),
         (900.0f / 1600.0f) * wideTan},
        {"height 0 uses 16:9", 1600, 0, 1.0f, 60.0f * Deg, 16.0f / 9.0f * tan30},
        {"scale 3 acts as 1.6", 1600, 900, 3.0f, 2.0f * std::atan(1.6f * tan30), 16.0f / 9.0f * 1.6f * tan30},
        {"scale 0.1 acts as 0.6", 1600, 900, 0.1f, 2.0f * std::atan(0.6f * tan30), 16.0f / 9.0f * 0.6f * tan30},
        {"4:3 is not widened", 1024, 768, 1.0f, 60.0f * Deg, 4.0f / 3.0f * tan30},
        {"width 0 uses 16:9", 0, 900, 1.0f, 60.0f * Deg, 16.0f / 9.0f * tan30},
        {"NaN scale is neutral", 1600, 900, NAN, 60.0f * Deg, 16.0f / 9.0f * tan30},
    };
    for (const auto& c : cases) {
        const auto [vertical, halfTan] = CameraFov::Compute(c.Width, c.Height, c.Scale);
        EXPECT_NEAR(vertical, c.Vertical, 1e-5f) << c.Name;
        EXPECT_NEAR(halfTan, c.HalfTan, 1e-5f) << c.Name;
    }
    // The portrait screen sees horizontally what a 4:3 screen does.
    const float horizontal43 = CameraFov::Compute(1200, 900, 1.0f).second;
    EXPECT_NEAR(CameraFov::Compute(900, 1600, 1.0f).second, horizontal43, 1e-5f);
    // The scale multiplies the tangent, not the angle: 1.6 * 0.577 = 0.924 gives 85.5 degrees,
    // where scaling 60 degrees directly would give 96.
    EXPECT_NEAR(CameraFov::Compute(1600, 900, 1.6f).first, 85.5f * Deg, 0.05f * Deg);
    EXPECT_NEAR(CameraFov::Compute(1600, 900, 0.6f).first, 38.2f * Deg, 0.05f * Deg);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
