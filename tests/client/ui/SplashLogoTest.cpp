/*
 * Loads the splash logo from a table of embedded resources, decodes it to RGBA and checks the
 * result, then checks the vertices that place it on screen. The real program table is used once,
 * for the shipped image; the lookup tests build small tables from TinyPng images whose widths
 * reveal which entry was chosen. A missing resource and one that cannot be decoded must raise
 * different errors.
 */
#include "client/ui/SplashLogoRenderer.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stb_image_write.h>

#include "client/config/ProgramResources.hpp"
#include "core/Errors.hpp"
#include "fixtures/ExpectError.hpp"

namespace Kestrelmoor::Client {
namespace {

using Core::EmbeddedResource;
using Core::ResourceTable;

// A PNG of the given size, every pixel opaque white.
std::vector<std::uint8_t> TinyPng(int width, int height)
{
    const std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * 4), 255);
    std::vector<std::uint8_t> png;
    // The encoder hands its output to the callback together with the context pointer. Appending
    // keeps the bytes in order however many pieces they come in. The last argument is the length
    // of a row in bytes, four per pixel.
    stbi_write_png_to_func(
        [](void* context, void* data, int size) {
            auto* out = static_cast<std::vector<std::uint8_t>*>(context);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            out->insert(out->end(), bytes, bytes + size);
        },
        &png, width, height, 4, pixels.data(), width * 4);
    return png;
}

// The message names the full resource name even though the search also accepts a suffix.
const std::string MissingText = "embedded splash logo 'Kestrelmoor.Client.Assets.Mono_White.png' not found";

TEST(SplashLogoTest, TheProgramCarriesTheLogoAsAWhiteRgbaImageOfItsFixedSize)
{
    ASSERT_TRUE(ProgramResources().Find(SplashLogoRenderer::ResourceName));
    const LogoImage image = SplashLogoRenderer::LoadEmbedded();
    EXPECT_EQ(image.Width, 1466);
    EXPECT_EQ(image.Height, 308);
    ASSERT_EQ(image.Rgba.size(), 1466u * 308u * 4u);
    int opaque = 0;
    int transparent = 0;
    // Transparent pixels must be white as well, so the shape lies in the alpha channel alone. The
    // asserts stop at the first bad pixel instead of reporting up to 451528 of them.
    for (std::size_t i = 0; i < image.Rgba.size(); i += 4) {
        ASSERT_EQ(image.Rgba[i], 255);
        ASSERT_EQ(image.Rgba[i + 1], 255);
        ASSERT_EQ(image.Rgba[i + 2], 255);
        // Pixels with an alpha in between, such as soft edges, count in neither sum.
        opaque += image.Rgba[i + 3] == 255;
        transparent += image.Rgba[i + 3] == 0;
    }
    EXPECT_EQ(image.Rgba[3], 0); // the top-left corner is background
    // Loose bounds: more than a twentieth of the pixels, 22576, must be opaque and more than half,
    // 225764, fully transparent.
    EXPECT_GT(opaque, 1466 * 308 / 20);
    EXPECT_GT(transparent, 1466 * 308 / 2);
}

TEST(SplashLogoTest, TheLogoIsFoundByExactNameThenByOrdinalSuffix)
{
    const std::vector<std::uint8_t> small = TinyPng(2, 1);
    const std::vector<std::uint8_t> large = TinyPng(6, 3);
    const std::vector<std::uint8_t> junk = {1, 2, 3};
    struct Case {
        const char* Name;
        std::vector<EmbeddedResource> Entries;
        int Width; // 0: not found
    };
    // Decoding yields a width of 2 for the small image and 6 for the large one. In the second case
    // the junk entry comes first, so trying to decode it would raise an error instead.
    const Case cases[] = {
        {"exact name wins over an earlier suffix match",
         {{"Other.Mono_White.png", small}, {"Kestrelmoor.Client.Assets.Mono_White.png", large}},
         6},
        {"first name ending with the suffix",
         {{"a.txt", junk}, {"Pack.Mono_White.png", large}, {"B.Mono_White.png", small}},
         6},
        {"the suffix compares ordinally", {{"Pack.mono_white.png", large}}, 0},
        {"empty table", {}, 0},
    };
    for (const Case& c : cases) {
        const ResourceTable table(c.Entries);
        if (c.Width == 0) {
            TestFixtures::ExpectError<Core::InvalidOperationError>([&] { SplashLogoRenderer::LoadEmbedded(table); },
                                                                   MissingText);
            continue;
        }
        const LogoImage image = SplashLogoRenderer::LoadEmbedded(table);
        EXPECT_EQ(image.Width, c.Width) << c.Name;
        EXPECT_EQ(image.Rgba.size(), static_cast<std::size_t>(image.Width * image.Height * 4)) << c.Name;
    }
}

TEST(SplashLogoTest, AResourceThatIsNoPngRaisesTheDecodersError)
{
    const std::vector<std::uint8_t> junk = {'n', 'o', 't', ' ', 'a', ' ', 'p', 'n', 'g'};
    // Stored under the exact name, so the lookup succeeds and the error has to come from decoding,
    // not from the search.
    const EmbeddedResource entries[] = {{SplashLogoRenderer::ResourceName, junk}};
    EXPECT_THROW(SplashLogoRenderer::LoadEmbedded(ResourceTable(entries)), Core::InvalidDataError);
}

TEST(SplashLogoTest, TheQuadIsCentredHorizontallyAndOnTheGivenHeight)
{
    // Half of what remains beside the logo is (1000 - 733) / 2 = 133.5, and half its height around
    // 300 gives 223 to 377. Each vertex is x, y, u, v, with v = 0 at the top edge, and six of them
    // form two triangles. These halves are exact in binary, so the floats can be compared for
    // equality.
    const std::array<float, 24> quad = SplashLogoRenderer::QuadVertices(1000, 300.0f, 733.0f, 154.0f);
    const std::array<float, 24> expected = {133.5f, 223.0f, 0, 0, 866.5f, 223.0f, 1, 0, 866.5f, 377.0f, 1, 1,
                                            133.5f, 223.0f, 0, 0, 866.5f, 377.0f, 1, 1, 133.5f, 377.0f, 0, 1};
    EXPECT_EQ(quad, expected);
}

} // namespace
} // namespace Kestrelmoor::Client
