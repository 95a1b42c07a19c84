/*
 * Turns world polylines into screen segments cut to a disc. The public overloads for voxel and
 * double points all end in one template, which projects each point through the frame's view, joins
 * neighbours and drops edges whose box misses the disc. The rest go to ClipSegmentToDisc, which
 * solves for where the edge crosses the circle. Results are added behind whatever the output list
 * already holds, so a caller reusing a list clears it itself.
 */
#include "client/map/MinimapTransitGeometry.hpp"

#include <algorithm>
#include <cmath>

#include <glm/vec2.hpp>

namespace Kestrelmoor::Client {

namespace MinimapGeometryDetail {

// Height is dropped: the map plane is X and Z, with Z becoming the second component.
glm::dvec2 WorldOf(const Core::Worlds::VoxelCoord& point)
{
    return {static_cast<double>(point.X), static_cast<double>(point.Z)};
}

// Lets the template below take points that are already on the map plane.
glm::dvec2 WorldOf(const glm::dvec2& point)
{
    return point;
}

// A segment whose box misses the disc's box cannot meet the disc: it is skipped before the
// quadratic, which gives the same (empty) answer for it.
bool MissesDiscBox(glm::vec2 a, glm::vec2 b, glm::vec2 c, float radius)
{
    // The comparisons are strict, so a segment just touching the box still reaches the exact test.
    return std::max(a.x, b.x) < c.x - radius || std::min(a.x, b.x) > c.x + radius ||
           std::max(a.y, b.y) < c.y - radius || std::min(a.y, b.y) > c.y + radius;
}

template <typename Point>
void Append(std::span<const Point> points, bool closed, const MinimapTransitGeometry::Frame& frame,
            std::vector<MinimapTransitGeometry::Segment>& out)
{
    const std::size_t n = points.size();
    if (n < 2 || frame.View == nullptr)
        return;
    const auto screen = [&frame](const Point& point) {
        const glm::dvec2 w = WorldOf(point);
        return frame.View->WorldToPanel(w.x, w.y, frame.CentreX, frame.CentreZ, frame.Size) +
               glm::vec2(frame.PanelX, frame.PanelY);
    };
    const auto add = [&](glm::vec2 a, glm::vec2 b) {
        if (MissesDiscBox(a, b, frame.DiscCentre, frame.Radius))
            return;
        if (const auto clipped = MinimapTransitGeometry::ClipSegmentToDisc(a, b, frame.DiscCentre, frame.Radius))
            out.push_back(*clipped);
    };
    // Kept for the closing edge, so no point is projected twice.
    const glm::vec2 first = screen(points[0]);
    glm::vec2 previous = first;
    for (std::size_t i = 1; i < n; ++i) {
        const glm::vec2 next = screen(points[i]);
        add(previous, next);
        previous = next;
    }
    if (closed)
        add(previous, first);
}

} // namespace MinimapGeometryDetail

// Solves ee*t^2 + k*t + (ll - rr) = 0 for the crossings, with t running from 0 at a to 1 at b. For
// a = (-10, 0), b = (10, 0) and radius 5 at the origin, ee = 400, k = -400 and d = 40000, so t
// runs from 0.25 to 0.75 and the result spans x = -5 to 5.
std::optional<MinimapTransitGeometry::Segment> MinimapTransitGeometry::ClipSegmentToDisc(glm::vec2 a, glm::vec2 b,
                                                                                         glm::vec2 centre, float radius)
{
    const glm::vec2 e = b - a;
    const glm::vec2 l = a - centre;
    const float ee = e.x * e.x + e.y * e.y;
    const float ll = l.x * l.x + l.y * l.y;
    const float rr = radius * radius;
    // Keeps the divisions by 2 * ee below away from zero.
    if (ee < 1e-6f) {
        if (ll <= rr)
            return Segment{a, b};
        return std::nullopt;
    }
    const float k = 2.0f * (e.x * l.x + e.y * l.y);
    const float d = k * k - 4.0f * ee * (ll - rr);
    if (d < 0.0f)
        return std::nullopt;
    const float root = std::sqrt(d);
    const float t0 = std::max(0.0f, (-k - root) / (2.0f * ee));
    const float t1 = std::min(1.0f, (root - k) / (2.0f * ee));
    // The infinite line can cross the disc while the segment stops short of it: from (10, 0) to
    // (20, 0) with radius 5, t0 is 0 and t1 is -0.5.
    if (t0 > t1)
        return std::nullopt;
    return Segment{a + t0 * e, a + t1 * e};
}

std::vector<MinimapTransitGeometry::Segment>
MinimapTransitGeometry::ClippedPanelSegments(std::span<const Core::Worlds::VoxelCoord> points, bool closed,
                                             const Frame& frame)
{
    std::vector<Segment> out;
    AppendClippedPanelSegments(points, closed, frame, out);
    return out;
}

std::vector<MinimapTransitGeometry::Segment>
MinimapTransitGeometry::ClippedPanelSegments(std::span<const glm::dvec2> points, bool closed, const Frame& frame)
{
    std::vector<Segment> out;
    AppendClippedPanelSegments(points, closed, frame, out);
    return out;
}

void MinimapTransitGeometry::AppendClippedPanelSegments(std::span<const Core::Worlds::VoxelCoord> points, bool closed,
                                                        const Frame& frame, std::vector<Segment>& out)
{
    MinimapGeometryDetail::Append(points, closed, frame, out);
}

void MinimapTransitGeometry::AppendClippedPanelSegments(std::span<const glm::dvec2> points, bool closed,
                                                        const Frame& frame, std::vector<Segment>& out)
{
    MinimapGeometryDetail::Append(points, closed, frame, out);
}

} // namespace Kestrelmoor::Client
