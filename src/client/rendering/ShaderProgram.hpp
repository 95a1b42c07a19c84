#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "client/rendering/GlHandle.hpp"

namespace Kestrelmoor::Client::Rendering {

// One linked GLSL program from a vertex and a fragment source, with its uniform locations cached
// by name. Built, used and released on the main thread with the GL context current. The owner
// makes the program current itself (glUseProgram(Handle())) before setting uniforms or drawing.
class ShaderProgram {
public:
    // Compiles the vertex stage, then the fragment stage, links them and deletes the stage objects.
    // Throws Core::InvalidOperationError with the driver's log when a stage does not compile or
    // the program does not link; no program exists then.
    ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string_view name);

    std::uint32_t Handle() const { return m_program.Get(); }
    const std::string& Name() const { return m_name; }

    // The uniform's location, asked of the driver once per name; -1 (cached too) when the program
    // has no such uniform, so setting it does nothing.
    std::int32_t Location(std::string_view name);

    // Upload an array uniform straight from the caller's memory; the count passed to GL is the
    // number of vectors. The program must be current.
    void SetVec3Array(std::string_view name, std::span<const glm::vec3> values);
    void SetVec4Array(std::string_view name, std::span<const glm::vec4> values);

    // Deletes the GL program before the object goes (the program goes with it otherwise); safe
    // to call twice.
    void Dispose() { m_program.Reset(); }

private:
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
    };

    GlProgram m_program;
    std::string m_name;
    std::unordered_map<std::string, std::int32_t, NameHash, std::equal_to<>> m_locations;
};

} // namespace Kestrelmoor::Client::Rendering
