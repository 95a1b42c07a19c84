#pragma once

#include <cstdint>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include "client/rendering/PostFxParams.hpp"

namespace Kestrelmoor::Client {

struct BuiltWorld;
struct ClientOptions;
class AppSettings;

// What the frame hands the water pass and the post-processing chain: the water level under the
// eye, the sun glint on water, and the chain's parameters for the time of day, the sun's place on
// screen and whether the eye is under water. Pure; the frame composition calls it once a frame.
class FramePostFx {
public:
    // The effect switches for the chain: FXAA as the option says; occlusion as the setting says,
    // or in a scripted run as --ssao says; bloom, shafts, sharpening and the grade as the
    // settings say, always on in a scripted run.
    struct Switches {
        bool Fxaa = true;
        bool Ssao = false;
        bool Bloom = true;
        bool GodRays = true;
        bool Sharpen = true;
        bool GradeOn = true;
        friend bool operator==(const Switches&, const Switches&) = default;
    };
    static Switches SwitchesOf(const AppSettings& settings, const ClientOptions& options);

    // The water level of the eye's column in a generated world; the no-water level elsewhere (the
    // development pattern world has none).
    static std::int32_t WaterLevelUnder(const BuiltWorld& world, const glm::vec3& eye);

    // The sun's glint on water: strong at noon, gone by night.
    static float SunDisc(float dayFraction);

    // viewProjection is the camera-relative one; eye absolute; sunColor the frame lighting's.
    static Rendering::PostFxParams Build(float dayFraction, const glm::mat4& viewProjection, const glm::vec3& eye,
                                         bool underwater, float farPlane, float timeSeconds, const glm::vec3& sunColor,
                                         const Switches& switches);
};

} // namespace Kestrelmoor::Client
