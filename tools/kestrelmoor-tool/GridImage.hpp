#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

#include "ToolOptions.hpp"

namespace Kestrelmoor::Tool {

// Calls sample(k) for every cell k of an image: in row order on one thread, else from `threads`
// workers in an order shuffled by shuffleSeed, which must not change what a cell holds.
void SampleCells(std::size_t cells, std::int64_t threads, std::uint64_t shuffleSeed,
                 const std::function<void(std::size_t cell)>& sample);

// SampleCells over the options' square: sample(k, x, z) for cell k at column x = X + k mod Size and
// row z = Z + k / Size (both wrapping at 64 bits), shuffled by the seed XOR shuffleSalt.
void SampleSquare(const SquareOptions& square, std::uint64_t shuffleSalt,
                  const std::function<void(std::size_t cell, std::int64_t x, std::int64_t z)>& sample);

// Writes an RGB image (top row first); on failure says so on standard error and returns false.
bool WritePng(std::string_view command, const std::string& path, int width, int height,
              std::span<const std::uint8_t> rgb);
// The same for a square image.
bool WritePng(std::string_view command, const std::string& path, int side, std::span<const std::uint8_t> rgb);

// The colour of a height on a map whose samples lie `step` voxels apart: sea by depth; land from
// green through brown to white by height, lit from the north-west (west and north are the
// heights of the neighbouring samples).
std::array<std::uint8_t, 3> ShadeHeight(std::int32_t height, std::int32_t west, std::int32_t north, std::int64_t step);

// Prints "digest " and the XXH64 of the bytes as 16 hex digits.
void PrintDigest(std::span<const std::uint8_t> bytes);

} // namespace Kestrelmoor::Tool
