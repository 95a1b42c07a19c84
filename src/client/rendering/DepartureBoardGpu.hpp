#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/DepartureBoardSystem.hpp"
#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client::Rendering {

// The GL side of the departure boards: the "departureboard" program, one vertex array and one
// stream buffer that every board's quads pass through, and the boards' dot textures. A board is
// a dark housing box hung on two crossed-quad rods, with a dot-matrix screen 0.02 in front of each
// face; the one behind is mirrored so that both read left to right. Main thread, context current.
class DepartureBoardGpu {
public:
    // Housing and rods.
    static constexpr float HousingColour[4] = {0.045f, 0.045f, 0.055f, 1.0f};
    // Position (3 floats, camera-relative) and texture coordinate (2 floats).
    static constexpr std::int32_t FloatsPerVertex = 5;

    DepartureBoardGpu();

    static std::string VertexSource();
    static std::string FragmentSource();

    // Specifies the board's whole dot buffer as its texture (made on the first call).
    void Upload(DepartureBoardSystem::Board& board);
    // Housing and rods in one draw, both screens in a second. Leaves depth test and writes on,
    // blending off and face culling on, as the scene pass has them.
    void Draw(const DepartureBoardSystem::Board& board, const glm::mat4& viewProjection, const glm::vec3& eye,
              float distance);
    void DeleteTexture(DepartureBoardSystem::Board& board);
    // Deletes the program, the vertex array and the buffer; safe twice.
    void Dispose();

    // The vertices of one board as Draw streams them: housing and rods (60 vertices) and the two
    // screens (12), camera-relative to `eye`.
    static void AppendHousing(std::vector<float>& out, const DepartureBoardSystem::Board& board, const glm::vec3& eye);
    static void AppendScreens(std::vector<float>& out, const DepartureBoardSystem::Board& board, const glm::vec3& eye);
    static void AddQuad(std::vector<float>& out, const glm::vec3& c, const glm::vec3& a, const glm::vec3& b);
    static void AddScreenQuad(std::vector<float>& out, const glm::vec3& c, const glm::vec3& a, const glm::vec3& b,
                              bool flipped);

private:
    void Flush();

    ShaderProgram m_program;
    GlVertexArray m_vertexArray;
    GlBuffer m_buffer;
    std::vector<float> m_vertices;
};

} // namespace Kestrelmoor::Client::Rendering
