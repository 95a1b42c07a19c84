#include "client/rendering/BoundaryWallRenderer.hpp"

#include <string>

#include <epoxy/gl.h>
#include <glm/ext/matrix_clip_space.hpp>
#include <glm/ext/matrix_transform.hpp>

#include "client/rendering/GlStateSnapshot.hpp"
#include "display/GlTestContext.hpp"
#include "display/GoldenImage.hpp"
#include "fixtures/FixturePaths.hpp"

namespace {

using Kestrelmoor::Client::MapBorder;
using Kestrelmoor::Client::Rendering::BoundaryWallRenderer;
using Kestrelmoor::Client::Rendering::GlStateSnapshot;
using Kestrelmoor::Tests::GlTest;
using Kestrelmoor::Tests::OffscreenTarget;
using Kestrelmoor::Tests::RgbImage;

constexpr int WallImageWidth = 160;
constexpr int WallImageHeight = 90;

using BoundaryWallGlTest = GlTest;

// The walls seen from `eye` looking at `target` over a dark ground colour; camera-relative, as
// the frame draws them.
RgbImage DrawWalls(BoundaryWallRenderer& walls, const MapBorder& border, const glm::vec3& player, const glm::vec3& eye,
                   const glm::vec3& target)
{
    OffscreenTarget image(WallImageWidth, WallImageHeight, GL_RGBA8);
    image.Bind();
    glViewport(0, 0, WallImageWidth, WallImageHeight);
    glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const glm::mat4 view = glm::lookAt(glm::vec3(0.0f), target - eye, glm::vec3(0.0f, 1.0f, 0.0f));
    const glm::mat4 projection =
        glm::perspective(glm::radians(70.0f), float(WallImageWidth) / float(WallImageHeight), 0.5f, 5000.0f);
    // The pass leaves the scene's defaults behind it (depth test and face culling on); the other
    // tests of this context expect its own defaults back.
    const GLboolean depthTest = glIsEnabled(GL_DEPTH_TEST);
    const GLboolean cullFace = glIsEnabled(GL_CULL_FACE);
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    walls.Draw(projection * view, border, eye, player);
    RgbImage picture = Kestrelmoor::Tests::ReadBack(image);
    if (!depthTest)
        glDisable(GL_DEPTH_TEST);
    if (!cullFace)
        glDisable(GL_CULL_FACE);
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return picture;
}

TEST_F(BoundaryWallGlTest, ANearSideStandsAsATranslucentRedWallThatFadesTowardItsEdges)
{
    BoundaryWallRenderer walls;
    const MapBorder border{0, 0, 1000};
    // The player 100 voxels from the east side; the camera 800 voxels from it, looking at it, sees
    // the wall fade out toward its top and bottom, 512 voxels above and below the player's feet.
    const glm::vec3 player{900.0f, 20.0f, 30.0f};
    const RgbImage picture = DrawWalls(walls, border, player, {200.0f, 20.0f, 30.0f}, {1000.0f, 20.0f, 330.0f});
    const auto middle = picture.At(WallImageWidth / 2, WallImageHeight / 2);
    // Red over the dark ground, at about a third of the way (alpha ~0.33); grey above and below.
    EXPECT_GT(middle[0], middle[1] + 40) << middle[0] << " " << middle[1] << " " << middle[2];
    EXPECT_GT(middle[0], middle[2] + 40);
    for (const int y : {0, WallImageHeight - 1}) {
        const auto edge = picture.At(WallImageWidth / 2, y);
        EXPECT_LT(edge[0], edge[1] + 12) << y;
    }
    EXPECT_EQ(Kestrelmoor::Tests::CompareWithGolden(
                  picture, Kestrelmoor::TestFixtures::FixturePath("boundary-wall-golden.png"), 40),
              0);

    // 500 voxels from every side: no wall.
    const glm::vec3 inside{500.0f, 20.0f, 0.0f};
    const RgbImage none = DrawWalls(walls, border, inside, inside + glm::vec3(0, 10, 0), {1000.0f, 30.0f, 0.0f});
    const auto empty = none.At(WallImageWidth / 2, WallImageHeight / 2);
    EXPECT_EQ(empty[0], empty[1]);
    EXPECT_EQ(empty[1], empty[2]);
    walls.Dispose();
}

TEST_F(BoundaryWallGlTest, NoBorderAndNoNearSideChangeNoGlState)
{
    BoundaryWallRenderer walls;
    const glm::mat4 viewProj = glm::perspective(1.2f, 1.0f, 0.5f, 100.0f);
    const GlStateSnapshot before = GlStateSnapshot::Capture();
    walls.Draw(viewProj, MapBorder{0, 0, 0}, {}, {});
    walls.Draw(viewProj, MapBorder{0, 0, -5}, {}, {});
    walls.Draw(viewProj, MapBorder{0, 0, 1000}, {}, {0.0f, 0.0f, 0.0f}); // 1000 from every side
    EXPECT_EQ(GlStateSnapshot::Capture().ChangesFrom(before), "");
    walls.Dispose();
}

} // namespace
