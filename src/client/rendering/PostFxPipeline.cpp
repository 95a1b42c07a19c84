/*
 * Renders the scene into an offscreen half-float target and turns it into the screen image through
 * a chain of full-screen passes. BeginScene redirects drawing to that target, CaptureSceneForWater
 * can copy it partway through the frame, and Composite then runs bloom, light shafts, ambient
 * occlusion, grading, antialiasing and sharpening as PostFxPlan selects them. The passes share one
 * pool of targets and some are reused within a frame, so their order matters. Resize rebuilds the
 * pool, and without it the frame methods fall back to the screen or do nothing.
 */
#include "client/rendering/PostFxPipeline.hpp"

#include <algorithm>
#include <string>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

#include "client/rendering/PostFxShaders.hpp"
#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// Pairs a program's lookup name with the function that builds its fragment source. Holding a
// function instead of text delays that work until the constructor runs.
struct PostFxProgramSpec {
    std::string_view Name;
    std::string (*Fragment)();
};

// In the order of the pipeline's program slots.
constexpr std::array<PostFxProgramSpec, 10> PostFxProgramSpecs{{
    {"fx-bright", &PostFxShaders::BrightSource},
    {"fx-blur", &PostFxShaders::BlurSource},
    {"fx-copy", &PostFxShaders::CopySource},
    {"fx-sunmask", &PostFxShaders::SunMaskSource},
    {"fx-radial", &PostFxShaders::RadialSource},
    {"fx-composite", &PostFxShaders::CompositeSource},
    {"fx-fxaa", &PostFxShaders::FxaaSource},
    {"fx-sharpen", &PostFxShaders::SharpenSource},
    {"fx-ssao", &PostFxShaders::SsaoSource},
    {"fx-ssao-blur", &PostFxShaders::SsaoBlurSource},
}};

enum class PostFxTargetSize { Full, Half, Quarter };

// HalfFloat picks RGBA16F over RGBA8, so colours above 1 survive until the composite has graded
// them. Depth asks for a depth texture, not a renderbuffer, because later passes sample it.
struct PostFxTargetSpec {
    PostFxTargetSize Size;
    bool HalfFloat;
    bool Depth;
};

// In the order of PostFxPipeline::Target.
constexpr std::array<PostFxTargetSpec, PostFxPipeline::TargetCount> PostFxTargetSpecs{{
    {PostFxTargetSize::Full, true, true},     // scene
    {PostFxTargetSize::Full, true, true},     // water copy
    {PostFxTargetSize::Half, true, false},    // half A
    {PostFxTargetSize::Half, true, false},    // half B
    {PostFxTargetSize::Half, true, false},    // half C
    {PostFxTargetSize::Quarter, true, false}, // quarter A
    {PostFxTargetSize::Quarter, true, false}, // quarter B
    {PostFxTargetSize::Full, false, false},   // LDR A
    {PostFxTargetSize::Full, false, false},   // LDR B
    {PostFxTargetSize::Half, true, false},    // AO raw
    {PostFxTargetSize::Half, true, false},    // AO blurred
}};

// Works on the texture currently bound to GL_TEXTURE_2D. Only level 0 gets storage, so the level
// range and the non-mipmap filter are needed for the texture to count as complete. Clamping keeps
// samples past one edge from picking up the opposite edge.
void SetPostFxTextureParameters()
{
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

// glUniform calls write to the program in use, so the given program must already be current.
void SetPostFxVec3(ShaderProgram& program, std::string_view name, const glm::vec3& v)
{
    glUniform3f(program.Location(name), v.x, v.y, v.z);
}

// glFinish waits until the GPU has completed the work issued so far, so the timestamp, in
// nanoseconds, includes it. The wait stalls the frame, which is why TimingPoint checks the timing
// mode first.
std::int64_t PostFxGpuTimestamp()
{
    glFinish();
    GLint64 now = 0;
    glGetInteger64v(GL_TIMESTAMP, &now);
    return now;
}

} // namespace

PostFxPipeline::PostFxPipeline(int width, int height, PostFxTiming::Mode timing)
    : m_vertexArray(GlVertexArray::Create()),
      m_timing(timing)
{
    // One vertex shader serves the whole chain; the programs differ in their fragment stage.
    const std::string vertex = PostFxShaders::VertexSource();
    for (std::size_t i = 0; i < PostFxProgramSpecs.size(); ++i)
        m_programs[i].emplace(vertex, PostFxProgramSpecs[i].Fragment(), PostFxProgramSpecs[i].Name);
    // Target creation can throw, and the constructor then fails with it.
    Resize(width, height);
}

// Finds the slot by a linear search of the name table. An unknown name and a program already
// disposed both give 0, which is GL's value for no program.
std::uint32_t PostFxPipeline::ProgramHandle(std::string_view name) const
{
    for (std::size_t i = 0; i < PostFxProgramSpecs.size(); ++i)
        if (PostFxProgramSpecs[i].Name == name && m_programs[i])
            return m_programs[i]->Handle();
    return 0;
}

void PostFxPipeline::Resize(int width, int height)
{
    // A minimised window can report a size of 0. Raising it to 1 keeps the textures valid and the
    // divisions by width and height in later passes finite.
    width = std::max(width, 1);
    height = std::max(height, 1);
    if (m_hasTargets && width == m_width && height == m_height)
        return;
    // The old targets go first, so two full sets don't occupy GPU memory at once. The new size
    // must be stored before CreateTargets, which reads it from the members.
    ReleaseTargets();
    m_width = width;
    m_height = height;
    CreateTargets();
}

// Builds the pool from the spec table, whose index is also the Target value. On return the screen
// framebuffer is bound with a full-size viewport.
void PostFxPipeline::CreateTargets()
{
    for (std::size_t i = 0; i < TargetCount; ++i) {
        const PostFxTargetSpec& targetSpec = PostFxTargetSpecs[i];
        TargetInfo& target = m_targets[i];
        target.Width = targetSpec.Size == PostFxTargetSize::Full   ? m_width
                       : targetSpec.Size == PostFxTargetSize::Half ? HalfSize(m_width)
                                                                   : QuarterSize(m_width);
        target.Height = targetSpec.Size == PostFxTargetSize::Full   ? m_height
                        : targetSpec.Size == PostFxTargetSize::Half ? HalfSize(m_height)
                                                                    : QuarterSize(m_height);
        target.Color = GlTexture::Create();
        glBindTexture(GL_TEXTURE_2D, target.Color.Get());
        // The null pointer reserves storage without uploading pixels; format and type must still
        // form a valid pair.
        glTexImage2D(GL_TEXTURE_2D, 0, targetSpec.HalfFloat ? GL_RGBA16F : GL_RGBA8, target.Width, target.Height, 0,
                     GL_RGBA, targetSpec.HalfFloat ? GL_HALF_FLOAT : GL_UNSIGNED_BYTE, nullptr);
        SetPostFxTextureParameters();
        if (targetSpec.Depth) {
            target.Depth = GlTexture::Create();
            glBindTexture(GL_TEXTURE_2D, target.Depth.Get());
            glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, target.Width, target.Height, 0, GL_DEPTH_COMPONENT,
                         GL_UNSIGNED_INT, nullptr);
            SetPostFxTextureParameters();
        }
        glBindTexture(GL_TEXTURE_2D, 0);
        target.Framebuffer = GlFramebuffer::Create();
        glBindFramebuffer(GL_FRAMEBUFFER, target.Framebuffer.Get());
        glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.Color.Get(), 0);
        if (targetSpec.Depth)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, target.Depth.Get(), 0);
        // On failure the framebuffer is unbound and the targets built so far are released before
        // the throw. ReleaseTargets clears m_hasTargets, so a caller that catches the error can
        // still draw straight to the screen.
        if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            ReleaseTargets();
            const Target which = static_cast<Target>(i);
            throw Core::InvalidOperationError(which == Target::Scene       ? "PostFx scene FBO incomplete"
                                              : which == Target::WaterCopy ? "PostFx water-copy FBO incomplete"
                                                                           : "PostFx color FBO incomplete");
        }
        // New texture storage has undefined contents. Clearing it matters because the composite
        // binds the shaft and occlusion textures even in frames where their passes were skipped.
        glViewport(0, 0, target.Width, target.Height);
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glBindFramebuffer(GL_FRAMEBUFFER, ScreenFramebuffer);
    glViewport(0, 0, m_width, m_height);
    m_hasTargets = true;
}

void PostFxPipeline::ReleaseTargets()
{
    // Framebuffers go before their textures, so no framebuffer is left referring to a deleted
    // attachment.
    for (TargetInfo& target : m_targets) {
        target.Framebuffer.Reset();
        target.Color.Reset();
        target.Depth.Reset();
    }
    m_hasTargets = false;
}

// Draws that follow land in the scene target, or on the screen when effects are off or the targets
// are missing. The screen branch leaves the viewport as it was.
void PostFxPipeline::BeginScene(FxMode mode)
{
    if (mode == FxMode::Off || !m_hasTargets) {
        glBindFramebuffer(GL_FRAMEBUFFER, ScreenFramebuffer);
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, m_targets[Index(Target::Scene)].Framebuffer.Get());
    glViewport(0, 0, m_width, m_height);
}

// Copies colour and depth so that later draws can sample the scene while still rendering into it;
// sampling a texture attached to the bound framebuffer is undefined in GL.
void PostFxPipeline::CaptureSceneForWater(FxMode mode)
{
    if (mode == FxMode::Off || !m_hasTargets)
        return;
    const std::uint32_t scene = m_targets[Index(Target::Scene)].Framebuffer.Get();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, scene);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, m_targets[Index(Target::WaterCopy)].Framebuffer.Get());
    // Depth can be blitted only with GL_NEAREST and between matching depth formats, so Scene and
    // WaterCopy must keep the same spec.
    glBlitFramebuffer(0, 0, m_width, m_height, 0, 0, m_width, m_height, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT,
                      GL_NEAREST);
    // Binding GL_FRAMEBUFFER sets both the read and the draw binding, so rendering carries on in
    // the scene target.
    glBindFramebuffer(GL_FRAMEBUFFER, scene);
    glViewport(0, 0, m_width, m_height);
}

// Sets the framebuffer, viewport and program for one pass. Call it before setting uniforms, since
// they go to the program in use. The slot must hold a program, so it can't be called after
// Dispose.
ShaderProgram& PostFxPipeline::BeginPass(ProgramId program, std::uint32_t framebuffer, int width, int height)
{
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
    ShaderProgram& shader = *m_programs[program];
    glUseProgram(shader.Handle());
    return shader;
}

// Takes the viewport from the target itself, so a half or quarter size pass covers exactly its own
// texture.
void PostFxPipeline::BeginPass(ProgramId program, Target target)
{
    const TargetInfo& info = m_targets[Index(target)];
    BeginPass(program, info.Framebuffer.Get(), info.Width, info.Height);
}

// Leaves the given unit active, which is why Composite selects unit 0 again when it ends.
void PostFxPipeline::BindTexture(std::uint32_t unit, std::uint32_t texture) const
{
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, texture);
}

// One triangle covers the screen. No vertex buffer is set up, but a core profile still needs a
// vertex array bound, so Composite binds the empty m_vertexArray first.
void PostFxPipeline::Draw() const
{
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

// Blurs a target in place, destroying what the scratch target held. The two must be different,
// since a pass can't read the texture it writes, and of equal size, since both directions use the
// source's texel size.
void PostFxPipeline::Blur(Target source, Target scratch)
{
    // Horizontal into the scratch target, then vertical back into the source.
    ShaderProgram& blur = *m_programs[BlurPass];
    const TargetInfo& info = m_targets[Index(source)];
    const glm::vec2 texel(1.0f / static_cast<float>(info.Width), 1.0f / static_cast<float>(info.Height));
    BeginPass(BlurPass, scratch);
    BindTexture(0, info.Color.Get());
    glUniform1i(blur.Location("uTex"), 0);
    glUniform2f(blur.Location("uDir"), texel.x, 0.0f);
    Draw();
    BeginPass(BlurPass, source);
    BindTexture(0, m_targets[Index(scratch)].Color.Get());
    // uTex still holds 0 from the first pass, because uniform values stay with the program; only
    // the direction changes.
    glUniform2f(blur.Location("uDir"), 0.0f, texel.y);
    Draw();
}

// Charges the time since the previous point to the named stage, while an empty name just restarts
// the clock. Nanoseconds become milliseconds: a gap of 2,500,000 gives 2.5.
void PostFxPipeline::TimingPoint(std::string_view stage)
{
    if (!m_timing.On())
        return;
    const std::int64_t now = PostFxGpuTimestamp();
    if (!stage.empty())
        m_timing.Add(stage, static_cast<double>(now - m_lastTimestamp) / 1.0e6);
    m_lastTimestamp = now;
}

// Runs the chain on the finished scene. The plan is stored before the early return, so m_lastPlan
// also describes frames in which nothing runs.
void PostFxPipeline::Composite(FxMode mode, const PostFxParams& p)
{
    const PostFxPlan plan = PostFxPlan::For(mode, p);
    m_lastPlan = plan;
    if (!plan.Runs || !m_hasTargets)
        return;
    const bool stages = m_timing.Timing() == PostFxTiming::Mode::Stages;
    // Acts in Stages mode only, so Total mode waits for the GPU just at the start and the end of
    // the chain.
    const auto stage = [&](std::string_view name) {
        if (stages)
            TimingPoint(name);
    };
    const TargetInfo& scene = m_targets[Index(Target::Scene)];
    const float aspect = static_cast<float>(m_width) / static_cast<float>(m_height);

    // Full-screen passes must not be rejected by depth or facing; with the test off, the depth
    // buffer isn't written either.
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glBindVertexArray(m_vertexArray.Get());
    // Starts the clock. The wait inside also completes the scene's own GPU work, so that isn't
    // charged to bloom.
    TimingPoint({});

    // Bloom: the bright pass at half size, blurred there and again at a quarter.
    {
        // This block has no switch in the plan; bloom is weighted later through uBloomStrength.
        // The threshold of 1.0 is useful because the scene target can hold colours brighter than
        // 1.
        ShaderProgram& bright =
            BeginPass(BrightPass, m_targets[Index(Target::HalfA)].Framebuffer.Get(),
                      m_targets[Index(Target::HalfA)].Width, m_targets[Index(Target::HalfA)].Height);
        BindTexture(0, scene.Color.Get());
        glUniform1i(bright.Location("uTex"), 0);
        glUniform1f(bright.Location("uThreshold"), 1.0f);
        Draw();
        Blur(Target::HalfA, Target::HalfB);
        // The already blurred half-size image is shrunk and blurred again. A quarter-size texel
        // spans about two half-size ones, so the same blur reaches roughly twice as far and gives
        // a wider glow.
        BeginPass(CopyPass, Target::QuarterA);
        BindTexture(0, m_targets[Index(Target::HalfA)].Color.Get());
        glUniform1i(m_programs[CopyPass]->Location("uTex"), 0);
        Draw();
        Blur(Target::QuarterA, Target::QuarterB);
    }
    stage("bloom");

    if (plan.Shafts) {
        // HalfB was the bloom's scratch target and is free by now. HalfA still holds the bloom
        // that the composite needs, so the shafts end up in HalfC.
        BeginPass(SunMaskPass, Target::HalfB);
        ShaderProgram& mask = *m_programs[SunMaskPass];
        BindTexture(0, scene.Color.Get());
        BindTexture(1, scene.Depth.Get());
        glUniform1i(mask.Location("uTex"), 0);
        glUniform1i(mask.Location("uDepth"), 1);
        glUniform2f(mask.Location("uSunUv"), p.SunUv.x, p.SunUv.y);
        glUniform1f(mask.Location("uAspect"), aspect);
        glUniform1f(mask.Location("uUnderwater"), plan.UnderwaterShafts ? 1.0f : 0.0f);
        Draw();
        BeginPass(RadialPass, Target::HalfC);
        ShaderProgram& radial = *m_programs[RadialPass];
        BindTexture(0, m_targets[Index(Target::HalfB)].Color.Get());
        glUniform1i(radial.Location("uTex"), 0);
        glUniform2f(radial.Location("uSunUv"), p.SunUv.x, p.SunUv.y);
        SetPostFxVec3(radial, "uTint", plan.ShaftTint);
        glUniform1f(radial.Location("uStrength"), plan.ShaftStrength);
        Draw();
    }
    // Called even when the block was skipped, so the clock moves on and the next stage is measured
    // from here.
    stage("godrays");

    if (plan.Ssao) {
        const TargetInfo& raw = m_targets[Index(Target::AoRaw)];
        // Both occlusion passes work at half size and share this texel size, though the depth they
        // read is full size.
        const glm::vec2 texel(1.0f / static_cast<float>(raw.Width), 1.0f / static_cast<float>(raw.Height));
        BeginPass(SsaoPass, Target::AoRaw);
        ShaderProgram& ssao = *m_programs[SsaoPass];
        BindTexture(0, scene.Depth.Get());
        glUniform1i(ssao.Location("uDepth"), 0);
        glUniform2f(ssao.Location("uTexel"), texel.x, texel.y);
        glUniform1f(ssao.Location("uNear"), p.Near);
        glUniform1f(ssao.Location("uFar"), p.Far);
        glUniform1f(ssao.Location("uAspect"), aspect);
        Draw();
        BeginPass(SsaoBlurPass, Target::AoBlurred);
        ShaderProgram& blur = *m_programs[SsaoBlurPass];
        BindTexture(0, raw.Color.Get());
        BindTexture(1, scene.Depth.Get());
        glUniform1i(blur.Location("uTex"), 0);
        glUniform1i(blur.Location("uDepth"), 1);
        glUniform2f(blur.Location("uTexel"), texel.x, texel.y);
        glUniform1f(blur.Location("uNear"), p.Near);
        glUniform1f(blur.Location("uFar"), p.Far);
        Draw();
    }
    stage("ssao");

    {
        BeginPass(CompositePass, Target::LdrA);
        ShaderProgram& c = *m_programs[CompositePass];
        BindTexture(0, scene.Color.Get());
        BindTexture(1, m_targets[Index(Target::HalfA)].Color.Get());
        BindTexture(2, m_targets[Index(Target::QuarterA)].Color.Get());
        BindTexture(3, m_targets[Index(Target::HalfC)].Color.Get());
        // Without occlusion, AoRaw stands in to keep unit 4 bound to a valid texture, and uSsaoOn
        // is sent as 0. HalfC is likewise bound without shafts, with uRaysOn at 0.
        BindTexture(4, m_targets[Index(plan.Ssao ? Target::AoBlurred : Target::AoRaw)].Color.Get());
        BindTexture(5, scene.Depth.Get());
        glUniform1i(c.Location("uScene"), 0);
        glUniform1i(c.Location("uBloom1"), 1);
        glUniform1i(c.Location("uBloom2"), 2);
        glUniform1i(c.Location("uRays"), 3);
        glUniform1i(c.Location("uAo"), 4);
        glUniform1i(c.Location("uSceneDepth"), 5);
        glUniform1f(c.Location("uBloomStrength"), plan.BloomStrength);
        glUniform1f(c.Location("uRaysOn"), plan.Shafts ? 1.0f : 0.0f);
        glUniform1f(c.Location("uSsaoOn"), plan.Ssao ? 1.0f : 0.0f);
        glUniform1f(c.Location("uUnderwater"), p.Underwater);
        glUniform1f(c.Location("uTime"), p.Time);
        // The tint, caustic strength, grade and vignette come from the plan, not straight from p,
        // so choices made by PostFxPlan::For take effect here.
        SetPostFxVec3(c, "uUwTint", plan.UnderwaterTint);
        glUniform1f(c.Location("uUwFog"), p.UnderwaterFog);
        glUniform1f(c.Location("uUwCaustic"), plan.Caustic);
        glUniform1f(c.Location("uNear"), p.Near);
        glUniform1f(c.Location("uFar"), p.Far);
        // GL_FALSE because GLM already stores matrices in the column order GL expects.
        glUniformMatrix4fv(c.Location("uInvViewProj"), 1, GL_FALSE, glm::value_ptr(p.InvViewProj));
        SetPostFxVec3(c, "uCamWorld", p.CameraWorld);
        SetPostFxVec3(c, "uSunDir", p.SunDir);
        SetPostFxVec3(c, "uSunColor", p.SunColor);
        SetPostFxVec3(c, "uLift", plan.Grade.Lift);
        SetPostFxVec3(c, "uGamma", plan.Grade.Gamma);
        SetPostFxVec3(c, "uGain", plan.Grade.Gain);
        glUniform1f(c.Location("uSaturation"), plan.Grade.Saturation);
        glUniform1f(c.Location("uVignette"), plan.Vignette);
        Draw();
    }
    stage("composite+grade");

    if (plan.Fxaa) {
        // The result goes to LdrB when a later pass is to read it and otherwise straight to the
        // screen. LdrA can't be the target, as it is the input.
        if (plan.FxaaTarget == PostFxPlan::Ldr::B)
            BeginPass(FxaaPass, Target::LdrB);
        else
            BeginPass(FxaaPass, ScreenFramebuffer, m_width, m_height);
        ShaderProgram& fxaa = *m_programs[FxaaPass];
        BindTexture(0, m_targets[Index(Target::LdrA)].Color.Get());
        glUniform1i(fxaa.Location("uTex"), 0);
        glUniform2f(fxaa.Location("uTexel"), 1.0f / static_cast<float>(m_width), 1.0f / static_cast<float>(m_height));
        Draw();
    }
    stage("fxaa");

    if (plan.Sharpen) {
        ShaderProgram& sharpen = BeginPass(SharpenPass, ScreenFramebuffer, m_width, m_height);
        // The plan names the image to sharpen: LdrB holds the antialiased result, LdrA the plain
        // composite.
        const Target source = plan.SharpenSource == PostFxPlan::Ldr::B ? Target::LdrB : Target::LdrA;
        BindTexture(0, m_targets[Index(source)].Color.Get());
        glUniform1i(sharpen.Location("uTex"), 0);
        Draw();
    }
    // Brings the composite in LdrA to the screen unchanged. An antialiased image in LdrB would be
    // passed over, so the plan must ask for this copy only when LdrA is the final image.
    if (plan.FinalCopy) {
        ShaderProgram& copy = BeginPass(CopyPass, ScreenFramebuffer, m_width, m_height);
        BindTexture(0, m_targets[Index(Target::LdrA)].Color.Get());
        glUniform1i(copy.Location("uTex"), 0);
        Draw();
    }
    // This stage includes the final copy as well as the sharpening.
    stage("sharpen");
    if (m_timing.Timing() == PostFxTiming::Mode::Total)
        TimingPoint("post-total");

    // Culling and depth testing are switched on whatever their state was before the chain, so
    // callers that need them off must set that again.
    glBindVertexArray(0);
    glActiveTexture(GL_TEXTURE0);
    glEnable(GL_CULL_FACE);
    glEnable(GL_DEPTH_TEST);
    // EndFrame returns text only in some frames, so a line is logged just when there is one.
    if (m_timing.On())
        if (const std::optional<std::string> line = m_timing.EndFrame(m_width, m_height))
            Core::LogVerbatimLine(*line);
}

// Releasing the targets clears m_hasTargets, so a later Composite returns before it reaches the
// emptied program slots, and ProgramHandle gives 0.
void PostFxPipeline::Dispose()
{
    ReleaseTargets();
    m_vertexArray.Reset();
    for (std::optional<ShaderProgram>& program : m_programs)
        program.reset();
}

} // namespace Kestrelmoor::Client::Rendering
