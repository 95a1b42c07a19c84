/*
 * Checks that the GL handle types delete their object exactly when ownership ends, and that
 * classes built on them leave nothing behind. The first test follows names through moves,
 * assignment, Reset and Release; the second compares the live shaders and programs before and
 * after builds that fail or succeed. Names are kept as plain numbers outside the inner scopes, so
 * that glIs* can be asked about them once the owners are gone.
 */
#include "client/rendering/GlHandle.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include "client/rendering/ShaderProgram.hpp"
#include "client/rendering/SunShadowMap.hpp"
#include "core/Errors.hpp"
#include "display/GlTestContext.hpp"

namespace {

using namespace Kestrelmoor::Client::Rendering;
using Kestrelmoor::Tests::FullScreenVertexSource;
using Kestrelmoor::Tests::GlTest;

class GlHandleGlTest : public GlTest {};

// A texture or vertex array exists for glIs* once it has been bound.
GLuint BoundTexture(const GlTexture& texture)
{
    glBindTexture(GL_TEXTURE_2D, texture.Get());
    glBindTexture(GL_TEXTURE_2D, 0);
    return texture.Get();
}

TEST_F(GlHandleGlTest, OneOwnerDeletesItsObjectWhenResetOrDestroyed)
{
    GLuint name = 0;
    {
        GlTexture texture = GlTexture::Create();
        name = BoundTexture(texture);
        ASSERT_NE(name, 0u);
        EXPECT_TRUE(glIsTexture(name));

        // Moving hands the object on; the source is empty and deletes nothing.
        GlTexture moved = std::move(texture);
        // Reading the moved-from handle is intended: being empty after a move is part of what the
        // handle promises.
        EXPECT_FALSE(texture);
        EXPECT_EQ(moved.Get(), name);
        {
            // A round trip through a handle that dies at the end of this block. Had the move left
            // the name in scratch, its destructor would delete the texture that moved holds again.
            GlTexture scratch = std::move(moved);
            moved = std::move(scratch);
        }
        EXPECT_TRUE(glIsTexture(name)) << "a moved-from handle must not delete";

        // Assigning over an owner deletes what it held.
        GlTexture other = GlTexture::Create();
        const GLuint otherName = BoundTexture(other);
        other = std::move(moved);
        EXPECT_FALSE(glIsTexture(otherName));
        EXPECT_EQ(other.Get(), name);
    }
    // Three handles left scope here: texture and moved were empty, and other held the name.
    EXPECT_FALSE(glIsTexture(name)) << "destroyed with its last owner";

    GlVertexArray array = GlVertexArray::Create();
    glBindVertexArray(array.Get());
    glBindVertexArray(0);
    const GLuint arrayName = array.Get();
    EXPECT_TRUE(glIsVertexArray(arrayName));
    array.Reset();
    EXPECT_FALSE(array);
    EXPECT_FALSE(glIsVertexArray(arrayName));
    array.Reset(); // an empty handle resets quietly

    // Released names are the caller's to delete.
    GlBuffer buffer = GlBuffer::Create();
    glBindBuffer(GL_ARRAY_BUFFER, buffer.Get());
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    // Release empties the handle without deleting, so the buffer outlives it and needs the
    // explicit glDeleteBuffers below.
    const GLuint bufferName = buffer.Release();
    EXPECT_FALSE(buffer);
    EXPECT_TRUE(glIsBuffer(bufferName));
    glDeleteBuffers(1, &bufferName);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // OpenGL cannot create a shader without a stage type, which this call has no way to give, so
    // the kind is refused with an exception.
    EXPECT_THROW(CreateGlObject(GlObjectKind::Shader), Kestrelmoor::Core::ArgumentError);
}

TEST_F(GlHandleGlTest, AFailedBuildLeavesNoObjectBehind)
{
    // Shaders and programs share one name space: count the live ones among the low names.
    const auto liveShadersAndPrograms = [] {
        // The temporary program is deleted at the end of this statement and is not counted itself.
        // If it gets name 5, the scan covers 1 to 68. This relies on the driver handing out low
        // names.
        const GLuint bound = GlProgram::Create().Get() + 64;
        std::vector<GLuint> live;
        for (GLuint name = 1; name < bound; ++name)
            if (glIsShader(name) || glIsProgram(name))
                live.push_back(name);
        return live;
    };
    const std::vector<GLuint> before = liveShadersAndPrograms();
    // Fails while compiling, as the fragment source breaks off inside main.
    EXPECT_THROW(ShaderProgram(FullScreenVertexSource, "#version 330 core\nvoid main() { broken", "broken"),
                 Kestrelmoor::Core::InvalidOperationError);
    // Compiles, since f is declared, but fails at linking because f has no body. By then both
    // stages and the program exist, so this covers the later clean-up path.
    EXPECT_THROW(ShaderProgram(FullScreenVertexSource,
                               "#version 330 core\nvec4 f();\nout vec4 c;\nvoid main() { c = f(); }", "unlinked"),
                 Kestrelmoor::Core::InvalidOperationError);
    EXPECT_EQ(liveShadersAndPrograms(), before);

    // A program that builds is deleted with its object.
    GLuint built = 0;
    {
        ShaderProgram program(FullScreenVertexSource, "#version 330 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }",
                              "ok");
        built = program.Handle();
        EXPECT_TRUE(glIsProgram(built));
        // Its stage objects are gone already.
        std::vector<GLuint> expected = before;
        // The scan lists names in ascending order, while the new program may have reused a name
        // below the existing ones, hence the sort before comparing.
        expected.push_back(built);
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(liveShadersAndPrograms(), expected);
    }
    EXPECT_FALSE(glIsProgram(built));

    GLuint shadowTexture = 0;
    {
        // The same check for a class that owns a texture: it exists once the map is constructed
        // and is gone with the map's destructor, with no explicit dispose call.
        SunShadowMap map;
        shadowTexture = map.Texture();
        EXPECT_TRUE(glIsTexture(shadowTexture));
    }
    EXPECT_FALSE(glIsTexture(shadowTexture));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
