#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "display/GlTestContext.hpp"

namespace Kestrelmoor::Tests {

// An RGB image, top row first: what golden-image tests of 2-D overlays compare.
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

// The target's colour as 8-bit RGB, flipped so the top row comes first as in the HUD's pixels.
RgbImage ReadBack(const OffscreenTarget& target);
// Pixels whose colour differs from the reference by more than 16 in some channel.
int CountDifferences(const RgbImage& a, const RgbImage& b);
// A PNG as RGB; an empty image when it cannot be read.
RgbImage LoadPng(const std::string& path);
void SavePng(const RgbImage& image, const std::string& path);

} // namespace Kestrelmoor::Tests
