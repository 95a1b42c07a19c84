/*
 * Creates and deletes the GL textures of map tiles; both calls need a current GL context, and a
 * returned name lives until it is passed to Delete.
 */
#include <epoxy/gl.h>

#include "client/map/MapTileCache.hpp"

namespace Kestrelmoor::Client {

std::uint32_t GlMapTileUploader::Upload(const MapTileImage& image)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, MapTilePixels, MapTilePixels, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    // Only level 0 is uploaded, and the default minifying filter needs mipmaps, so without this
    // the texture would be incomplete.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return texture;
}

void GlMapTileUploader::Delete(std::uint32_t texture)
{
    const GLuint name = texture;
    glDeleteTextures(1, &name);
}

} // namespace Kestrelmoor::Client
