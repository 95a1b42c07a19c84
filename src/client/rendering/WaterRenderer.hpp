#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include "client/config/FxMode.hpp"
#include "client/rendering/FogSettings.hpp"
#include "client/rendering/MaterialPalette.hpp"
#include "client/rendering/SceneLighting.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client::Rendering {

// Near water, drawn after the opaque world: refraction of the captured scene behind it,
// screen-space reflections that fall back to the sky, world-anchored wave normals, depth-based
// absorption, shore feathering, and a solid ceiling seen from below. The same "water" program
// draws building glass as reflecting panes (the glass pass). The chunk renderer draws the water
// and glass meshes with this program after Begin; this class only owns and sets it up.
// Main thread, GL context current.
class WaterRenderer {
public:
    // Builds the "water" program and a material palette of its own.
    WaterRenderer();

    static std::string VertexSource();
    static std::string FragmentSource();

    // The uniforms that stay for the frame. Matrices are camera-relative (GLM column-vector form);
    // the scene copies are the post chain's water capture of this frame, screen in pixels. Leaves
    // the program current, the palette on unit 0, the scene colour on unit 2 and its depth on unit
    // 3, with unit 0 active.
    void Begin(const glm::mat4& view, const glm::mat4& projection, const glm::mat4& viewProjection,
               const SceneLighting& lighting, const FogSettings& fog, std::uint32_t sceneColor,
               std::uint32_t sceneDepth, const glm::vec3& skyHorizon, const glm::vec3& skyZenith,
               const glm::vec2& screenSize, float timeSeconds, float sunDisc, bool underwater, FxMode mode,
               const glm::vec3& eyeWorld);
    // Makes the program current for glass (all other uniforms stay from Begin).
    void BeginGlassPass();

    ShaderProgram& Program() { return *m_program; }

    // Deletes the program and the palette texture; safe twice.
    void Dispose();

private:
    std::optional<ShaderProgram> m_program;
    std::optional<MaterialPalette> m_palette;
};

} // namespace Kestrelmoor::Client::Rendering
