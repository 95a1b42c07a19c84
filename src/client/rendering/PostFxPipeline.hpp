#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "client/config/FxMode.hpp"
#include "client/rendering/GlHandle.hpp"
#include "client/rendering/PostFxParams.hpp"
#include "client/rendering/PostFxPlan.hpp"
#include "client/rendering/PostFxTiming.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client::Rendering {

// The high-dynamic-range scene target the frame is drawn into, the copy of it that water refracts
// through, and the chain of full-screen passes that turns it into the picture: bloom, sun shafts,
// ambient occlusion, the composite (underwater volume, tone mapping, grade, vignette), FXAA and
// sharpening. How much runs depends on the level and the frame's switches (PostFxPlan). The chain
// draws one triangle per pass and creates no GL object per frame; targets are made anew only when
// the size changes. Main thread, GL context current.
class PostFxPipeline {
public:
    using PostFxParams = Rendering::PostFxParams;

    // The targets, in the order they are created.
    enum class Target { Scene, WaterCopy, HalfA, HalfB, HalfC, QuarterA, QuarterB, LdrA, LdrB, AoRaw, AoBlurred };
    static constexpr std::size_t TargetCount = 11;
    // Eleven colour textures and the depth textures of the scene and of its water copy.
    static constexpr std::size_t TextureCount = 13;

    struct TargetInfo {
        GlFramebuffer Framebuffer;
        GlTexture Color;
        GlTexture Depth; // the scene and the water copy only
        int Width = 1;
        int Height = 1;
    };

    // Builds the vertex array and the ten programs, then the targets at the given size. Throws
    // Core::InvalidOperationError when a program does not build or a framebuffer is incomplete.
    PostFxPipeline(int width, int height, PostFxTiming::Mode timing = PostFxTiming::Mode::Off);
    ~PostFxPipeline() { Dispose(); }
    PostFxPipeline(const PostFxPipeline&) = delete;
    PostFxPipeline& operator=(const PostFxPipeline&) = delete;

    // Each side at least 1; the same size as now does nothing, another releases every target and
    // makes them all again. Leaves the window's framebuffer bound.
    void Resize(int width, int height);

    // The scene target at Low and Full, the window at Off.
    void BeginScene(FxMode mode);
    // Copies the scene's colour and depth into the water copy (nothing at Off), then binds the
    // scene target again with the full viewport.
    void CaptureSceneForWater(FxMode mode);
    std::uint32_t WaterSceneColor() const { return m_targets[Index(Target::WaterCopy)].Color.Get(); }
    std::uint32_t WaterSceneDepth() const { return m_targets[Index(Target::WaterCopy)].Depth.Get(); }

    // Runs the chain and leaves the picture in the window's framebuffer; returns at once at Off.
    void Composite(FxMode mode, const PostFxParams& parameters);

    // Releases the targets, the vertex array and the programs; safe twice.
    void Dispose();

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    bool HasTargets() const { return m_hasTargets; }
    const TargetInfo& TargetOf(Target target) const { return m_targets[Index(target)]; }
    // What the last Composite ran.
    const PostFxPlan& LastPlan() const { return m_lastPlan; }
    // The GL name of a program by its name ("fx-composite", ...); 0 when there is none.
    std::uint32_t ProgramHandle(std::string_view name) const;
    PostFxTiming::Mode Timing() const { return m_timing.Timing(); }

    // The framebuffer that stands for the window: 0, unless the picture is wanted off screen.
    std::uint32_t ScreenFramebuffer = 0;

    static int HalfSize(int full) { return full / 2 > 1 ? full / 2 : 1; }
    static int QuarterSize(int full) { return full / 4 > 1 ? full / 4 : 1; }

private:
    enum ProgramId {
        BrightPass,
        BlurPass,
        CopyPass,
        SunMaskPass,
        RadialPass,
        CompositePass,
        FxaaPass,
        SharpenPass,
        SsaoPass,
        SsaoBlurPass,
        ProgramCount
    };

    static constexpr std::size_t Index(Target target) { return static_cast<std::size_t>(target); }

    void CreateTargets();
    void ReleaseTargets();
    // Binds the framebuffer (0 is the screen stand-in) with its viewport and makes the program current.
    ShaderProgram& BeginPass(ProgramId program, std::uint32_t framebuffer, int width, int height);
    void BeginPass(ProgramId program, Target target);
    void BindTexture(std::uint32_t unit, std::uint32_t texture) const;
    void Draw() const;
    void Blur(Target source, Target scratch);
    void TimingPoint(std::string_view stage);

    int m_width = 1;
    int m_height = 1;
    bool m_hasTargets = false;
    GlVertexArray m_vertexArray;
    std::array<std::optional<ShaderProgram>, ProgramCount> m_programs;
    std::array<TargetInfo, TargetCount> m_targets;
    PostFxPlan m_lastPlan;
    PostFxTiming m_timing;
    std::int64_t m_lastTimestamp = 0;
};

} // namespace Kestrelmoor::Client::Rendering
