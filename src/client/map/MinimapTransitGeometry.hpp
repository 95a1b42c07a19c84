#pragma once

#include <optional>
#include <span>
#include <vector>

#include <glm/vec2.hpp>

#include "client/map/MinimapView.hpp"
#include "core/Worlds/VoxelCoord.hpp"

namespace Kestrelmoor::Client {

// Lines of the minimap cut to its disc: world polylines become screen segments that lie inside
// the disc. Pure functions.
class MinimapTransitGeometry {
public:
    struct Segment {
        glm::vec2 A{0.0f};
        glm::vec2 B{0.0f};
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    // Where the panel sits and what it shows: the panel's top-left corner and size in screen
    // pixels, the world point at its centre, and the disc (screen centre and radius).
    struct Frame {
        const MinimapView* View = nullptr;
        double CentreX = 0.0;
        double CentreZ = 0.0;
        float PanelX = 0.0f;
        float PanelY = 0.0f;
        float Size = 0.0f;
        glm::vec2 DiscCentre{0.0f};
        float Radius = 0.0f;
    };

    // The part of segment a-b inside the disc, or none. A segment shorter than 0.001 pixel is kept
    // whole exactly when its start lies inside.
    static std::optional<Segment> ClipSegmentToDisc(glm::vec2 a, glm::vec2 b, glm::vec2 centre, float radius);

    // The clipped screen segments of a polyline (closing it back to its first point when `closed`);
    // none for fewer than two points.
    static std::vector<Segment> ClippedPanelSegments(std::span<const Core::Worlds::VoxelCoord> points, bool closed,
                                                     const Frame& frame);
    static std::vector<Segment> ClippedPanelSegments(std::span<const glm::dvec2> points, bool closed,
                                                     const Frame& frame);
    // The same, appended to `out`: what the minimap draws every frame, without a new list.
    static void AppendClippedPanelSegments(std::span<const Core::Worlds::VoxelCoord> points, bool closed,
                                           const Frame& frame, std::vector<Segment>& out);
    static void AppendClippedPanelSegments(std::span<const glm::dvec2> points, bool closed, const Frame& frame,
                                           std::vector<Segment>& out);
};

} // namespace Kestrelmoor::Client
