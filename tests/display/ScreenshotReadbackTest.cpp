// Saves a framebuffer with a red lower half and a blue upper half and reads the file back, by
// its bytes and with ImageMagick, to prove the rows land bottom-up and the colours as BGRA.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <epoxy/gl.h>
#include <GLFW/glfw3.h>
#include <gtest/gtest.h>

#include "client/rendering/Screenshot.hpp"
#include "fixtures/TempDirectory.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

std::string Capture(const std::string& command)
{
    std::string out;
    if (std::FILE* pipe = ::popen(command.c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
            out += buffer;
        ::pclose(pipe);
    }
    return out;
}

TEST(ScreenshotReadbackTest, SavesTheFramebufferBottomUpAsOpaqueBgra)
{
    ASSERT_EQ(glfwInit(), GLFW_TRUE) << "no display: run under scripts/with-display.sh";
    glfwWindowHint(GLFW_CONTEXT_VERSION_MAJOR, 3);
    glfwWindowHint(GLFW_CONTEXT_VERSION_MINOR, 3);
    glfwWindowHint(GLFW_OPENGL_PROFILE, GLFW_OPENGL_CORE_PROFILE);
    GLFWwindow* window = glfwCreateWindow(8, 4, "screenshot test", nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    glfwMakeContextCurrent(window);
    int width = 0;
    int height = 0;
    glfwGetFramebufferSize(window, &width, &height);
    ASSERT_EQ(height % 2, 0);

    glViewport(0, 0, width, height);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width, height / 2);
    glClearColor(1.0f, 0.0f, 0.0f, 0.0f); // transparent red below
    glClear(GL_COLOR_BUFFER_BIT);
    glScissor(0, height / 2, width, height / 2);
    glClearColor(0.0f, 0.0f, 1.0f, 1.0f); // blue above
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();

    TestFixtures::TempDirectory dir;
    const auto path = dir.Path() / "shot.bmp";
    Screenshot::SaveBmp(width, height, path);
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    ASSERT_EQ(file.size(), 54u + std::size_t(width) * std::size_t(height) * 4);
    // The first stored row is the bottom one: red, stored blue-green-red with alpha forced to 255.
    EXPECT_EQ(std::vector<unsigned char>(file.begin() + 54, file.begin() + 58),
              (std::vector<unsigned char>{0, 0, 255, 255}));
    EXPECT_EQ(std::vector<unsigned char>(file.end() - 4, file.end()), (std::vector<unsigned char>{255, 0, 0, 255}));
    // ImageMagick counts rows from the top, and sees every pixel opaque.
    EXPECT_EQ(Capture("identify -format '%[pixel:p{0,0}] %[pixel:p{0," + std::to_string(height - 1) + "}]' '" +
                      path.string() + "'"),
              "srgba(0,0,255,1) srgba(255,0,0,1)");

    glfwDestroyWindow(window);
    glfwTerminate();
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
