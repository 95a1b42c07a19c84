/*
 * Draws a departure board as streamed triangles and keeps its dot image in a texture. Upload turns
 * the painted pixels into the texture, and has to run before Draw can show them. Draw builds the
 * housing and then the screens in one shared vertex list, and Flush sends and empties that list
 * after each, because the shader mode is a uniform that holds for a whole draw call. The texture
 * name lives in the board itself, while the program, vertex array and buffer belong to this class.
 */
#include "client/rendering/DepartureBoardGpu.hpp"

#include <algorithm>
#include <string_view>

#include <epoxy/gl.h>
#include <glm/gtc/type_ptr.hpp>

namespace Kestrelmoor::Client::Rendering {

namespace {

// Positions arrive with the eye already subtracted, so uViewProj must not translate by the eye
// position again.
constexpr std::string_view BoardVertexText = R"GLSL(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec2 aUv;
uniform mat4 uViewProj;
out vec2 vUv;

void main()
{
    vUv = aUv;
    gl_Position = uViewProj * vec4(aPos, 1.0);
}
)GLSL";

// Mode 0 paints a flat colour, mode 1 the dot image. In the gap between dots led is 0, which
// leaves 0.12 of the texture's brightness up close; at a fade of 0.9 the same gap reaches 0.12 +
// 0.88 x 0.9 = 0.912.
constexpr std::string_view BoardFragmentText = R"GLSL(#version 330 core
uniform int uMode;
uniform vec4 uColor;
uniform sampler2D uTex;
uniform vec2 uDots;
uniform float uDotFade;
in vec2 vUv;
out vec4 fragColor;

void main()
{
    if (uMode == 0) {
        fragColor = uColor;
        return;
    }
    vec3 t = texture(uTex, vUv).rgb;
    // Round dots with dark gaps between them; far away the gaps fill in to a solid glow.
    vec2 f = fract(vUv * uDots) - 0.5;
    float led = 1.0 - smoothstep(0.26, 0.48, length(f));
    float mask = mix(led, 1.0, uDotFade);
    fragColor = vec4(t * (0.12 + 0.88 * mask), 1.0);
}
)GLSL";

// The order of these five floats must match the attribute offsets set in the constructor and
// FloatsPerVertex.
void Push(std::vector<float>& out, const glm::vec3& p, float u, float v)
{
    out.insert(out.end(), {p.x, p.y, p.z, u, v});
}

} // namespace

std::string DepartureBoardGpu::VertexSource()
{
    return std::string(BoardVertexText);
}

std::string DepartureBoardGpu::FragmentSource()
{
    return std::string(BoardFragmentText);
}

DepartureBoardGpu::DepartureBoardGpu()
    : m_program(BoardVertexText, BoardFragmentText, "departureboard"),
      m_vertexArray(GlVertexArray::Create()),
      m_buffer(GlBuffer::Create())
{
    glBindVertexArray(m_vertexArray.Get());
    // glVertexAttribPointer records the buffer bound at this moment, so the binding has to come
    // first. Flush later refills the same buffer object, which keeps this layout valid.
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer.Get());
    constexpr GLsizei stride = FloatsPerVertex * sizeof(float);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, stride, nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<const void*>(3 * sizeof(float)));
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

// Expects Pixels to hold DotsW x DotsH x 4 bytes, as Raster leaves it.
void DepartureBoardGpu::Upload(DepartureBoardSystem::Board& board)
{
    if (board.Texture == 0) {
        GLuint texture = 0;
        glGenTextures(1, &texture);
        board.Texture = texture;
        glBindTexture(GL_TEXTURE_2D, texture);
        // The default minifying filter expects mipmaps, and without them the texture would be
        // incomplete. Nearest also keeps each texel one clean dot instead of blending neighbours.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    } else {
        glBindTexture(GL_TEXTURE_2D, board.Texture);
    }
    // Rows of 196 or 148 dots are whole multiples of four bytes.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Specifying the full image each time lets a board change its size without a new texture name.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, board.DotsW, board.DotsH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 board.Pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
}

// Two triangles around centre c, with a and b as half-edges, so the quad measures 2a by 2b. The
// texture coordinates stay zero because mode 0 does not read them.
void DepartureBoardGpu::AddQuad(std::vector<float>& out, const glm::vec3& c, const glm::vec3& a, const glm::vec3& b)
{
    Push(out, c - a - b, 0.0f, 0.0f);
    Push(out, c + a - b, 0.0f, 0.0f);
    Push(out, c + a + b, 0.0f, 0.0f);
    Push(out, c - a - b, 0.0f, 0.0f);
    Push(out, c + a + b, 0.0f, 0.0f);
    Push(out, c - a + b, 0.0f, 0.0f);
}

// v is 1 at the bottom edge because the pixel buffer starts with the top row. Flipping swaps only
// u, which mirrors the image left to right.
void DepartureBoardGpu::AddScreenQuad(std::vector<float>& out, const glm::vec3& c, const glm::vec3& a,
                                      const glm::vec3& b, bool flipped)
{
    const float u0 = flipped ? 1.0f : 0.0f;
    const float u1 = flipped ? 0.0f : 1.0f;
    Push(out, c - a - b, u0, 1.0f);
    Push(out, c + a - b, u1, 1.0f);
    Push(out, c + a + b, u1, 0.0f);
    Push(out, c - a - b, u0, 1.0f);
    Push(out, c + a + b, u1, 0.0f);
    Push(out, c - a + b, u0, 0.0f);
}

void DepartureBoardGpu::AppendHousing(std::vector<float>& out, const DepartureBoardSystem::Board& board,
                                      const glm::vec3& eye)
{
    const glm::vec3 d = board.Centre - eye;
    const glm::vec3 f = board.Facing();
    const glm::vec3 g = f * 0.22f;
    const glm::vec3 h = board.Across * (board.HalfW + 0.25f);
    const glm::vec3 j{0.0f, board.HalfH + 0.2f, 0.0f};
    // The six faces in pairs: front and back, top and bottom, then the two ends. Each pair shares
    // its half-edges and so its winding.
    AddQuad(out, d + g, h, j);
    AddQuad(out, d - g, h, j);
    AddQuad(out, d + j, h, g);
    AddQuad(out, d - j, h, g);
    AddQuad(out, d + h, g, j);
    AddQuad(out, d - h, g, j);
    // Two rods, each two crossed quads 0.2 wide, from the housing's top up to the anchor.
    const float length = std::max(0.5f, board.AnchorTopY - (board.Centre.y + board.HalfH + 0.2f));
    // Rod centre: the housing's top plus half the rod length. With the anchor 7 above the centre
    // and HalfH 1.3, the rods are 7 - 1.5 = 5.5 long; they never get shorter than 0.5.
    const glm::vec3 k = d + j + glm::vec3(0.0f, length / 2.0f, 0.0f);
    const glm::vec3 r = board.Across * (0.7f * board.HalfW);
    const glm::vec3 n{0.0f, length / 2.0f, 0.0f};
    AddQuad(out, k + r, f * 0.1f, n);
    AddQuad(out, k - r, f * 0.1f, n);
    AddQuad(out, k + r, board.Across * 0.1f, n);
    AddQuad(out, k - r, board.Across * 0.1f, n);
}

void DepartureBoardGpu::AppendScreens(std::vector<float>& out, const DepartureBoardSystem::Board& board,
                                      const glm::vec3& eye)
{
    const glm::vec3 d = board.Centre - eye;
    const glm::vec3 f = board.Facing();
    const glm::vec3 a = board.Across * board.HalfW;
    const glm::vec3 b{0.0f, board.HalfH, 0.0f};
    // The housing's faces lie at 0.22, so 0.24 keeps the screens from fighting with them for
    // depth.
    AddScreenQuad(out, d + f * 0.24f, a, b, false);
    AddScreenQuad(out, d - f * 0.24f, a, b, true);
}

void DepartureBoardGpu::Draw(const DepartureBoardSystem::Board& board, const glm::mat4& viewProjection,
                             const glm::vec3& eye, float distance)
{
    glUseProgram(m_program.Handle());
    glUniformMatrix4fv(m_program.Location("uViewProj"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    glEnable(GL_DEPTH_TEST);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    // Opposite housing faces share one winding and the rods are single quads seen from both sides,
    // so culling would remove some of them.
    glDisable(GL_CULL_FACE);
    glBindVertexArray(m_vertexArray.Get());
    glBindBuffer(GL_ARRAY_BUFFER, m_buffer.Get());
    m_vertices.clear();

    AppendHousing(m_vertices, board, eye);
    glUniform1i(m_program.Location("uMode"), 0);
    glUniform4fv(m_program.Location("uColor"), 1, HousingColour);
    Flush();

    AppendScreens(m_vertices, board, eye);
    glUniform1i(m_program.Location("uMode"), 1);
    glUniform2f(m_program.Location("uDots"), static_cast<float>(board.DotsW), static_cast<float>(board.DotsH));
    // The gaps fill with distance: 0.5 at 20, and 0.9 from 36 onwards, so a trace of the dot
    // pattern remains.
    glUniform1f(m_program.Location("uDotFade"), std::clamp(distance / 40.0f, 0.0f, 0.9f));
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, board.Texture);
    glUniform1i(m_program.Location("uTex"), 0);
    Flush();

    glBindTexture(GL_TEXTURE_2D, 0);
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glEnable(GL_CULL_FACE);
    glUseProgram(0);
}

// Needs the vertex array and buffer bound by Draw. Each call gives the buffer new storage, so the
// screens' data does not overwrite what the housing's draw may still be reading.
void DepartureBoardGpu::Flush()
{
    if (m_vertices.empty())
        return;
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(m_vertices.size() * sizeof(float)), m_vertices.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(m_vertices.size() / FloatsPerVertex));
    m_vertices.clear();
}

void DepartureBoardGpu::DeleteTexture(DepartureBoardSystem::Board& board)
{
    if (board.Texture != 0) {
        const GLuint texture = board.Texture;
        glDeleteTextures(1, &texture);
    }
    // Zero makes the next Upload create a new texture and turns a second delete into a no-op.
    board.Texture = 0;
}

// Board textures are not released here; each one needs its own DeleteTexture call.
void DepartureBoardGpu::Dispose()
{
    m_program.Dispose();
    m_vertexArray.Reset();
    m_buffer.Reset();
}

} // namespace Kestrelmoor::Client::Rendering
