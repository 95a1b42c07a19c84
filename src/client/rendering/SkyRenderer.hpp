#pragma once

#include <cstdint>
#include <string>

#include <glm/mat4x4.hpp>

#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client::Rendering {

// Draws the sky dome (gradient, twilight glow, stars, sun, moon and clouds) as one full-screen
// triangle, the first pass of a frame. Keeps no per-frame state.
class SkyRenderer {
public:
    SkyRenderer();

    static std::string VertexSource();
    static std::string FragmentSource();

    // viewProj is the camera-relative view-projection (GLM column-vector form). A singular matrix
    // leaves the sky undrawn and the GL state untouched. Depth test and depth writes are switched
    // off for the pass and on again afterwards.
    void Render(const glm::mat4& viewProj, float dayFraction, float timeSeconds);

private:
    ShaderProgram m_program;
    GlVertexArray m_vertexArray;
};

} // namespace Kestrelmoor::Client::Rendering
