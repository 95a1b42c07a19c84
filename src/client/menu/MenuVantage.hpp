#pragma once

#include <optional>
#include <utility>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

// Where the title menu's camera stands over the backdrop and how it drifts: placed 185 voxels out
// and 92 up from the anchor it looks at, on the side away from the focus (or, given a track axis,
// side-on to it), with the voxel title sign 42 voxels out towards the camera, 56 up, centred on
// the anchor. Pure functions.
class MenuVantage {
public:
    static constexpr float Distance = 185.0f;
    static constexpr float Height = 92.0f;
    static constexpr float LookRise = 24.0f;
    static constexpr float LogoOut = 42.0f;
    static constexpr float LogoRise = 56.0f;
    // Each glyph column of the sign is this many voxels wide.
    static constexpr float LogoColumnVoxels = 3.0f;
    static constexpr float DriftTargetRise = 14.0f;

    struct Placement {
        glm::vec3 Vantage{0.0f};
        glm::vec3 LookTarget{0.0f};
        glm::vec3 LogoOrigin{0.0f};
        glm::vec3 LogoRight{1.0f, 0.0f, 0.0f};
        // The horizontal unit direction from the anchor to the camera.
        glm::vec3 Outward{0.0f, 0.0f, 1.0f};
        friend bool operator==(const Placement&, const Placement&) = default;
    };

    // The placement around `anchor` for `focus`, with the track `axis` when one is known; the sign
    // is `logoColumns` glyph columns wide.
    static Placement Place(const glm::vec3& anchor, const glm::vec3& focus, const std::optional<glm::vec3>& axis,
                           int logoColumns);

    // The drifting camera `t` seconds after the menu was entered: (eye, look target).
    static std::pair<glm::vec3, glm::vec3> CameraPose(const glm::vec3& anchor, const glm::vec3& vantage, float t);
};

} // namespace Kestrelmoor::Client
