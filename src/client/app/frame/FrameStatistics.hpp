#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include <glm/vec3.hpp>

#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client {

struct BuiltWorld;

namespace Rendering {
class ChunkRenderManager;
}
namespace World {
class SightField;
}

// The frame's running figures: the smoothed frame rate, fed every frame, and the once-a-second
// sample of the chunk scheduler's totals with the rates derived from it and the generation cache's
// read health. Fast travel and the probes read the rates; a smoke run logs them. Main thread.
class FrameStatistics {
public:
    static constexpr double SampleIntervalSeconds = 1.0;
    // The smoothed frame rate keeps this share of its old value each frame.
    static constexpr float FrameRateKeep = 0.95f;

    struct Totals {
        std::int64_t Enqueued = 0;
        std::int64_t Dequeued = 0;
        std::int64_t Ditched = 0;
        std::int64_t MeshCompleted = 0;
        friend bool operator==(const Totals&, const Totals&) = default;
    };
    struct Rates {
        double Enqueued = 0.0;
        double Dequeued = 0.0;
        double Ditched = 0.0;
        double MeshCompleted = 0.0;
        friend bool operator==(const Rates&, const Rates&) = default;
    };

    // A frame of dt seconds: the first frame with time sets the rate to 1/dt, later ones ease it;
    // a frame without time leaves it.
    void FeedFrame(double dt);
    float FrameRate() const { return m_frameRate; }

    // When at least a second has passed since the last sample (the clock's start at first), takes
    // the totals, derives the rates per second since then and returns the elapsed seconds.
    std::optional<double> SampleIfDue(double t, const Totals& totals);
    const Rates& CurrentRates() const { return m_rates; }

    static Totals TotalsOf(const Rendering::ChunkRenderManager& chunks);

    // The larger of the generation cache's two read-health figures (ms), 0 without a disk cache.
    static double ReadHealthOf(const BuiltWorld& world);
    double ReadHealth = 0.0;

    // The box of chunks the visible-set term looks over: the eye's chunk, the streaming radii and
    // the camera's forward direction.
    struct ViewBox {
        Core::Worlds::ChunkCoord Eye;
        std::int32_t Radius = 0;
        std::int32_t Up = 0;
        std::int32_t Down = 0;
        glm::vec3 Forward{0.0f};
    };
    // " visSet k/n": of the chunks of the box not behind the eye (forward . offset >= 0; a forward
    // of squared length 1e-6 or less looks north, +z) that the sight field does not demote, n in
    // all and k of them processed. Empty without a sight field.
    static std::string VisibleSetTerm(const World::SightField* field, const ViewBox& box,
                                      const std::function<bool(const Core::Worlds::ChunkCoord&)>& processed);

    // The smoke run's scheduler line, with this sample's rates and the visible-set term.
    std::string SchedulerLine(Rendering::ChunkRenderManager& chunks, const std::string& visibleSet) const;

private:
    float m_frameRate = 0.0f;
    double m_sampleTime = 0.0;
    Totals m_totals;
    Rates m_rates;
};

} // namespace Kestrelmoor::Client
