#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

namespace Kestrelmoor::Client::Rendering {

// Screenshots as uncompressed 32-bit bottom-up BMP files.
class Screenshot {
public:
    // Reads width × height pixels from the lower-left corner of the framebuffer bound for reading
    // and writes them to `path`, replacing an existing file. Missing parent directories are
    // created. A file that cannot be written raises std::system_error.
    static void SaveBmp(std::int32_t width, std::int32_t height, const std::filesystem::path& path);

    // Writes RGBA pixels in GL's row order as a BMP file (the part of SaveBmp after the read-back).
    static void WriteBmp(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> rgba,
                         const std::filesystem::path& path);

    // The file for RGBA pixels in GL's row order (bottom row first): 54-byte header, then
    // blue, green, red, 255 per pixel.
    static std::vector<std::uint8_t> EncodeBmp(std::int32_t width, std::int32_t height,
                                               std::span<const std::uint8_t> rgba);
};

} // namespace Kestrelmoor::Client::Rendering
