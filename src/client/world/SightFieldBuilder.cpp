/*
 * Runs sight-field builds on a worker thread and hands over the results. Update decides whether
 * the eye has moved enough, claims the single in-flight flag and starts a thread on Run. Run
 * collects the occluders, builds the field, swaps it in under the mutex and then raises the
 * version. Clearing the flag comes last, on success and failure alike, and lets a later Update
 * join the old thread and start another.
 */
#include "client/world/SightFieldBuilder.hpp"

#include <exception>
#include <string>
#include <utility>

#include "core/Errors.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client::World {

SightFieldBuilder::SightFieldBuilder(OccluderSource occluders)
    : m_occluders(std::move(occluders)),
      m_ownClock(std::make_unique<Platform::MonotonicClock>()),
      m_clock(*m_ownClock)
{
    if (!m_occluders)
        throw Core::ArgumentNullError("occluders");
}

SightFieldBuilder::SightFieldBuilder(OccluderSource occluders, const Platform::IMonotonicClock& clock)
    : m_occluders(std::move(occluders)),
      m_clock(clock)
{
    if (!m_occluders)
        throw Core::ArgumentNullError("occluders");
}

SightFieldBuilder::~SightFieldBuilder()
{
    // The worker reaches its members through this, so the builder must outlive it.
    if (m_task.joinable())
        m_task.join();
}

void SightFieldBuilder::Update(const Core::Worlds::ChunkCoord& eye, std::int32_t radius, float eyeHeight)
{
    if (m_started && Core::Worlds::ChunkCoord::ChebyshevDistance(m_lastCentre, eye) <= RebuildDistance &&
        radius == m_lastRadius && Current() != nullptr)
        return;
    std::int32_t idle = 0;
    // Claimed before the bookkeeping below, so a refused call leaves the last centre and radius as
    // they were.
    if (!m_inFlight.compare_exchange_strong(idle, 1, std::memory_order_acq_rel))
        return;
    // The previous build has cleared the flag as its last step, so this join does not wait on work.
    if (m_task.joinable())
        m_task.join();
    m_started = true;
    m_lastCentre = eye;
    m_lastRadius = radius;
    try {
        m_task = std::thread([this, eye, radius, eyeHeight] { Run(eye, radius, eyeHeight); });
    } catch (...) {
        // No thread started, so nobody else would clear the flag and later updates would all
        // return early.
        m_inFlight.exchange(0, std::memory_order_acq_rel);
        throw;
    }
}

void SightFieldBuilder::Run(Core::Worlds::ChunkCoord eye, std::int32_t radius, float eyeHeight)
{
    try {
        const double start = m_clock.NowMilliseconds();
        const std::vector<SightField::Occluder> occluders = m_occluders(eye, radius);
        auto field = std::make_shared<const SightField>(SightField::Build(eye, radius, eyeHeight, occluders));
        {
            const std::lock_guard lock(m_currentMutex);
            m_current = std::move(field);
        }
        m_lastBuildMs.store(m_clock.NowMilliseconds() - start, std::memory_order_relaxed);
        // Raised after the field and duration are stored, which is what lets a reader of the new
        // version see both.
        m_version.fetch_add(1, std::memory_order_acq_rel);
    } catch (const std::exception& e) {
        Core::LogErrorLine("occl", std::string("sight-field build failed: ") + e.what());
    } catch (...) {
        Core::LogErrorLine("occl", "sight-field build failed: unknown error");
    }
    m_inFlight.exchange(0, std::memory_order_acq_rel);
}

} // namespace Kestrelmoor::Client::World
