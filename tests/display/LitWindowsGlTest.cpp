/*
 * Holds the GLSL and C++ versions of the lit-window roll to the same answers. Each pixel of a 64 x
 * 64 integer target stands for one voxel and stores its hash and lit flag; the CPU then recomputes
 * both from the same coordinates, for four origins and 24 hours.
 */
#include "client/rendering/LitWindows.hpp"

#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "client/rendering/ShaderProgram.hpp"
#include "display/GlTestContext.hpp"

namespace {

using Kestrelmoor::Client::Rendering::LitWindows;
using Kestrelmoor::Client::Rendering::ShaderProgram;
using Kestrelmoor::Tests::FullScreenVertexSource;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;

constexpr int WindowsSize = 64;

// gl_FragCoord lies at pixel centres, so 3.5 truncates to index 3. The voxel formula here must
// stay equal to vx, vy and vz in the test.
std::string GridFragment()
{
    return std::string("#version 330 core\n") + std::string(LitWindows::ShaderSource) + R"GLSL(
uniform ivec3 uOrigin;
uniform int uHour;
uniform int uPermille;
out uvec2 result;
void main()
{
    ivec2 pixel = ivec2(gl_FragCoord.xy);
    ivec3 voxel = uOrigin + ivec3(pixel.x, pixel.y, pixel.x - 2 * pixel.y);
    result = uvec2(litHash(voxel, uint(uHour)), litWindow(voxel, uHour, uPermille) ? 1u : 0u);
}
)GLSL";
}

class LitWindowsGlTest : public GlTest {};

TEST_F(LitWindowsGlTest, GpuHashAndLitRollMatchTheCpuBitForBit)
{
    ShaderProgram program(FullScreenVertexSource, GridFragment(), "litwindows-grid");
    // Unsigned integer channels carry all 32 hash bits; a normalised or float format would round
    // them.
    OffscreenTarget target(WindowsSize, WindowsSize, GL_RG32UI);
    ASSERT_TRUE(target.IsComplete());
    glUseProgram(program.Handle());

    // The second origin makes every axis cross zero. The third nears the 32-bit limits without
    // overflow: x ends at 2147483063.
    const glm::ivec3 origins[] = {{0, 0, 0}, {-32, -40, -7}, {2147483000, -2147483000, 1 << 30}, {-70001, 96, 123457}};
    int mismatches = 0;
    int litSeen = 0;
    for (const glm::ivec3& origin : origins)
        for (int hour = 0; hour < 24; hour += 1) {
            const int permille = LitWindows::LitPermille(hour);
            glUniform3i(program.Location("uOrigin"), origin.x, origin.y, origin.z);
            glUniform1i(program.Location("uHour"), hour);
            glUniform1i(program.Location("uPermille"), permille);
            Kestrelmoor::Tests::DrawFullScreenTriangle();
            const std::vector<std::uint32_t> pixels = target.ReadUints2();
            for (int y = 0; y < WindowsSize; ++y)
                for (int x = 0; x < WindowsSize; ++x) {
                    const std::int64_t vx = std::int64_t{origin.x} + x;
                    const std::int64_t vy = std::int64_t{origin.y} + y;
                    const std::int64_t vz = std::int64_t{origin.z} + x - 2 * y;
                    // Two values per pixel, row by row: x 3, y 1 starts at (64 + 3) * 2 = 134.
                    const auto at = static_cast<std::size_t>((y * WindowsSize + x) * 2);
                    const std::uint32_t hash = LitWindows::Hash(vx, vy, vz, static_cast<std::uint32_t>(hour));
                    const bool lit = LitWindows::IsLit(vx, vy, vz, hour);
                    if (pixels[at] != hash || (pixels[at + 1] == 1u) != lit) {
                        // Only the first four mismatches are printed, though all are counted.
                        if (++mismatches < 5)
                            ADD_FAILURE() << "voxel " << vx << "," << vy << "," << vz << " hour " << hour << ": gpu "
                                          << pixels[at] << " cpu " << hash;
                    }
                    litSeen += lit ? 1 : 0;
                }
        }
    EXPECT_EQ(mismatches, 0);
    // Without this, two sides that never light a window would agree and pass.
    EXPECT_GT(litSeen, 1000);
    glUseProgram(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

} // namespace
