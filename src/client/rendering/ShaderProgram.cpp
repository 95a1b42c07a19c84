/*
 * Builds a GL program from two source texts and serves its uniform locations from a cache. The
 * constructor compiles both stages, links them and stores the program only once the link has
 * succeeded; a failure throws with the stage or program name and the driver's log. The array
 * setters find their target through Location, so they share its cache.
 */
#include "client/rendering/ShaderProgram.hpp"

#include <string>

#include <epoxy/gl.h>

#include "core/Errors.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

// The driver's info log of a shader or program object.
template <typename GetParameter, typename GetLog>
std::string InfoLog(GLuint object, GetParameter getParameter, GetLog getLog)
{
    // GL counts the terminating zero in this length but not in the written count, so the final
    // resize trims it. An object without a log gives an empty string.
    GLint length = 0;
    getParameter(object, GL_INFO_LOG_LENGTH, &length);
    std::string log(static_cast<std::size_t>(length > 0 ? length : 0), '\0');
    GLsizei written = 0;
    if (length > 0)
        getLog(object, length, &written, log.data());
    log.resize(static_cast<std::size_t>(written));
    return log;
}

// The stage's name as the GL binding's shader-type enumeration spells it.
const char* StageName(GLenum type)
{
    return type == GL_VERTEX_SHADER ? "VertexShader" : "FragmentShader";
}

GlShader Compile(GLenum type, std::string_view source, const std::string& programName)
{
    GlShader shader(glCreateShader(type));
    const GLchar* text = source.data();
    // The length is passed explicitly because a string_view need not end in a zero.
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader.Get(), 1, &text, &length);
    glCompileShader(shader.Get());
    GLint ok = GL_FALSE;
    glGetShaderiv(shader.Get(), GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE)
        throw Core::InvalidOperationError(std::string(StageName(type)) + " compile failed (" + programName +
                                          "): " + InfoLog(shader.Get(), glGetShaderiv, glGetShaderInfoLog));
    return shader;
}

} // namespace

ShaderProgram::ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string_view name)
    : m_name(name)
{
    // The stage objects go when this constructor ends, whether the link succeeds or not.
    const GlShader vertex = Compile(GL_VERTEX_SHADER, vertexSource, m_name);
    const GlShader fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, m_name);

    GlProgram program = GlProgram::Create();
    glAttachShader(program.Get(), vertex.Get());
    glAttachShader(program.Get(), fragment.Get());
    glLinkProgram(program.Get());
    GLint ok = GL_FALSE;
    glGetProgramiv(program.Get(), GL_LINK_STATUS, &ok);
    // Detached before the link result is checked, so both outcomes pass here. A deleted shader
    // lingers in GL for as long as it is attached to a program.
    glDetachShader(program.Get(), vertex.Get());
    glDetachShader(program.Get(), fragment.Get());
    if (ok != GL_TRUE)
        throw Core::InvalidOperationError("Shader link failed (" + m_name +
                                          "): " + InfoLog(program.Get(), glGetProgramiv, glGetProgramInfoLog));
    m_program = std::move(program);
}

std::int32_t ShaderProgram::Location(std::string_view name)
{
    // The transparent hash lets a string_view be looked up directly; a std::string is built only
    // for a name not seen before, where GL needs the terminating zero.
    if (const auto found = m_locations.find(name); found != m_locations.end())
        return found->second;
    std::string key(name);
    const GLint location = glGetUniformLocation(m_program.Get(), key.c_str());
    m_locations.emplace(std::move(key), location);
    return location;
}

void ShaderProgram::SetVec3Array(std::string_view name, std::span<const glm::vec3> values)
{
    // Relies on the vectors lying back to back as plain floats. An empty span must not call
    // front(), so it passes null with a count of zero.
    glUniform3fv(Location(name), static_cast<GLsizei>(values.size()), values.empty() ? nullptr : &values.front().x);
}

void ShaderProgram::SetVec4Array(std::string_view name, std::span<const glm::vec4> values)
{
    glUniform4fv(Location(name), static_cast<GLsizei>(values.size()), values.empty() ? nullptr : &values.front().x);
}

} // namespace Kestrelmoor::Client::Rendering
