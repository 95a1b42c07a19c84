#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <string_view>

#include <glm/vec3.hpp>

namespace Kestrelmoor::Client::Probes {

// The camera statistics (KESTRELMOOR_CAMPROBE=1): how far the camera's target and the player's
// body moved from frame to frame and how long the camera boom was, printed about once a second as
// minimum, mean and maximum. Sampled once per rendered frame right after the camera's smoothed
// follow target is set. Main thread.
class CameraStatistics {
public:
    static constexpr std::string_view Tag = "camprobe";
    static constexpr double ReportInterval = 1.0;

    // Where the lines go (the text after the tag); standard output unless set.
    using LineSink = std::function<void(std::string_view text)>;
    void UseLineSink(LineSink sink) { m_sink = std::move(sink); }

    // One frame at application time `now`: the camera's target, the player's body centre, the
    // boom's eased length after collision (0 or less before the first eye) and its set distance.
    void Sample(double now, const glm::vec3& target, const glm::vec3& body, float boomLength, float boomDistance);

    // Samples in the current window.
    std::int32_t Count() const { return m_count; }

private:
    struct Spread {
        float Min = std::numeric_limits<float>::max();
        float Max = 0.0f;
        float Sum = 0.0f;
        void Add(float value);
    };
    void Reset(double now);
    void Say(std::string_view text) const;

    std::int32_t m_count = 0;
    glm::vec3 m_previousTarget{0.0f};
    glm::vec3 m_previousBody{0.0f};
    Spread m_target;
    Spread m_body;
    float m_boomMin = std::numeric_limits<float>::max();
    float m_boomMax = 0.0f;
    double m_lastReport = 0.0;
    LineSink m_sink;
};

} // namespace Kestrelmoor::Client::Probes
