#pragma once

#include <cstdint>

#include <glm/vec3.hpp>
#include <gtest/gtest.h>

#include "client/rendering/ChunkRenderManager.hpp"
#include "fixtures/WaitUntil.hpp"

namespace Kestrelmoor::Tests {

// Updates the renderer at the eye until an update asks for nothing more and nothing is pending,
// staged or queued: every chunk in reach is meshed and uploaded. The mesh workers run on their own
// threads; the guard only stops a hang.
inline testing::AssertionResult SettleChunks(Client::Rendering::ChunkRenderManager& chunks, const glm::dvec3& eye,
                                             const glm::vec3& forward)
{
    testing::AssertionResult settled = TestFixtures::WaitUntil(
        [&] {
            const std::int64_t asked = chunks.SchedulerEnqueuedTotal();
            chunks.Update(eye, forward);
            return chunks.SchedulerEnqueuedTotal() == asked && chunks.PendingCount() == 0 && chunks.StagedCount() == 0 &&
                   chunks.SchedulerQueueDepth() == 0;
        },
        "the chunks to settle");
    if (!settled)
        settled << " (pending " << chunks.PendingCount() << ", staged " << chunks.StagedCount() << ", queued "
                << chunks.SchedulerQueueDepth() << ")";
    return settled;
}

} // namespace Kestrelmoor::Tests
