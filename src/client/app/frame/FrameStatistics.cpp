/*
 * Keeps the figures that describe how frames and chunk work are going, and formats them for
 * logging. The frame rate is eased with every frame, while the scheduler rates change only when
 * SampleIfDue accepts a sample; the totals of that sample become the base for the next one. The
 * static helpers read the chunk manager, the world or the sight field and touch none of the stored
 * state. SchedulerLine joins the stored rates with live counts and the text that VisibleSetTerm
 * made.
 */
#include "client/app/frame/FrameStatistics.hpp"

#include <algorithm>

#include <fmt/format.h>
#include <glm/geometric.hpp>

#include "client/app/joining/WorldConstruction.hpp"
#include "client/rendering/ChunkRenderManager.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "client/world/SightField.hpp"
#include "core/Worlds/GenChunkCache.hpp"

namespace Kestrelmoor::Client {

void FrameStatistics::FeedFrame(double dt)
{
    // Written as a negation so that NaN is refused along with zero and negative times; a NaN let
    // in would stay in the average for good.
    if (!(dt > 0.0))
        return;
    const float instant = static_cast<float>(1.0 / dt);
    // A rate of 60 followed by a frame of 0.05 s (20 per second) becomes 0.95 * 60 + 0.05 * 20 =
    // 58.
    m_frameRate = m_frameRate <= 0.0f ? instant : FrameRateKeep * m_frameRate + (1.0f - FrameRateKeep) * instant;
}

std::optional<double> FrameStatistics::SampleIfDue(double t, const Totals& totals)
{
    const double elapsed = t - m_sampleTime;
    if (!(elapsed >= SampleIntervalSeconds))
        return std::nullopt;
    const auto rate = [elapsed](std::int64_t now, std::int64_t before) {
        // Divides by the true elapsed time, not the nominal second: 50 more items in 1.25 s give
        // 40 per second.
        return static_cast<double>(now - before) / elapsed;
    };
    m_rates = {rate(totals.Enqueued, m_totals.Enqueued), rate(totals.Dequeued, m_totals.Dequeued),
               rate(totals.Ditched, m_totals.Ditched), rate(totals.MeshCompleted, m_totals.MeshCompleted)};
    // Replaced only after the rates are derived, which still need the old totals.
    m_totals = totals;
    m_sampleTime = t;
    return elapsed;
}

FrameStatistics::Totals FrameStatistics::TotalsOf(const Rendering::ChunkRenderManager& chunks)
{
    return {chunks.SchedulerEnqueuedTotal(), chunks.SchedulerDequeuedTotal(), chunks.SchedulerDitchedTotal(),
            chunks.MeshCompletedTotal()};
}

double FrameStatistics::ReadHealthOf(const BuiltWorld& world)
{
    if (!world.Generated || world.Generated->DiskCache() == nullptr)
        return 0.0;
    const auto health = world.Generated->DiskCache()->IoReadHealth();
    return std::max(health.LatencyMs, health.OldestInFlightMs);
}

std::string FrameStatistics::VisibleSetTerm(const World::SightField* field, const ViewBox& box,
                                            const std::function<bool(const Core::Worlds::ChunkCoord&)>& processed)
{
    if (field == nullptr)
        return {};
    // Normalizing a zero vector would divide by zero, and the NaN would slip past the test for
    // chunks behind the eye.
    const glm::vec3 dir = glm::dot(box.Forward, box.Forward) <= 1e-6f ? glm::vec3(0.0f, 0.0f, 1.0f)
                                                                         : glm::normalize(box.Forward);
    std::int64_t seen = 0;
    std::int64_t ready = 0;
    // Visits (2 * Radius + 1)² * (Down + Up + 1) chunks: radius 8 with 2 up and 1 down makes 17 *
    // 17 * 4 = 1156, so the cost grows fast with the radius.
    for (std::int32_t dy = -box.Down; dy <= box.Up; ++dy)
        for (std::int32_t dz = -box.Radius; dz <= box.Radius; ++dz)
            for (std::int32_t dx = -box.Radius; dx <= box.Radius; ++dx) {
                const float ahead = dir.x * static_cast<float>(dx) + dir.y * static_cast<float>(dy) +
                                    dir.z * static_cast<float>(dz);
                if (ahead < 0.0f)
                    continue;
                const Core::Worlds::ChunkCoord chunk = box.Eye.Offset(dx, dy, dz);
                // Demoted chunks count in neither figure, so the term compares only chunks that
                // are expected to be seen.
                if (field->DemotionPenalty(chunk, true, true) > 0.0f)
                    continue;
                ++seen;
                if (processed(chunk))
                    ++ready;
            }
    return fmt::format(" visSet {}/{}", ready, seen);
}

std::string FrameStatistics::SchedulerLine(Rendering::ChunkRenderManager& chunks, const std::string& visibleSet) const
{
    constexpr double mib = 1024.0 * 1024.0;
    // The visible-set text brings its own leading space, so it follows the visible count directly
    // and leaves no gap when empty.
    return fmt::format("q {} pending {} enq/s {:.0f} deq/s {:.0f} ditch/s {:.0f} done/s {:.0f} meshed {} staged {} "
                       "intDrop {} visible {}{} flushed {} worstItem {:.0f}ms resident {:.0f}/{:.0f}MB kept {} "
                       "budgetEvict {}",
                       chunks.SchedulerQueueDepth(), chunks.PendingCount(), m_rates.Enqueued, m_rates.Dequeued,
                       m_rates.Ditched, m_rates.MeshCompleted, chunks.MeshedCount(), chunks.StagedCount(),
                       chunks.IntegrationDroppedTotal(), chunks.VisibleCount(), visibleSet,
                       chunks.SchedulerFlushedTotal(),
                       chunks.TakeWorstItemMs(), static_cast<double>(chunks.ResidentBytes()) / mib,
                       static_cast<double>(chunks.VramBudgetBytes) / mib, chunks.KeptCount(),
                       chunks.BudgetEvictedTotal());
}

} // namespace Kestrelmoor::Client
