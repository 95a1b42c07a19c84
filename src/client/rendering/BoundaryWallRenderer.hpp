#pragma once

#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "client/world/MapBorder.hpp"

namespace Kestrelmoor::Client::Rendering {

// The edges of the playable square: every side of the map border within 400 voxels of the player
// stands as a translucent red wall along the whole side, 1024 voxels tall around the player's
// height, more opaque the closer the player is and fading out toward its top and bottom. Drawn in
// the transparent pass after the opaque world, writing no depth. Main thread, GL context current.
class BoundaryWallRenderer {
public:
    // Sides within this distance of the player are drawn.
    static constexpr double NearDistance = 400.0;
    static constexpr float WallHeight = 1024.0f;

    // Builds the "boundarywall" program and the unit quad (two triangles).
    BoundaryWallRenderer();

    static std::string VertexSource();
    static std::string FragmentSource();

    // Draws the near sides with the camera-relative view-projection. Without a border, or with no
    // side near, nothing happens and no GL state changes.
    void Draw(const glm::mat4& viewProj, const MapBorder& border, const glm::vec3& camera, const glm::vec3& player);

    // The wall's opacity at the player's distance `d` to its side: 0.35 at the wall (or beyond
    // it), 0.25 at 400 voxels.
    static float AlphaFor(double d);

    // Deletes the vertex array, the buffer and the program; safe twice.
    void Dispose();

private:
    ShaderProgram m_program;
    GlVertexArray m_vertexArray;
    GlBuffer m_buffer;
};

} // namespace Kestrelmoor::Client::Rendering
