// The post-processing chain on Mesa's software OpenGL: its targets at every size, resizing, the
// scene capture for water, which stages each level and switch runs (read back from the programs'
// uniforms), where the picture goes, the timing line, and that frames create no GL objects.
#include "client/rendering/PostFxPipeline.hpp"

#include <regex>
#include <set>
#include <string>
#include <vector>

#include "display/GlTestContext.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using Target = PostFxPipeline::Target;
using Tests::GlTest;
using Tests::OffscreenTarget;

// NamesOf walks this list, so its order fixes the order of the names, and its eleven entries are
// the 11 used to split that vector in the size test. A target added to the pipeline belongs here
// too, and then the size, format and depth rules in that test must cover it.
constexpr Target AllTargets[] = {Target::Scene, Target::WaterCopy, Target::HalfA,    Target::HalfB,
                                 Target::HalfC, Target::QuarterA,  Target::QuarterB, Target::LdrA,
                                 Target::LdrB,  Target::AoRaw,     Target::AoBlurred};

// The defaulted comparison takes width, height and internal format together, so one EXPECT_EQ
// checks all three for a texture.
struct TextureShape {
    GLint Width = 0;
    GLint Height = 0;
    GLint Format = 0;
    friend bool operator==(const TextureShape&, const TextureShape&) = default;
};

// Asks the driver for what level 0 really holds instead of trusting the pipeline's own numbers. It
// uses the GL_TEXTURE_2D binding of the active unit and leaves 0 there, so a caller that needs a
// texture bound must bind it after this call.
TextureShape ShapeOf(std::uint32_t texture)
{
    TextureShape shape;
    glBindTexture(GL_TEXTURE_2D, texture);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &shape.Width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &shape.Height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &shape.Format);
    glBindTexture(GL_TEXTURE_2D, 0);
    return shape;
}

// Every framebuffer and texture name of the pipeline, framebuffers first.
std::vector<std::uint32_t> NamesOf(const PostFxPipeline& fx)
{
    // The order is the same on every call, so two results can be compared directly to see whether
    // any object was replaced. Framebuffers and textures have separate name spaces in OpenGL: the
    // same number may rightly turn up once in each part.
    std::vector<std::uint32_t> names;
    for (Target t : AllTargets)
        names.push_back(fx.TargetOf(t).Framebuffer.Get());
    // A depth texture follows the colour texture of its target. With depth on the scene and the
    // water copy alone, this gives 11 + 2 = 13 texture names after the 11 framebuffer names.
    for (Target t : AllTargets) {
        names.push_back(fx.TargetOf(t).Color.Get());
        if (fx.TargetOf(t).Depth)
            names.push_back(fx.TargetOf(t).Depth.Get());
    }
    return names;
}

// Reads back the value stored in the program object. Uniforms keep their value between draws, so
// this shows what the latest Composite that set it left there, without looking at pixels.
float UniformOf(const PostFxPipeline& fx, const char* program, const char* name)
{
    const GLuint handle = fx.ProgramHandle(program);
    // An unknown uniform name gives location -1, for which glGetUniformfv raises an error and
    // writes nothing. The result then stays -1, a value that none of the tests expects.
    float value = -1.0f;
    glGetUniformfv(handle, glGetUniformLocation(handle, name), &value);
    return value;
}

// The vec3 form of UniformOf. glGetUniformfv writes as many floats as the uniform's type has, so
// the name must belong to a uniform of at most three components.
glm::vec3 Uniform3Of(const PostFxPipeline& fx, const char* program, const char* name)
{
    const GLuint handle = fx.ProgramHandle(program);
    float value[3] = {-1.0f, -1.0f, -1.0f};
    glGetUniformfv(handle, glGetUniformLocation(handle, name), value);
    return {value[0], value[1], value[2]};
}

// Daylight above water, every switch on.
PostFxParams DayParams()
{
    // The tests change single fields of this set, and the stage table expects some of these
    // numbers back: 0.25 as uVignette and 1.1 as uUwCaustic in full mode. Changing them here means
    // changing that table.
    PostFxParams p;
    p.SunUv = {0.5f, 0.7f};
    p.SunStrength = 0.9f;
    p.RayTint = {1.0f, 0.9f, 0.8f};
    p.Ssao = true;
    p.Grade.Vignette = 0.25f;
    p.UnderwaterCaustic = 1.1f;
    return p;
}

// Clears a framebuffer's colour (and depth when it has one).
void ClearTo(std::uint32_t framebuffer, int width, int height, const glm::vec4& colour, float depth = 1.0f)
{
    // The framebuffer stays bound, and the viewport and clear colour stay changed. glClear ignores
    // the viewport but obeys the scissor, so an enabled scissor test would leave part of the
    // target uncleared.
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClearDepth(depth);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Back to the far plane, GL's default, so that a later clear that sets no depth of its own
    // does not inherit this one.
    glClearDepth(1.0);
}

// Returns four floats per pixel, bottom row first: channel c of pixel (x, y) is at (y * width + x)
// * 4 + c. An RGBA8 target gives values from 0 to 1, a half-float target may give more. The
// framebuffer stays bound for drawing as well, so a test that goes on drawing must bind its own
// target again.
std::vector<float> ReadColour(std::uint32_t framebuffer, int width, int height)
{
    std::vector<float> pixels(static_cast<std::size_t>(width * height * 4));
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_FLOAT, pixels.data());
    return pixels;
}

class PostFxPipelineGlTest : public GlTest {};

TEST_F(PostFxPipelineGlTest, TargetsHaveTheirSizesAndFormatsAtEveryWindowSize)
{
    // The window size asked for, then the sizes expected of the full, half and quarter targets.
    struct Case {
        int Width, Height;
        int FullW, FullH, HalfW, HalfH, QuarterW, QuarterH;
    };
    // Sizes are halved and quartered as integers, and no side goes below 1. For 7x5 the half is
    // 3x2 and the quarter 1x1; for -3x9 the width becomes 1 at all three scales while the height
    // goes 9, 4, 2; for 161x90 the quarter height is 90 / 4 = 22.
    for (const Case& c : {Case{0, 0, 1, 1, 1, 1, 1, 1}, Case{7, 5, 7, 5, 3, 2, 1, 1}, Case{-3, 9, 1, 9, 1, 4, 1, 2},
                          Case{161, 90, 161, 90, 80, 45, 40, 22}}) {
        PostFxPipeline fx(c.Width, c.Height);
        const auto where = ::testing::Message() << c.Width << "x" << c.Height;
        EXPECT_EQ(fx.Width(), c.FullW) << where;
        EXPECT_EQ(fx.Height(), c.FullH) << where;
        // An unknown name gives 0, which is what makes the non-zero handles below proof that those
        // programs exist.
        EXPECT_EQ(fx.ProgramHandle("fx-nothing"), 0u);
        for (const char* name : {"fx-bright", "fx-blur", "fx-copy", "fx-sunmask", "fx-radial", "fx-composite",
                                 "fx-fxaa", "fx-sharpen", "fx-ssao", "fx-ssao-blur"})
            EXPECT_NE(fx.ProgramHandle(name), 0u) << name;
        const std::vector<std::uint32_t> names = NamesOf(fx);
        // An ASSERT, because the two ranges below step 11 places into the vector and would run
        // past its end if it were shorter.
        ASSERT_EQ(names.size(), PostFxPipeline::TargetCount + PostFxPipeline::TextureCount);
        // A set drops duplicates, so a full count means that no two targets share an object. The
        // framebuffers and textures go into separate sets because their numbers may coincide.
        EXPECT_EQ(std::set<std::uint32_t>(names.begin(), names.begin() + 11).size(), 11u);
        EXPECT_EQ(std::set<std::uint32_t>(names.begin() + 11, names.end()).size(), 13u);
        for (Target t : AllTargets) {
            // Whatever is neither full nor quarter size counts as half size: the three Half
            // targets and both Ao targets.
            const bool full = t == Target::Scene || t == Target::WaterCopy || t == Target::LdrA || t == Target::LdrB;
            const bool quarter = t == Target::QuarterA || t == Target::QuarterB;
            const bool ldr = t == Target::LdrA || t == Target::LdrB;
            // The Ldr targets have 8 bits per channel; the rest are half floats, which can hold
            // the scene's values above 1.
            const TextureShape expected{full      ? c.FullW
                                        : quarter ? c.QuarterW
                                                  : c.HalfW,
                                        full      ? c.FullH
                                        : quarter ? c.QuarterH
                                                  : c.HalfH,
                                        ldr ? GL_RGBA8 : GL_RGBA16F};
            EXPECT_EQ(ShapeOf(fx.TargetOf(t).Color.Get()), expected) << where << " target " << static_cast<int>(t);
            const bool hasDepth = t == Target::Scene || t == Target::WaterCopy;
            EXPECT_EQ(static_cast<bool>(fx.TargetOf(t).Depth), hasDepth) << static_cast<int>(t);
            if (hasDepth) {
                EXPECT_EQ(ShapeOf(fx.TargetOf(t).Depth.Get()), (TextureShape{c.FullW, c.FullH, GL_DEPTH_COMPONENT24}));
            }
            glBindFramebuffer(GL_FRAMEBUFFER, fx.TargetOf(t).Framebuffer.Get());
            EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
        }
        // HalfA stands for the sampling state. GL_LINEAR as the minifying filter uses no mipmaps,
        // and clamping keeps a sample past one edge from fetching the opposite one.
        glBindTexture(GL_TEXTURE_2D, fx.TargetOf(Target::HalfA).Color.Get());
        GLint filter = 0, wrap = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
        EXPECT_EQ(filter, GL_LINEAR);
        EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
        glBindTexture(GL_TEXTURE_2D, 0);

        // The whole chain runs at that size too.
        OffscreenTarget screen(c.FullW, c.FullH, GL_RGBA8);
        // Composite writes its picture to this framebuffer, so an offscreen target in place of the
        // window lets the test read the result back.
        fx.ScreenFramebuffer = screen.Framebuffer();
        fx.BeginScene(FxMode::Full);
        // Red is above 1 on purpose: the scene target can hold it, and after the chain the first
        // pixel's red must still be clearly bright, even in a 1x1 picture.
        glClearColor(2.0f, 1.0f, 0.5f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        fx.Composite(FxMode::Full, DayParams());
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << where;
        const std::vector<float> picture = ReadColour(screen.Framebuffer(), c.FullW, c.FullH);
        EXPECT_GT(picture[0], 0.5f) << where;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PostFxPipelineGlTest, ResizingToTheSameSizeKeepsEveryTargetAndANewSizeReplacesThemAll)
{
    PostFxPipeline fx(40, 30);
    // Equal names alone would not prove that the targets survived, since a driver may hand a
    // deleted name out again. The colour mark below settles it.
    const std::vector<std::uint32_t> before = NamesOf(fx);
    // A mark in the scene target shows whether it survives.
    ClearTo(fx.TargetOf(Target::Scene).Framebuffer.Get(), 40, 30, {0.25f, 0.5f, 0.75f, 1.0f});
    fx.Resize(40, 30);
    EXPECT_EQ(NamesOf(fx), before);
    EXPECT_FLOAT_EQ(ReadColour(fx.TargetOf(Target::Scene).Framebuffer.Get(), 40, 30)[1], 0.5f);

    fx.Resize(64, 18);
    // The resize leaves the window's framebuffer bound with the new viewport.
    GLint bound = -1;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(bound, 0);
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 64);
    EXPECT_EQ(viewport[3], 18);
    EXPECT_EQ(fx.Width(), 64);
    EXPECT_EQ(fx.Height(), 18);
    // Just the number of names is compared here: after deletion the new objects may receive the
    // old names, so different names cannot be demanded.
    EXPECT_EQ(NamesOf(fx).size(), before.size());
    for (Target t : AllTargets) {
        const TextureShape shape = ShapeOf(fx.TargetOf(t).Color.Get());
        // Full, half and quarter of 64x18; the quarter height is 18 / 4 = 4 in integers.
        const bool sized = (shape.Width == 64 && shape.Height == 18) || (shape.Width == 32 && shape.Height == 9) ||
                           (shape.Width == 16 && shape.Height == 4);
        EXPECT_TRUE(sized) << static_cast<int>(t) << ": " << shape.Width << "x" << shape.Height;
    }
    // Made anew: cleared to opaque black, the mark gone.
    const std::vector<float> scene = ReadColour(fx.TargetOf(Target::Scene).Framebuffer.Get(), 64, 18);
    EXPECT_EQ(scene[0], 0.0f);
    EXPECT_EQ(scene[1], 0.0f);
    EXPECT_EQ(scene[3], 1.0f);

    // Dispose gives up the targets and the programs, so even a name that was valid before now
    // yields 0. The second call checks that disposing twice does no harm.
    fx.Dispose();
    EXPECT_FALSE(fx.HasTargets());
    EXPECT_EQ(fx.ProgramHandle("fx-composite"), 0u);
    fx.Dispose();
}

TEST_F(PostFxPipelineGlTest, TheSceneTargetAtLowAndFullTheWindowAtOffAndTheWaterCopyTakesColourAndDepth)
{
    PostFxPipeline fx(16, 8);
    OffscreenTarget screen(16, 8, GL_RGBA8);
    fx.ScreenFramebuffer = screen.Framebuffer();
    GLint bound = -1;
    // Off comes last, which leaves the screen bound after the loop; the scene target has to be
    // bound again before the clear below.
    for (const auto& [mode, expected] : {std::pair{FxMode::Low, fx.TargetOf(Target::Scene).Framebuffer.Get()},
                                         std::pair{FxMode::Full, fx.TargetOf(Target::Scene).Framebuffer.Get()},
                                         std::pair{FxMode::Off, screen.Framebuffer()}}) {
        fx.BeginScene(mode);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
        EXPECT_EQ(static_cast<std::uint32_t>(bound), expected) << static_cast<int>(mode);
    }

    fx.BeginScene(FxMode::Low);
    glClearColor(3.0f, 0.5f, 0.25f, 1.0f);
    glClearDepth(0.625);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glClearDepth(1.0);
    // Off copies nothing.
    fx.CaptureSceneForWater(FxMode::Off);
    // The scene's red is 3 at this point, so a copy made in spite of Off would show. Reading binds
    // the water copy, hence the BeginScene that follows.
    EXPECT_EQ(ReadColour(fx.TargetOf(Target::WaterCopy).Framebuffer.Get(), 16, 8)[0], 0.0f);
    fx.BeginScene(FxMode::Low);
    // A wrong viewport on purpose: the capture has to set the full 16x8 again, along with the
    // scene framebuffer, because the frame goes on drawing into the scene afterwards.
    glViewport(0, 0, 3, 3);
    fx.CaptureSceneForWater(FxMode::Low);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<std::uint32_t>(bound), fx.TargetOf(Target::Scene).Framebuffer.Get());
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 16);
    EXPECT_EQ(viewport[3], 8);
    EXPECT_EQ(fx.WaterSceneColor(), fx.TargetOf(Target::WaterCopy).Color.Get());
    EXPECT_EQ(fx.WaterSceneDepth(), fx.TargetOf(Target::WaterCopy).Depth.Get());
    const std::vector<float> copy = ReadColour(fx.TargetOf(Target::WaterCopy).Framebuffer.Get(), 16, 8);
    EXPECT_FLOAT_EQ(copy[0], 3.0f); // half floats keep values above 1
    // Index (16 * 8 - 1) * 4 + 2 = 510 is the blue of the last pixel, top right. Together with the
    // first pixel it shows that the copy reaches both corners.
    EXPECT_FLOAT_EQ(copy[(16 * 8 - 1) * 4 + 2], 0.25f);
    float depth = 0.0f;
    glBindFramebuffer(GL_FRAMEBUFFER, fx.TargetOf(Target::WaterCopy).Framebuffer.Get());
    // ReadColour fetches colour alone, so the depth is read directly. The small tolerance allows
    // for the rounding of a 24-bit depth.
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    EXPECT_NEAR(depth, 0.625f, 1e-5f);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PostFxPipelineGlTest, TheStagesThatRunShowInTheProgramsUniforms)
{
    PostFxPipeline fx(32, 32);
    OffscreenTarget screen(32, 32, GL_RGBA8);
    fx.ScreenFramebuffer = screen.Framebuffer();
    // Change edits a fresh DayParams for its case; the floats are the composite uniforms expected
    // afterwards. The lambdas in the table capture nothing, which lets them convert to this plain
    // function pointer.
    struct Case {
        const char* Name;
        FxMode Mode;
        void (*Change)(PostFxParams&);
        float RaysOn, SsaoOn, Bloom, Vignette, Caustic;
    };
    // The low case leaves the parameters untouched: the level alone turns shafts, occlusion,
    // vignette and caustic to 0 and keeps bloom at 0.62. In full mode above water, a sun strength
    // of 0 is enough to stop the shafts while the other values stay.
    const Case cases[] = {
        {"full, daylight", FxMode::Full, [](PostFxParams&) {}, 1.0f, 1.0f, 0.62f, 0.25f, 1.1f},
        {"low with the shaft switch on", FxMode::Low, [](PostFxParams&) {}, 0.0f, 0.0f, 0.62f, 0.0f, 0.0f},
        {"full, sun down above water", FxMode::Full, [](PostFxParams& p) { p.SunStrength = 0.0f; }, 0.0f, 1.0f, 0.62f,
         0.25f, 1.1f},
        {"full, bloom and occlusion off", FxMode::Full,
         [](PostFxParams& p) {
             p.Bloom = false;
             p.Ssao = false;
         },
         1.0f, 0.0f, 0.0f, 0.25f, 1.1f},
    };
    for (const Case& c : cases) {
        PostFxParams p = DayParams();
        c.Change(p);
        fx.BeginScene(c.Mode);
        // The colour does not matter here, because this test judges the uniforms and not the
        // picture.
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        fx.Composite(c.Mode, p);
        EXPECT_FLOAT_EQ(UniformOf(fx, "fx-composite", "uRaysOn"), c.RaysOn) << c.Name;
        EXPECT_FLOAT_EQ(UniformOf(fx, "fx-composite", "uSsaoOn"), c.SsaoOn) << c.Name;
        EXPECT_FLOAT_EQ(UniformOf(fx, "fx-composite", "uBloomStrength"), c.Bloom) << c.Name;
        EXPECT_FLOAT_EQ(UniformOf(fx, "fx-composite", "uVignette"), c.Vignette) << c.Name;
        EXPECT_FLOAT_EQ(UniformOf(fx, "fx-composite", "uUwCaustic"), c.Caustic) << c.Name;
    }

    // Under water at night the shafts run from the whole surface with the water's tint.
    PostFxParams night = DayParams();
    night.SunStrength = 0.0f;
    night.Underwater = 1.0f;
    night.UnderwaterRays = 0.9f;
    // A black tint makes the pipeline fall back to its own water colour (0.1, 0.34, 0.42), which
    // the checks below look for.
    night.UnderwaterTint = glm::vec3(0.0f);
    fx.Composite(FxMode::Full, night);
    EXPECT_FLOAT_EQ(UniformOf(fx, "fx-composite", "uRaysOn"), 1.0f);
    EXPECT_FLOAT_EQ(UniformOf(fx, "fx-sunmask", "uUnderwater"), 1.0f);
    EXPECT_FLOAT_EQ(UniformOf(fx, "fx-radial", "uStrength"), 0.9f);
    const glm::vec3 tint = Uniform3Of(fx, "fx-radial", "uTint");
    // The shafts take the fallback colour times 3.2, so green is 0.34 * 3.2 = 1.088. The
    // composite's wash further down takes the same colour unscaled, 0.34.
    EXPECT_FLOAT_EQ(tint.x, 0.1f * 3.2f);
    EXPECT_FLOAT_EQ(tint.y, 0.34f * 3.2f);
    EXPECT_FLOAT_EQ(tint.z, 0.42f * 3.2f);
    const glm::vec3 wash = Uniform3Of(fx, "fx-composite", "uUwTint");
    EXPECT_FLOAT_EQ(wash.y, 0.34f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PostFxPipelineGlTest, OffLeavesTheWindowAloneAndTheChainRestoresTheSceneState)
{
    PostFxPipeline fx(8, 8);
    OffscreenTarget screen(8, 8, GL_RGBA8);
    fx.ScreenFramebuffer = screen.Framebuffer();
    // The window gets a colour and the scene black, so a picture copied over in Off mode would
    // pull the blue from 0.6 down to 0.
    ClearTo(screen.Framebuffer(), 8, 8, {0.2f, 0.4f, 0.6f, 1.0f});
    ClearTo(fx.TargetOf(Target::Scene).Framebuffer.Get(), 8, 8, {0.0f, 0.0f, 0.0f, 1.0f});
    fx.Composite(FxMode::Off, DayParams());
    EXPECT_FALSE(fx.LastPlan().Runs);
    EXPECT_NEAR(ReadColour(screen.Framebuffer(), 8, 8)[2], 0.6f, 0.01f);

    // Both are on when the chain starts and must be on when it ends, as the next scene's drawing
    // depends on them.
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_CULL_FACE);
    // Unit 3 differs from what is expected afterwards: the chain leaves unit 0 active and does not
    // go back to the caller's unit.
    glActiveTexture(GL_TEXTURE3);
    fx.Composite(FxMode::Low, DayParams());
    EXPECT_TRUE(fx.LastPlan().Runs);
    // A black scene through the chain is black on screen.
    EXPECT_NEAR(ReadColour(screen.Framebuffer(), 8, 8)[2], 0.0f, 0.01f);
    EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
    EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
    GLint value = -1;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &value);
    EXPECT_EQ(value, 0);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &value);
    EXPECT_EQ(value, GL_TEXTURE0);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &value);
    EXPECT_EQ(static_cast<std::uint32_t>(value), screen.Framebuffer());
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PostFxPipelineGlTest, WithoutFxaaAndSharpeningTheCompositeIsCopiedToTheScreenAsItIs)
{
    PostFxPipeline fx(24, 16);
    OffscreenTarget screen(24, 16, GL_RGBA8);
    fx.ScreenFramebuffer = screen.Framebuffer();
    // A hard vertical edge, which FXAA and sharpening would both change.
    fx.BeginScene(FxMode::Full);
    glClearColor(0.05f, 0.05f, 0.05f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    // Columns 0 to 10 become bright and 11 to 23 stay dark, so the edge runs between columns 10
    // and 11.
    glScissor(0, 0, 11, 16);
    glClearColor(0.9f, 0.8f, 0.7f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    PostFxParams p = DayParams();
    p.Fxaa = false;
    p.Sharpen = false;
    p.GodRays = false;
    fx.Composite(FxMode::Full, p);
    EXPECT_TRUE(fx.LastPlan().FinalCopy);
    const std::vector<float> ldr = ReadColour(fx.TargetOf(Target::LdrA).Framebuffer.Get(), 24, 16);
    const std::vector<float> shown = ReadColour(screen.Framebuffer(), 24, 16);
    // Exact equality is fair because both targets are RGBA8 and of the same size, so a plain copy
    // has nothing to round or filter.
    EXPECT_EQ(shown, ldr);

    // Sharpening alone reads LDR A and changes the pixels beside the edge.
    p.Sharpen = true;
    // The scene target still holds the same edge, so the composite is made from the same input,
    // and ldr is a copy in memory that this run cannot overwrite.
    fx.Composite(FxMode::Full, p);
    EXPECT_NE(ReadColour(screen.Framebuffer(), 24, 16), ldr);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PostFxPipelineGlTest, UnderWaterTheGreySceneTurnsToTheWatersColourAndFadesWithRange)
{
    PostFxPipeline fx(32, 32);
    OffscreenTarget screen(32, 32, GL_RGBA8);
    fx.ScreenFramebuffer = screen.Framebuffer();
    // A grey surface near the eye in the left half, farther away in the right half.
    fx.BeginScene(FxMode::Full);
    glEnable(GL_SCISSOR_TEST);
    // Both halves get the same grey and differ in depth alone, so any difference between them in
    // the result comes from range. The scissor limits the depth clear as well as the colour clear.
    for (const auto& [x, depth] : {std::pair{0, 0.2f}, std::pair{16, 0.9f}}) {
        glScissor(x, 0, 16, 32);
        glClearColor(0.5f, 0.5f, 0.5f, 1.0f);
        glClearDepth(depth);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
    glClearDepth(1.0);
    PostFxParams p = DayParams();
    p.Underwater = 1.0f;
    p.UnderwaterFog = 0.045f;
    p.UnderwaterCaustic = 1.1f;
    p.UnderwaterRays = 0.9f;
    p.UnderwaterTint = {0.06f, 0.3f, 0.36f};
    // Positions are clip space scaled by 40 voxels, so the deeper half lies farther from the eye.
    p.InvViewProj = glm::mat4(40.0f);
    // glm::mat4(40.0f) puts 40 in w too, and dividing by w would cancel the scaling. With w at 1
    // the factor of 40 remains.
    p.InvViewProj[3][3] = 1.0f;
    fx.Composite(FxMode::Full, p);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<float> shown = ReadColour(screen.Framebuffer(), 32, 32);
    const auto at = [&](int x, int y) { return &shown[static_cast<std::size_t>((y * 32 + x) * 4)]; };
    // Columns 8 and 24 lie in the middle of the halves, well away from the seam at column 16.
    for (int x : {8, 24}) {
        const float* c = at(x, 16);
        // The scene began with equal channels, so green and blue standing above red can come from
        // the water alone.
        EXPECT_GT(c[1], c[0] + 0.05f) << x;
        EXPECT_GT(c[2], c[0] + 0.05f) << x;
    }
    // The far half has lost more of its grey to the water.
    const float nearGrey = at(8, 16)[0];
    // Red is compared because the tint holds the least of it (0.06), so it shows the loss of the
    // scene's grey most plainly.
    const float farGrey = at(24, 16)[0];
    EXPECT_LT(farGrey, nearGrey);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PostFxPipelineGlTest, FramesCreateNoGlObjects)
{
    PostFxPipeline fx(20, 12);
    OffscreenTarget screen(20, 12, GL_RGBA8);
    fx.ScreenFramebuffer = screen.Framebuffer();
    const std::vector<std::uint32_t> names = NamesOf(fx);
    // Makes one texture, one framebuffer and one vertex array, notes their names and deletes them
    // again. Objects of other kinds, such as buffers, are not watched by this probe.
    const auto nextNames = [] {
        std::array<GLuint, 3> probe{};
        glGenTextures(1, &probe[0]);
        glGenFramebuffers(1, &probe[1]);
        glGenVertexArrays(1, &probe[2]);
        glDeleteTextures(1, &probe[0]);
        glDeleteFramebuffers(1, &probe[1]);
        glDeleteVertexArrays(1, &probe[2]);
        return probe;
    };
    // The driver may hand out new names after every deletion: the step between two probes is
    // what a frame that makes nothing leaves.
    const auto first = nextNames();
    const auto second = nextNames();
    PostFxParams p = DayParams();
    for (int frame = 0; frame < 3; ++frame) {
        fx.BeginScene(FxMode::Full);
        fx.CaptureSceneForWater(FxMode::Full);
        fx.Composite(FxMode::Full, p);
        fx.Resize(20, 12);
    }
    const auto after = nextNames();
    // A driver that counts upwards might give 7, 8 and then 9; an object made in between would
    // turn the 9 into 10. One that reuses names gives 7, 7, 7, and an object still alive would
    // push the last to 8. In both cases the two steps differ.
    for (std::size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i] - second[i], second[i] - first[i]) << "object kind " << i;
    EXPECT_EQ(NamesOf(fx), names);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

TEST_F(PostFxPipelineGlTest, TimingTheWholeChainPrintsItsLineEveryThirtyFrames)
{
    PostFxPipeline fx(64, 48, PostFxTiming::Mode::Total);
    OffscreenTarget screen(64, 48, GL_RGBA8);
    fx.ScreenFramebuffer = screen.Framebuffer();
    ::testing::internal::CaptureStdout();
    // One frame short of the thirty that make a line, so nothing may be printed yet.
    for (int frame = 0; frame < 29; ++frame)
        fx.Composite(FxMode::Low, DayParams());
    const std::string early = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(early, "");
    ::testing::internal::CaptureStdout();
    // The thirtieth frame prints. The Off frame after it must add nothing, since regex_match has
    // to cover the whole output and allows a single line.
    fx.Composite(FxMode::Low, DayParams());
    fx.Composite(FxMode::Off, DayParams());
    const std::string line = ::testing::internal::GetCapturedStdout();
    const std::regex form(R"(\[KESFX_TIMING 64x48\] post-total=(\d+\.\d{3})ms  TOTAL=(\d+\.\d{3})ms\n)");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(line, match, form)) << line;
    // Total mode times the chain as one section, so the sum has to be the same number, down to the
    // printed digits.
    EXPECT_EQ(match[1].str(), match[2].str());

    // A second pipeline counts its own frames from zero, so thirty of them give exactly one line.
    PostFxPipeline stages(64, 48, PostFxTiming::Mode::Stages);
    stages.ScreenFramebuffer = screen.Framebuffer();
    ::testing::internal::CaptureStdout();
    for (int frame = 0; frame < 30; ++frame)
        stages.Composite(FxMode::Low, DayParams());
    const std::string split = ::testing::internal::GetCapturedStdout();
    // The line names all six stages in this order even at Low, where the shafts and the occlusion
    // are off.
    EXPECT_TRUE(
        std::regex_match(split, std::regex(R"(\[KESFX_TIMING 64x48\] bloom=\d+\.\d{3}ms  godrays=\d+\.\d{3}ms  )"
                                           R"(ssao=\d+\.\d{3}ms  composite\+grade=\d+\.\d{3}ms  )"
                                           R"(fxaa=\d+\.\d{3}ms  sharpen=\d+\.\d{3}ms  TOTAL=\d+\.\d{3}ms\n)")))
        << split;
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
