#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client::Rendering {

// The frame-wide GL state that every pass must leave as it found it: depth test and writes, face
// culling, blending, polygon offset, the bound draw framebuffer and the viewport. (Blend factors
// are not part of it: a pass that blends sets its own.)
// Debug builds take one before each pass of the frame and compare after it, so a pass that leaks
// state is named where it happens instead of showing up as a wrong picture in a later pass.
// Main thread, context current.
struct GlStateSnapshot {
    bool DepthTest = false;
    bool DepthWrites = false;
    bool CullFace = false;
    std::int32_t CullFaceMode = 0;
    bool Blend = false;
    bool PolygonOffsetFill = false;
    std::int32_t DrawFramebuffer = 0;
    std::array<std::int32_t, 4> Viewport{};

    // Reads the current state.
    static GlStateSnapshot Capture();

    // The names of the fields that differ from `before`, comma-separated; empty when none does.
    std::string ChangesFrom(const GlStateSnapshot& before) const;

    // Throws Core::InvalidOperationError "GL state changed by <pass>: <fields>" when the current
    // state differs from `before`.
    static void ExpectUnchanged(const GlStateSnapshot& before, std::string_view pass);

    friend bool operator==(const GlStateSnapshot&, const GlStateSnapshot&) = default;
};

} // namespace Kestrelmoor::Client::Rendering
