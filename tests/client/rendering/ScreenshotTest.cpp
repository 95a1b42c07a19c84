/*
 * Checks that RGBA pixels become a 32-bit BMP, first in memory and then on disk. The encoding test
 * pins header bytes and pixel order. The writing test takes the encoder's output as its reference
 * for the file read back, so a wrong encoding shows up in the first test and not in the second.
 */
#include "client/rendering/Screenshot.hpp"

#include <fstream>
#include <iterator>
#include <system_error>

#include <gtest/gtest.h>

#include "fixtures/TempDirectory.hpp"
#include "core/Errors.hpp"
#include "core/LittleEndian.hpp"

namespace Kestrelmoor::Client::Rendering {
namespace {

std::vector<std::uint8_t> ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty vector instead of failing here, so the
    // caller's comparison has to catch it.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(ScreenshotTest, EncodesAHeaderAndOpaqueBgraPixelsBottomUp)
{
    // Two pixels: (10, 20, 30, 0) at the left, (200, 100, 50, 128) at the right.
    const std::vector<std::uint8_t> rgba{10, 20, 30, 0, 200, 100, 50, 128};
    const std::vector<std::uint8_t> file = Screenshot::EncodeBmp(2, 1, rgba);
    // 54 header bytes plus 2 x 1 pixels of 4 bytes. The assertion is fatal because the reads below
    // index into this buffer.
    ASSERT_EQ(file.size(), 62u);
    using Core::LittleEndian::ReadI32;
    using Core::LittleEndian::ReadU32;
    const std::uint8_t* h = file.data();
    EXPECT_EQ(h[0], 'B');
    EXPECT_EQ(h[1], 'M');
    // {offset, value} of the 32-bit fields
    const std::vector<std::pair<int, std::uint32_t>> fields = {{2, 62}, {6, 0},     {10, 54},   {14, 40}, {30, 0},
                                                               {34, 8}, {38, 2835}, {42, 2835}, {46, 0},  {50, 0}};
    for (const auto& [offset, value] : fields)
        EXPECT_EQ(ReadU32(h + offset), value) << "offset " << offset;
    EXPECT_EQ(ReadI32(h + 18), 2);
    EXPECT_EQ(ReadI32(h + 22), 1);
    EXPECT_EQ(h[26] | h[27] << 8, 1);
    EXPECT_EQ(h[28] | h[29] << 8, 32);
    // Red and blue trade places, and alpha comes out as 255 for the inputs 0 and 128 alike.
    EXPECT_EQ(std::vector<std::uint8_t>(file.begin() + 54, file.end()),
              (std::vector<std::uint8_t>{30, 20, 10, 255, 50, 100, 200, 255}));

    EXPECT_THROW(Screenshot::EncodeBmp(0, 1, {}), Core::ArgumentOutOfRangeError);
    EXPECT_THROW(Screenshot::EncodeBmp(2, 1, std::vector<std::uint8_t>(4)), Core::ArgumentError);
}

TEST(ScreenshotTest, WritingReplacesAnEarlierFileAndCreatesItsDirectory)
{
    TestFixtures::TempDirectory dir;
    const auto path = dir.Path() / "shots" / "a.bmp";
    Screenshot::WriteBmp(2, 2, std::vector<std::uint8_t>(16, 7), path);
    EXPECT_EQ(std::filesystem::file_size(path), 70u);
    // This image takes 54 + 4 = 58 bytes against the 70 already there, so leftovers of the first
    // file would break the comparison below.
    Screenshot::WriteBmp(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}, path);
    EXPECT_EQ(ReadFile(path), Screenshot::EncodeBmp(1, 1, std::vector<std::uint8_t>{1, 2, 3, 4}));
    // A directory where the file should go cannot be written.
    EXPECT_THROW(Screenshot::WriteBmp(1, 1, std::vector<std::uint8_t>(4), dir.Path() / "shots"), std::system_error);
}

} // namespace
} // namespace Kestrelmoor::Client::Rendering
