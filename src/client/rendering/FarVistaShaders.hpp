#pragma once

#include <string>

namespace Kestrelmoor::Client::Rendering {

// GLSL of the far-vista programs: "farvista" (terrain and building shells: sun and ambient light,
// lit windows at night, fog) and "farwater" (waves, Fresnel, sky reflection). One vertex stage
// serves both; both take the screen-door fade and the complementary cut of the chunk detail.
class FarVistaShaders {
public:
    static std::string VertexSource();
    static std::string TerrainFragmentSource();
    static std::string WaterFragmentSource();
};

} // namespace Kestrelmoor::Client::Rendering
