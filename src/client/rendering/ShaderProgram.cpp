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

GLuint Compile(GLenum type, std::string_view source, const std::string& programName)
{
    const GLuint shader = glCreateShader(type);
    const GLchar* text = source.data();
    const GLint length = static_cast<GLint>(source.size());
    glShaderSource(shader, 1, &text, &length);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        std::string log = InfoLog(shader, glGetShaderiv, glGetShaderInfoLog);
        glDeleteShader(shader);
        throw Core::InvalidOperationError(std::string(StageName(type)) + " compile failed (" + programName + "): " + log);
    }
    return shader;
}

} // namespace

ShaderProgram::ShaderProgram(std::string_view vertexSource, std::string_view fragmentSource, std::string_view name)
    : m_name(name)
{
    const GLuint vertex = Compile(GL_VERTEX_SHADER, vertexSource, m_name);
    GLuint fragment = 0;
    try {
        fragment = Compile(GL_FRAGMENT_SHADER, fragmentSource, m_name);
    } catch (...) {
        glDeleteShader(vertex);
        throw;
    }

    const GLuint program = glCreateProgram();
    glAttachShader(program, vertex);
    glAttachShader(program, fragment);
    glLinkProgram(program);
    GLint ok = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    glDetachShader(program, vertex);
    glDetachShader(program, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (ok != GL_TRUE) {
        std::string log = InfoLog(program, glGetProgramiv, glGetProgramInfoLog);
        glDeleteProgram(program);
        throw Core::InvalidOperationError("Shader link failed (" + m_name + "): " + log);
    }
    m_handle = program;
}

ShaderProgram::~ShaderProgram()
{
    Dispose();
}

std::int32_t ShaderProgram::Location(std::string_view name)
{
    if (const auto found = m_locations.find(name); found != m_locations.end())
        return found->second;
    std::string key(name);
    const GLint location = glGetUniformLocation(m_handle, key.c_str());
    m_locations.emplace(std::move(key), location);
    return location;
}

void ShaderProgram::SetVec3Array(std::string_view name, std::span<const glm::vec3> values)
{
    glUniform3fv(Location(name), static_cast<GLsizei>(values.size()),
                 values.empty() ? nullptr : &values.front().x);
}

void ShaderProgram::SetVec4Array(std::string_view name, std::span<const glm::vec4> values)
{
    glUniform4fv(Location(name), static_cast<GLsizei>(values.size()),
                 values.empty() ? nullptr : &values.front().x);
}

void ShaderProgram::Dispose()
{
    if (m_handle != 0) {
        glDeleteProgram(m_handle);
        m_handle = 0;
    }
}

} // namespace Kestrelmoor::Client::Rendering
