/*
 * Turns the material table into a one-row texture, one texel per id. The constructor packs the
 * colours on the CPU and uploads them once; Bind then attaches the result to a texture unit.
 */
#include "client/rendering/MaterialPalette.hpp"

#include <epoxy/gl.h>

#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::Client::Rendering {

std::array<std::uint8_t, MaterialPalette::Width * 4> MaterialPalette::BuildTexels()
{
    std::array<std::uint8_t, Width * 4> texels{};
    for (int id = 0; id < Width; ++id) {
        const std::uint32_t rgba = Core::Voxels::MaterialRegistry::Get(static_cast<std::uint16_t>(id)).Rgba;
        const auto at = static_cast<std::size_t>(id) * 4;
        // Shifts fix the byte order on any machine: 0x11223344 is stored as 0x11, 0x22, 0x33,
        // 0x44.
        texels[at + 0] = static_cast<std::uint8_t>(rgba >> 24);
        texels[at + 1] = static_cast<std::uint8_t>(rgba >> 16);
        texels[at + 2] = static_cast<std::uint8_t>(rgba >> 8);
        texels[at + 3] = static_cast<std::uint8_t>(rgba);
    }
    return texels;
}

MaterialPalette::MaterialPalette() : m_texture(GlTexture::Create())
{
    const auto texels = BuildTexels();
    glBindTexture(GL_TEXTURE_2D, m_texture.Get());
    // Rows of 2,048 bytes are 4-aligned already; the unpack state is left as the caller had it.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, Width, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    // Just level 0 is uploaded, so the default mipmapped minifying filter would leave the texture
    // incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

void MaterialPalette::Bind(std::uint32_t textureUnit) const
{
    // Must come first, since glBindTexture acts on the active unit.
    glActiveTexture(textureUnit);
    glBindTexture(GL_TEXTURE_2D, m_texture.Get());
}

} // namespace Kestrelmoor::Client::Rendering
