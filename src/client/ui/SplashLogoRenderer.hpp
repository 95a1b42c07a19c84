#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "client/rendering/GlHandle.hpp"
#include "client/rendering/ShaderProgram.hpp"
#include "core/ResourceTable.hpp"

namespace Kestrelmoor::Client {

// A decoded RGBA8 image, top row first.
struct LogoImage {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Rgba;
};

// The flat logo of the boot splash and the menu: the PNG built into the program, drawn centred
// horizontally at any width and alpha over whatever is in the framebuffer. Main thread, GL
// context current.
class SplashLogoRenderer {
public:
    static constexpr std::string_view ResourceName = "Kestrelmoor.Client.Assets.Mono_White.png";
    static constexpr std::string_view ResourceSuffix = "Mono_White.png";
    static constexpr int FloatsPerVertex = 4;

    // The logo from the table: the resource of exactly that name, else the first whose name ends
    // with "Mono_White.png"; a missing one throws InvalidOperationError, a PNG that does not decode
    // throws InvalidDataError with the decoder's reason.
    static LogoImage LoadEmbedded(const Core::ResourceTable& resources);
    static LogoImage LoadEmbedded();

    // The six vertices (x, y, u, v) of the logo quad: width w centred on the framebuffer's
    // horizontal middle, height h centred on centreY, v = 0 at the top edge.
    static std::array<float, 24> QuadVertices(int framebufferWidth, float centreY, float width, float height);

    static std::string_view VertexSource();
    static std::string_view FragmentSource();

    // Builds "splash-logo", decodes the embedded logo and creates its texture and the quad's
    // vertex array; every failure throws.
    SplashLogoRenderer();
    explicit SplashLogoRenderer(const LogoImage& image);

    // The height at which the image keeps its aspect at that width.
    float HeightForWidth(float width) const;

    // Draws the logo at that width, centred horizontally and on centreY, its alpha times the
    // given alpha (clamped to 0..1); nothing at alpha <= 0.001. Leaves blending off and face
    // culling and the depth test on.
    void Draw(int framebufferWidth, int framebufferHeight, float centreY, float width, float alpha);

    // Deletes the vertex array, the vertex buffer, the texture and the program; safe twice.
    void Dispose();

    int ImageWidth() const { return m_imageWidth; }
    int ImageHeight() const { return m_imageHeight; }
    std::uint32_t Texture() const { return m_texture.Get(); }
    std::uint32_t VertexArray() const { return m_vertexArray.Get(); }

private:
    Rendering::ShaderProgram m_program;
    Rendering::GlTexture m_texture;
    Rendering::GlBuffer m_vertexBuffer;
    Rendering::GlVertexArray m_vertexArray;
    int m_imageWidth = 0;
    int m_imageHeight = 0;
};

} // namespace Kestrelmoor::Client
