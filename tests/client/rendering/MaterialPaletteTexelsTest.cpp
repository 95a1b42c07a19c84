/*
 * Checks that the material palette is written as four bytes per slot in the order red, green,
 * blue, alpha. Two colours are spelled out byte by byte, then all 512 slots are packed again and
 * compared with the registry.
 */
#include "client/rendering/MaterialPalette.hpp"

#include <cstdint>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialIds.hpp"
#include "core/Voxels/MaterialRegistry.hpp"

namespace {

using Kestrelmoor::Client::Rendering::MaterialPalette;
namespace Voxels = Kestrelmoor::Core::Voxels;

TEST(MaterialPaletteTexelsTest, BytesAreRedGreenBlueAlphaFromTheMostSignificantDown)
{
    const auto texels = MaterialPalette::BuildTexels();
    // 512 slots of 4 bytes each. The assertion stops the test here, so the indexing below stays in
    // range.
    ASSERT_EQ(texels.size(), 2048u);
    // Air and unregistered slots are fully transparent black.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(texels[static_cast<std::size_t>(i)], 0);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(texels[511 * 4 + static_cast<std::size_t>(i)], 0);
    // grass 0x7BC950FF, water 0x4FC3F7C0 (the reference table's colours).
    const std::size_t grass = Voxels::MaterialIds::Grass * 4u;
    EXPECT_EQ(texels[grass + 0], 0x7B);
    EXPECT_EQ(texels[grass + 1], 0xC9);
    EXPECT_EQ(texels[grass + 2], 0x50);
    EXPECT_EQ(texels[grass + 3], 0xFF);
    const std::size_t water = Voxels::MaterialIds::Water * 4u;
    EXPECT_EQ(texels[water + 0], 0x4F);
    EXPECT_EQ(texels[water + 1], 0xC3);
    EXPECT_EQ(texels[water + 2], 0xF7);
    EXPECT_EQ(texels[water + 3], 0xC0);
    for (std::uint16_t id = 0; id < 512; ++id) {
        const std::uint32_t rgba = Voxels::MaterialRegistry::Get(id).Rgba;
        // Each byte is widened before its shift, so a red value of 0x80 or more does not run into
        // the sign bit of an int. Grass gives 0x7B, 0xC9, 0x50 and 0xFF, packed as 0x7BC950FF.
        const std::uint32_t packed = (std::uint32_t{texels[id * 4u]} << 24) |
                                     (std::uint32_t{texels[id * 4u + 1]} << 16) |
                                     (std::uint32_t{texels[id * 4u + 2]} << 8) | texels[id * 4u + 3];
        EXPECT_EQ(packed, rgba) << id;
    }
}

} // namespace
