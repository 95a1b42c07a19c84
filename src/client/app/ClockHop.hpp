#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client {

// The clock hop test of a flying soak with the transit-clock log on: every 2.5 s the player jumps
// 3,000 voxels sideways (and 120 up) in the direction of the next multiple of the golden angle, so
// the hops spread over every heading and the clock is watched across far streaming jumps. The
// timer and the count live for the whole run. Main thread.
class ClockHop {
public:
    static constexpr double IntervalSeconds = 2.5;
    static constexpr double GoldenAngle = 2.399963;
    static constexpr double Reach = 3000.0;
    static constexpr float Lift = 120.0f;

    struct Hop {
        std::int32_t Count = 0;
        // Added to the player's feet (voxels).
        glm::vec3 Offset{0.0f};
    };

    // Advances the timer by one step's dt; the hop when the timer reaches the interval.
    std::optional<Hop> Tick(float dt);
    // The offset of the n-th hop.
    static glm::vec3 OffsetOf(std::int32_t count);
    // "HOP #n +<length>vox", the clock log's line of a hop.
    static std::string LogText(const Hop& hop);

    std::int32_t Count() const { return m_count; }

private:
    double m_timer = 0.0;
    std::int32_t m_count = 0;
};

} // namespace Kestrelmoor::Client
