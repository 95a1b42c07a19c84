/*
 * Runs ShaderProgram against a live GL context and compares what it reports with what the driver
 * says. The programs pair a shared full-screen vertex stage with a faulty fragment stage, to see
 * how a failed build is reported, or with one that sums two uniform arrays. On the working program
 * the tests look up names, release it and ask again, which separates cached answers from driver
 * calls, and upload arrays that are then read back element by element. glGetError clears the flag
 * it returns, so the order of the error checks matters.
 */
#include "client/rendering/ShaderProgram.hpp"

#include <array>
#include <string>

#include "core/Errors.hpp"
#include "display/GlTestContext.hpp"
#include "fixtures/ExpectError.hpp"

namespace {

using Kestrelmoor::Client::Rendering::ShaderProgram;
using Kestrelmoor::Core::InvalidOperationError;
using Kestrelmoor::Tests::FullScreenVertexSource;
using Kestrelmoor::Tests::GlTest;

// The output depends on each uniform, because a linker may drop an unused one and its location
// would then be -1. The arrays are longer than the uploads sent to them, 8 against 5 and 4 against
// 2, which leaves elements beyond the upload to inspect.
constexpr const char* ArrayFragment = R"GLSL(#version 330 core
uniform vec4 uArr[8];
uniform vec3 uArr3[4];
uniform float uScale;
out vec4 fragColor;
void main()
{
    vec4 sum = vec4(0.0);
    for (int i = 0; i < 8; ++i)
        sum += uArr[i];
    for (int i = 0; i < 4; ++i)
        sum.xyz += uArr3[i];
    fragColor = sum * uScale;
}
)GLSL";

// Builds a program for the sake of its failure and returns the error's message. A build that
// succeeds gives "(no error)", which fits none of the expected prefixes, so the test fails with a
// readable text.
std::string ErrorText(const char* vertex, const char* fragment, const char* name)
{
    return Kestrelmoor::TestFixtures::ThrownMessage<InvalidOperationError>(
               [&] { ShaderProgram program(vertex, fragment, name); })
        .value_or("(no error)");
}

class ShaderProgramGlTest : public GlTest {};

TEST_F(ShaderProgramGlTest, BrokenStagesAndLinksFailWithTheDriverLog)
{
    // The version line is valid, so it is the body of main that the compiler rejects.
    constexpr const char* broken = "#version 330 core\nvoid main() { this is not glsl }\n";
    constexpr const char* noMain = "#version 330 core\nout vec4 fragColor;\nvoid helper() { fragColor = vec4(1.0); }\n";

    // Both stages broken: only the vertex stage is compiled, so its error is the one reported.
    const std::string vertexError = ErrorText(broken, broken, "brokenvs");
    // rfind with start 0 can match at position 0 or not at all, so a result of 0 means the message
    // begins with this prefix.
    EXPECT_EQ(vertexError.rfind("VertexShader compile failed (brokenvs): ", 0), 0u) << vertexError;
    // Something has to follow the prefix. The wording of the log differs between drivers, so its
    // length is checked and not its text.
    EXPECT_GT(vertexError.size(), std::string("VertexShader compile failed (brokenvs): ").size());

    const std::string fragmentError = ErrorText(FullScreenVertexSource, broken, "brokenfs");
    EXPECT_EQ(fragmentError.rfind("FragmentShader compile failed (brokenfs): ", 0), 0u) << fragmentError;
    EXPECT_GT(fragmentError.size(), std::string("FragmentShader compile failed (brokenfs): ").size());

    // A fragment stage without main compiles but cannot link.
    const std::string linkError = ErrorText(FullScreenVertexSource, noMain, "nomain");
    EXPECT_EQ(linkError.rfind("Shader link failed (nomain): ", 0), 0u) << linkError;
    EXPECT_GT(linkError.size(), std::string("Shader link failed (nomain): ").size());
    // A failed compile or link sets a status on the object and not the error flag, so an error
    // here would come from a wrong GL call on the failure path.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(ShaderProgramGlTest, LocationsAreCachedAndMissingNamesAreMinusOne)
{
    ShaderProgram program(FullScreenVertexSource, ArrayFragment, "arrays");
    ASSERT_NE(program.Handle(), 0u);
    EXPECT_TRUE(glIsProgram(program.Handle()));

    const std::int32_t scale = program.Location("uScale");
    EXPECT_GE(scale, 0);
    EXPECT_EQ(program.Location("uScale"), scale);
    EXPECT_EQ(program.Location("uScale"), glGetUniformLocation(program.Handle(), "uScale"));
    // Asked twice, to cover the first lookup as well as the repeated one of a name that does not
    // exist.
    EXPECT_EQ(program.Location("uMissing"), -1);
    EXPECT_EQ(program.Location("uMissing"), -1);
    // Names are exact: case matters.
    EXPECT_EQ(program.Location("uscale"), -1);

    // Setting a missing uniform is harmless.
    glUseProgram(program.Handle());
    // GL ignores a value sent to location -1, so callers need not test the location first.
    glUniform1f(program.Location("uMissing"), 3.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // A current program outlives its deletion, so release it first.
    glUseProgram(0);
    // Copied beforehand, because Handle() is 0 once Dispose has run.
    const GLuint handle = program.Handle();
    program.Dispose();
    EXPECT_EQ(program.Handle(), 0u);
    EXPECT_FALSE(glIsProgram(handle));

    // Cached names are answered without the driver: asking it now, with the program gone, would
    // raise GL_INVALID_VALUE, as the uncached name shows.
    while (glGetError() != GL_NO_ERROR) {
    }
    EXPECT_EQ(program.Location("uMissing"), -1);
    EXPECT_EQ(program.Location("uScale"), scale);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(program.Location("uNeverAsked"), -1);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
    program.Dispose();
}

TEST_F(ShaderProgramGlTest, ArrayUploadsCountVectorsNotFloats)
{
    ShaderProgram program(FullScreenVertexSource, ArrayFragment, "arrays");
    // glUniform calls write to the current program, so it has to be in use before the arrays are
    // set.
    glUseProgram(program.Handle());

    std::array<glm::vec4, 5> five{};
    for (int i = 0; i < 5; ++i)
        five[static_cast<std::size_t>(i)] = glm::vec4(float(i) + 1.0f, 10.0f * float(i), -float(i), 0.5f);
    // The count must be 5. Counting floats would give 20, run past the end of the source and
    // overwrite uArr[5] to uArr[7].
    program.SetVec4Array("uArr", five);
    const std::array<glm::vec3, 2> two{glm::vec3(1.0f, 2.0f, 3.0f), glm::vec3(4.0f, 5.0f, 6.0f)};
    program.SetVec3Array("uArr3", two);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));

    // Asks the driver for one element by its indexed name. A vec3 fills three of the four floats
    // and leaves the last at 0.
    auto element = [&](const char* name) {
        std::array<float, 4> value{};
        glGetUniformfv(program.Handle(), glGetUniformLocation(program.Handle(), name), value.data());
        return value;
    };
    for (int i = 0; i < 5; ++i) {
        // For i = 3 the vector sent was (4, 30, -3, 0.5).
        const auto value = element(("uArr[" + std::to_string(i) + "]").c_str());
        EXPECT_EQ(value[0], float(i) + 1.0f) << i;
        EXPECT_EQ(value[1], 10.0f * float(i)) << i;
        EXPECT_EQ(value[3], 0.5f) << i;
    }
    // Exactly five vectors went up: the sixth is untouched.
    EXPECT_EQ(element("uArr[5]")[0], 0.0f);
    // The last of the six floats sent arrives here only if the vec3 values are read tightly
    // packed, with no padding between them.
    EXPECT_EQ(element("uArr3[1]")[2], 6.0f);
    EXPECT_EQ(element("uArr3[2]")[0], 0.0f);

    // An empty sequence uploads nothing and is no error.
    program.SetVec4Array("uArr", {});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_EQ(element("uArr[0]")[0], 1.0f);
    glUseProgram(0);
}

} // namespace
