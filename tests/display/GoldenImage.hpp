#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/GlTestContext.hpp"

namespace Kestrelmoor::Tests {

// An RGB image, top row first.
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
RgbImage ReadBackRgb(const OffscreenTarget& target);

// Pixels whose colour differs by more than `tolerance` in some channel.
int CountDifferentPixels(const RgbImage& a, const RgbImage& b, int tolerance = 16);

// The PNG as RGB; an empty image when it cannot be read.
RgbImage LoadRgbPng(const std::string& path);
void SaveRgbPng(const RgbImage& image, const std::string& path);

// Compares what was drawn with the golden PNG of that file name in the fixtures folder; when they
// differ by more than `allowed` pixels (or the golden cannot be read) the drawing is saved as
// "<name>-actual.png" in the working folder for a look. Returns the number of differing pixels
// (every pixel when the sizes differ).
int CompareWithGolden(const RgbImage& actual, const std::string& goldenPath, int allowed);

} // namespace Kestrelmoor::Tests
