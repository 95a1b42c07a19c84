/*
 * Checks the material palette texture from upload to disposal: its size, format and sampling
 * state, its stored bytes against BuildTexels, and what a shader reads from it. The first half
 * queries whatever texture is bound to the active unit, so it relies on the binding the
 * constructor leaves behind.
 */
#include "client/rendering/MaterialPalette.hpp"

#include <array>
#include <cmath>
#include <vector>

#include "client/rendering/ShaderProgram.hpp"
#include "core/Voxels/MaterialIds.hpp"
#include "display/GlTestContext.hpp"

namespace {

using Kestrelmoor::Client::Rendering::MaterialPalette;
using Kestrelmoor::Client::Rendering::ShaderProgram;
using Kestrelmoor::Tests::FullScreenVertexSource;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
namespace Ids = Kestrelmoor::Core::Voxels::MaterialIds;

class MaterialPaletteGlTest : public GlTest {};

TEST_F(MaterialPaletteGlTest, TextureHoldsTheTableWithNearestClampedSampling)
{
    // A unit other than the default 0, so that the later Bind to unit 0 has a visible change to
    // make.
    glActiveTexture(GL_TEXTURE3);
    MaterialPalette palette;
    ASSERT_NE(palette.Texture(), 0u);

    // Left bound to the unit that was active.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), palette.Texture());

    GLint width = 0, height = 0, format = 0, minFilter = 0, magFilter = 0, wrapS = 0, wrapT = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_INTERNAL_FORMAT, &format);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magFilter);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrapS);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrapT);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 1);
    EXPECT_EQ(format, GL_RGBA8);
    EXPECT_EQ(minFilter, GL_NEAREST);
    EXPECT_EQ(magFilter, GL_NEAREST);
    EXPECT_EQ(wrapS, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(wrapT, GL_CLAMP_TO_EDGE);

    // 512 texels of four bytes each.
    std::array<std::uint8_t, 2048> stored{};
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, stored.data());
    EXPECT_EQ(stored, MaterialPalette::BuildTexels());

    // Sample with filtering coordinates: just inside either edge of texel 1 (grass), texel 2
    // (dirt), and past both ends of the texture.
    OffscreenTarget target(6, 1, GL_RGBA32F);
    ASSERT_TRUE(target.IsComplete());
    // Until here unit 3 was active; the query below shows that Bind also switches the active unit.
    palette.Bind(GL_TEXTURE0);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
    EXPECT_EQ(active, GL_TEXTURE0);
    const char* sampler = R"GLSL(#version 330 core
uniform sampler2D uPalette;
uniform float uCoords[6];
out vec4 fragColor;
void main()
{
    fragColor = texture(uPalette, vec2(uCoords[int(gl_FragCoord.x)], 0.5));
}
)GLSL";
    ShaderProgram program(FullScreenVertexSource, sampler, "palette-sampler");
    // At 1.02 / 512 linear filtering would blend in nearly half of texel 0, while nearest gives
    // texel 1 alone. Coordinates -0.5 and 1.5 clamp to texels 0 and 511; with repeat both would
    // land on texel 256.
    const std::array<float, 6> coords{
        (1.0f + 0.02f) / 512.0f, (1.0f + 0.98f) / 512.0f, (2.0f + 0.02f) / 512.0f, -0.5f, 1.5f,
        (511.0f + 0.5f) / 512.0f};
    glUseProgram(program.Handle());
    // A sampler uniform takes the unit's index, not the GL_TEXTURE0 constant.
    glUniform1i(program.Location("uPalette"), 0);
    glUniform1fv(program.Location("uCoords"), 6, coords.data());
    Kestrelmoor::Tests::DrawFullScreenTriangle();
    const std::vector<float> pixels = target.ReadFloats();

    const auto texels = MaterialPalette::BuildTexels();
    // One id per coordinate, in the order of coords: id n is texel n, so its bytes start at n * 4.
    const int expectedIds[6] = {Ids::Grass, Ids::Grass, Ids::Dirt, 0, 511, 511};
    for (int i = 0; i < 6; ++i)
        for (int c = 0; c < 4; ++c) {
            // An RGBA8 channel is sampled as byte / 255, so only float rounding is left for the
            // tolerance.
            const float want = texels[static_cast<std::size_t>(expectedIds[i] * 4 + c)] / 255.0f;
            EXPECT_NEAR(pixels[static_cast<std::size_t>(i * 4 + c)], want, 1e-6f) << "sample " << i << " channel " << c;
        }
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);

    // The name is kept because the check after Dispose still needs it.
    const GLuint texture = palette.Texture();
    palette.Dispose();
    EXPECT_FALSE(glIsTexture(texture));
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
