#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"

namespace Kestrelmoor::Client::Rendering {

// One batch of coloured line segments over the scene (the walk-graph overlay and the journey
// lines): faint where something hides them, bright where nothing does. Six floats a vertex
// (position relative to the batch origin, colour 0..1), every two vertices a segment. The buffer
// only grows, and is rewritten in place while the data fits. Main thread, GL context current.
class PathGraphLineRenderer {
public:
    static constexpr std::size_t FloatsPerVertex = 6;

    PathGraphLineRenderer();

    static std::string VertexSource();
    static std::string FragmentSource();

    // Takes the batch's vertices; with none the next Draw does nothing.
    void Upload(std::span<const float> floats);
    // Draws the lines once without depth testing at `occludedAlpha` and once with it at `alpha`;
    // `base` is the batch origin relative to the eye. Leaves depth writes on, blending off and
    // face culling on.
    void Draw(const glm::mat4& viewProj, const glm::vec3& base, float alpha, float occludedAlpha);

    std::int32_t VertexCount() const { return m_vertexCount; }
    std::size_t CapacityFloats() const { return m_capacityFloats; }

    // Deletes the vertex array, the buffer and the program; safe twice.
    void Dispose();

private:
    ShaderProgram m_program;
    GlVertexArray m_vertexArray;
    GlBuffer m_buffer;
    std::size_t m_capacityFloats = 0;
    std::int32_t m_vertexCount = 0;
};

// The pulsing beacon over the player's map waypoint: two crossed vertical quads 6 voxels wide and
// 520 tall, magenta, strongest at the foot and fading to nothing at the top, drawn additively
// through everything. Main thread, GL context current.
class WaypointBeaconRenderer {
public:
    static constexpr float Height = 520.0f;

    WaypointBeaconRenderer();

    static std::string VertexSource();
    static std::string FragmentSource();

    // The pulse at time t (seconds): between 0.4 and 1.0, period 2π/2.6 s.
    static float Pulse(double t);

    // Draws the beacon standing on `base` (its ground point relative to the eye). Leaves depth
    // testing, depth writes and face culling on and blending off.
    void Draw(const glm::mat4& viewProj, const glm::vec3& base, double t);

    // Deletes the vertex array, the buffer and the program; safe twice.
    void Dispose();

private:
    ShaderProgram m_program;
    GlVertexArray m_vertexArray;
    GlBuffer m_buffer;
};

} // namespace Kestrelmoor::Client::Rendering
