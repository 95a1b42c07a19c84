#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "client/world/SightField.hpp"
#include "core/Worlds/ChunkCoord.hpp"
#include "platform/MonotonicClock.hpp"

namespace Kestrelmoor::Client::World {

// Keeps the sight field around the eye current: rebuilds it in the background when the eye has
// moved far enough, one build at a time, and publishes each finished field as a whole. The frame
// loop calls Update every frame; readers on any thread take Current() without a lock and use
// whichever field they get.
class SightFieldBuilder {
public:
    // The occluders around a centre chunk within a radius in chunks. Called on the build task, so
    // it must be safe to call from another thread than the one that made the builder.
    using OccluderSource =
        std::function<std::vector<SightField::Occluder>(const Core::Worlds::ChunkCoord& centre, std::int32_t radius)>;

    // The eye may wander this many chunks (Chebyshev, over X, Y and Z) from the centre of the last
    // build before the field is rebuilt.
    static constexpr std::int64_t RebuildDistance = 4;

    // Times builds with the system's steady clock.
    explicit SightFieldBuilder(OccluderSource occluders);
    // Times builds with `clock`, which must outlive the builder and be callable from the build task.
    SightFieldBuilder(OccluderSource occluders, const Platform::IMonotonicClock& clock);
    // Waits for a build in flight.
    ~SightFieldBuilder();

    SightFieldBuilder(const SightFieldBuilder&) = delete;
    SightFieldBuilder& operator=(const SightFieldBuilder&) = delete;

    // Starts a background rebuild around `eye` unless the last build started lies within
    // RebuildDistance of it with the same radius and a field exists, or a build is in flight.
    // A build that throws logs "[occl] sight-field build failed: <message>" on standard error and
    // keeps the previous field. Call from one thread (the frame loop).
    void Update(const Core::Worlds::ChunkCoord& eye, std::int32_t radius, float eyeHeight);

    // The latest completed field; null before the first build completes.
    SightFieldPtr Current() const
    {
        const std::lock_guard lock(m_currentMutex);
        return m_current;
    }

    // The number of builds completed; a reader that sees a new value also sees its field and its
    // duration.
    std::int64_t Version() const { return m_version.load(std::memory_order_acquire); }

    // How long the last completed build took, occluder collection included, in milliseconds.
    double LastBuildMilliseconds() const { return m_lastBuildMs.load(std::memory_order_relaxed); }

    // Whether a build is running now.
    bool IsBuilding() const { return m_inFlight.load(std::memory_order_acquire) != 0; }

private:
    void Run(Core::Worlds::ChunkCoord eye, std::int32_t radius, float eyeHeight);

    OccluderSource m_occluders;
    std::unique_ptr<Platform::MonotonicClock> m_ownClock;
    const Platform::IMonotonicClock& m_clock;
    // The published field. A plain lock rather than std::atomic<shared_ptr>: the library's lock
    // bit inside the pointer is invisible to ThreadSanitizer, and the lock is held for a copy only.
    mutable std::mutex m_currentMutex;
    SightFieldPtr m_current;
    std::atomic<std::int64_t> m_version{0};
    std::atomic<double> m_lastBuildMs{0.0};
    std::atomic<std::int32_t> m_inFlight{0};
    // Only touched by Update's thread.
    bool m_started = false;
    Core::Worlds::ChunkCoord m_lastCentre;
    std::int32_t m_lastRadius = 0;
    std::thread m_task;
};

} // namespace Kestrelmoor::Client::World
