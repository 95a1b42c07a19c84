#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>

namespace Kestrelmoor::Tool {

// Calls sample(k) for every cell k of an image: in row order on one thread, else from `threads`
// workers in an order shuffled by shuffleSeed, which must not change what a cell holds.
void SampleCells(std::size_t cells, std::int64_t threads, std::uint64_t shuffleSeed,
                 const std::function<void(std::size_t cell)>& sample);

// Writes a square RGB image; on failure says so on standard error and returns false.
bool WritePng(std::string_view command, const std::string& path, int side, std::span<const std::uint8_t> rgb);

// Prints "digest " and the XXH64 of the bytes as 16 hex digits.
void PrintDigest(std::span<const std::uint8_t> bytes);

} // namespace Kestrelmoor::Tool
