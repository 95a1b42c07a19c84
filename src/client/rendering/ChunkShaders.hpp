#pragma once

#include <string>

namespace Kestrelmoor::Client::Rendering {

// GLSL of the chunk programs: "chunk" (lit, fogged, dithered fade, room lights by the lit roll)
// and "chunk-depth" (depth only, for the sun's shadow map). Both read the chunk vertex as five
// integer attributes at locations 0..4 and take positions relative to the chunk origin.
class ChunkShaders {
public:
    static std::string ChunkVertexSource();
    static std::string ChunkFragmentSource();
    static std::string DepthVertexSource();
    static std::string DepthFragmentSource();
};

} // namespace Kestrelmoor::Client::Rendering
