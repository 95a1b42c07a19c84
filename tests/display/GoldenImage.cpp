/*
 * Turns what a test drew into an 8-bit picture and counts the pixels that differ from a stored
 * PNG. ReadBack makes the picture from a target's floats, and CompareWithGolden loads the
 * reference, counts, and saves the drawing when the count is too high. DepthTarget adds a depth
 * buffer to an OffscreenTarget for scenes that need one.
 */
#include "display/GoldenImage.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <stb_image.h>
#include <stb_image_write.h>

namespace Kestrelmoor::Tests {

RgbImage ReadBack(const OffscreenTarget& target)
{
    const std::vector<float> floats = target.ReadFloats();
    RgbImage image{target.Width(), target.Height(), {}};
    image.Pixels.resize(static_cast<std::size_t>(image.Width * image.Height * 3));
    for (int y = 0; y < image.Height; ++y)
        for (int x = 0; x < image.Width; ++x)
            for (int c = 0; c < 3; ++c) {
                // GL's rows start at the bottom: in an 80-row image, row 0 here reads GL row 79.
                // The source steps by four floats and the result by three bytes, which drops
                // alpha.
                const float f = floats[static_cast<std::size_t>(((image.Height - 1 - y) * image.Width + x) * 4 + c)];
                image.Pixels[static_cast<std::size_t>((y * image.Width + x) * 3 + c)] =
                    static_cast<std::uint8_t>(std::lround(std::clamp(f, 0.0f, 1.0f) * 255.0f));
            }
    return image;
}

RgbImage LoadPng(const std::string& path)
{
    RgbImage image;
    int channels = 0;
    // The final 3 makes stb convert any picture to RGB, so the size computed below holds for grey
    // or RGBA files too.
    stbi_uc* data = stbi_load(path.c_str(), &image.Width, &image.Height, &channels, 3);
    if (data == nullptr)
        return {};
    image.Pixels.assign(data, data + image.Width * image.Height * 3);
    stbi_image_free(data);
    return image;
}

void SavePng(const RgbImage& image, const std::string& path)
{
    stbi_write_png(path.c_str(), image.Width, image.Height, 3, image.Pixels.data(), image.Width * 3);
}

int CountDifferences(const RgbImage& a, const RgbImage& b, int threshold)
{
    // An unreadable golden arrives as 0 by 0, so a 224 by 80 drawing counts 17920 differences
    // instead of none.
    if (a.Width != b.Width || a.Height != b.Height)
        return std::max(a.Width * a.Height, b.Width * b.Height);
    int different = 0;
    for (int y = 0; y < a.Height; ++y)
        for (int x = 0; x < a.Width; ++x) {
            const auto p = a.At(x, y);
            const auto q = b.At(x, y);
            // A difference equal to the threshold still passes. The break counts a pixel once even
            // if several channels differ.
            for (std::size_t c = 0; c < 3; ++c)
                if (std::abs(p[c] - q[c]) > threshold) {
                    ++different;
                    break;
                }
        }
    return different;
}

int CompareWithGolden(const RgbImage& actual, const std::string& goldenPath, int allowed)
{
    const RgbImage golden = LoadPng(goldenPath);
    const int differences = CountDifferences(actual, golden, 16);
    if (differences > allowed)
        SavePng(actual, std::filesystem::path(goldenPath).stem().string() + "-actual.png");
    return differences;
}

DepthTarget::DepthTarget(int width, int height, float red, float green, float blue)
    : m_colour(width, height, GL_RGBA8)
{
    glGenRenderbuffers(1, &m_depth);
    glBindRenderbuffer(GL_RENDERBUFFER, m_depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    // Attaches to the framebuffer that `m_colour` left bound when it was constructed, just before
    // this body.
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, m_depth);
    m_complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glClearColor(red, green, blue, 1.0f);
    // Clearing comes after attaching, so the new depth buffer is cleared too.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
}

DepthTarget::~DepthTarget()
{
    // Runs before `m_colour` is destroyed, which then deletes the framebuffer and the colour
    // texture.
    glDeleteRenderbuffers(1, &m_depth);
}

} // namespace Kestrelmoor::Tests
