#pragma once

#include <array>
#include <cstdint>

#include "client/rendering/GlHandle.hpp"

namespace Kestrelmoor::Client::Rendering {

// The 512x1 RGBA8 texture in which shaders look up a material's colour by id (texel fetch at
// (id, 0)). Nearest filtering and clamped edges, so lookups never blend two materials.
class MaterialPalette {
public:
    static constexpr int Width = 512;

    // Builds and fills the texture; leaves it bound to the active unit's 2-D target.
    MaterialPalette();

    // Four bytes per id, red first, from the material table's 0xRRGGBBAA colours; unregistered
    // slots (air included) are (0, 0, 0, 0).
    static std::array<std::uint8_t, Width * 4> BuildTexels();

    std::uint32_t Texture() const { return m_texture.Get(); }

    // Activates the unit (a GL_TEXTUREi value) and binds the palette to its 2-D target.
    void Bind(std::uint32_t textureUnit) const;

    // Deletes the texture before the object goes; safe to call twice.
    void Dispose() { m_texture.Reset(); }

private:
    GlTexture m_texture;
};

} // namespace Kestrelmoor::Client::Rendering
