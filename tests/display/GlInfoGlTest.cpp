// What the context says about itself, on Mesa's software OpenGL.
#include "client/rendering/GlInfo.hpp"

#include <string>

#include "display/GlTestContext.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

using GlInfoGlTest = Tests::GlTest;

TEST_F(GlInfoGlTest, ExtensionsMatchWholeNamesAndTheMemoryTotalNeedsItsExtension)
{
    EXPECT_FALSE(GlInfo::RendererString().empty());
    GLint count = 0;
    glGetIntegerv(GL_NUM_EXTENSIONS, &count);
    ASSERT_GT(count, 0);
    const std::string last = reinterpret_cast<const char*>(glGetStringi(GL_EXTENSIONS, static_cast<GLuint>(count - 1)));
    EXPECT_TRUE(GlInfo::HasExtension(last));
    // Only the whole name counts.
    EXPECT_FALSE(GlInfo::HasExtension(last.substr(0, last.size() - 1)));
    EXPECT_FALSE(GlInfo::HasExtension(last + "_"));
    EXPECT_FALSE(GlInfo::HasExtension(""));
    EXPECT_FALSE(GlInfo::HasExtension("GL_KESTRELMOOR_no_such_extension"));

    // The software rasteriser has no memory-info extension, so no total; a driver with it gives
    // a positive one. Neither leaves a GL error.
    const auto total = GlInfo::TryTotalVideoMemoryBytes();
    if (GlInfo::HasExtension(GlInfo::MemoryInfoExtension))
        EXPECT_GT(total.value_or(0), 0);
    else
        EXPECT_EQ(total, std::nullopt);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
