/*
 * Reads pixels back from GL and stores them as a BMP picture. SaveBmp fetches the pixels and hands
 * them to WriteBmp, which has EncodeBmp build the whole file in memory before touching the disk.
 * PixelBytes checks the size for both the read-back and the encoding, so a bad size throws before
 * any GL call.
 */
#include "client/rendering/Screenshot.hpp"

#include <epoxy/gl.h>

#include "core/Errors.hpp"
#include "core/LittleEndian.hpp"
#include "platform/File.hpp"

namespace Kestrelmoor::Client::Rendering {

namespace {

constexpr std::uint32_t HeaderBytes = 54;

std::uint32_t PixelBytes(std::int32_t width, std::int32_t height)
{
    if (width < 1 || height < 1)
        throw Core::ArgumentOutOfRangeError("A screenshot needs at least one pixel each way.",
                                            width < 1 ? "width" : "height");
    // Widened before multiplying, because 40000 x 30000 pixels take 4,800,000,000 bytes, which
    // would wrap in 32 bits and slip past the limit below.
    const std::uint64_t bytes = std::uint64_t(width) * std::uint64_t(height) * 4;
    // The header's 32-bit size fields bound the picture.
    if (bytes > 0xFFFFFFFFull - HeaderBytes)
        throw Core::ArgumentOutOfRangeError("The screenshot is too large for a BMP file.", "width");
    return static_cast<std::uint32_t>(bytes);
}

} // namespace

std::vector<std::uint8_t> Screenshot::EncodeBmp(std::int32_t width, std::int32_t height,
                                                std::span<const std::uint8_t> rgba)
{
    const std::uint32_t imageBytes = PixelBytes(width, height);
    if (rgba.size() != imageBytes)
        throw Core::ArgumentError("The pixel data does not match the picture size.", "rgba");
    using namespace Core::LittleEndian;
    std::vector<std::uint8_t> file(HeaderBytes + imageBytes);
    std::uint8_t* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    WriteU32(h + 2, HeaderBytes + imageBytes);
    WriteU32(h + 6, 0);
    WriteU32(h + 10, HeaderBytes);
    // The info header's own size; with the 14 bytes before it this makes HeaderBytes.
    WriteU32(h + 14, 40);
    WriteI32(h + 18, width);
    WriteI32(h + 22, height); // positive: rows bottom-up, which is GL's order
    WriteU16(h + 26, 1);
    WriteU16(h + 28, 32);
    WriteU32(h + 30, 0);
    WriteU32(h + 34, imageBytes);
    WriteU32(h + 38, 2835);
    WriteU32(h + 42, 2835);
    WriteU32(h + 46, 0);
    WriteU32(h + 50, 0);
    std::uint8_t* pixel = h + HeaderBytes;
    // Swaps red and blue into BMP order. Rows need no padding, since four-byte pixels already end
    // each row on a four-byte boundary.
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        pixel[i] = rgba[i + 2];
        pixel[i + 1] = rgba[i + 1];
        pixel[i + 2] = rgba[i];
        pixel[i + 3] = 255; // always opaque, whatever alpha the framebuffer held
    }
    return file;
}

void Screenshot::SaveBmp(std::int32_t width, std::int32_t height, const std::filesystem::path& path)
{
    std::vector<std::uint8_t> rgba(PixelBytes(width, height));
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    WriteBmp(width, height, rgba, path);
}

void Screenshot::WriteBmp(std::int32_t width, std::int32_t height, std::span<const std::uint8_t> rgba,
                          const std::filesystem::path& path)
{
    // Encoding comes first, so a size mismatch throws before a folder is created or an existing
    // file replaced.
    const std::vector<std::uint8_t> file = EncodeBmp(width, height, rgba);

    if (path.has_parent_path())
        std::filesystem::create_directories(path.parent_path());
    Platform::File::OpenForReplace(path).WriteAt(0, file);
}

} // namespace Kestrelmoor::Client::Rendering
