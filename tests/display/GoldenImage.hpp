#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/GlTestContext.hpp"

namespace Kestrelmoor::Tests {

// An 8-bit RGB image, top row first, for golden-image comparisons.
struct RgbImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Pixels;

    std::array<int, 3> At(int x, int y) const
    {
        const auto i = static_cast<std::size_t>((y * Width + x) * 3);
        return {Pixels[i], Pixels[i + 1], Pixels[i + 2]};
    }
};

// The target's colour as 8-bit RGB, flipped so the top row comes first.
RgbImage ReadBack(const OffscreenTarget& target);
// An empty image when the file cannot be read as a picture.
RgbImage LoadPng(const std::string& path);
void SavePng(const RgbImage& image, const std::string& path);
// Pixels whose colour differs by more than `threshold` (0..255) in some channel; images of
// different sizes differ everywhere.
int CountDifferences(const RgbImage& a, const RgbImage& b, int threshold);

// An RGBA8 colour target with a 24-bit depth buffer, bound on construction and cleared to the
// colour and the far depth.
class DepthTarget {
public:
    DepthTarget(int width, int height, float red, float green, float blue);
    ~DepthTarget();
    DepthTarget(const DepthTarget&) = delete;
    DepthTarget& operator=(const DepthTarget&) = delete;

    bool IsComplete() const { return m_complete && m_colour.IsComplete(); }
    RgbImage Read() const { return ReadBack(m_colour); }

private:
    OffscreenTarget m_colour;
    GLuint m_depth = 0;
    bool m_complete = false;
};

// Compares what was drawn with the golden PNG at that path; when they differ by more than `allowed`
// pixels (or the golden cannot be read) the drawing is saved as "<name>-actual.png" in the working
// folder for a look. Returns the number of differing pixels (every pixel when the sizes differ).
int CompareWithGolden(const RgbImage& actual, const std::string& goldenPath, int allowed);

} // namespace Kestrelmoor::Tests
