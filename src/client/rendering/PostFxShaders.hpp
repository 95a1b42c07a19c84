#pragma once

#include <string>

namespace Kestrelmoor::Client::Rendering {

// GLSL of the post-processing programs. Every one shares the full-screen vertex stage: vertex i of
// an empty vertex array goes to ((2i) & 2, i & 2) * 2 - 1, one triangle over the screen, with
// vUv = position * 0.5 + 0.5.
class PostFxShaders {
public:
    static std::string VertexSource();
    static std::string BrightSource();
    static std::string BlurSource();
    static std::string CopySource();
    static std::string SunMaskSource();
    static std::string RadialSource();
    static std::string CompositeSource();
    static std::string FxaaSource();
    static std::string SharpenSource();
    static std::string SsaoSource();
    static std::string SsaoBlurSource();
};

} // namespace Kestrelmoor::Client::Rendering
