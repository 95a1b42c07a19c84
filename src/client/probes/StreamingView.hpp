#pragma once

#include <cstdint>

#include <glm/vec3.hpp>

#include "core/Worlds/ChunkCoord.hpp"

namespace Kestrelmoor::Client::Probes {

// What the streaming probes read of chunk streaming in one rendered frame: the chunk renderer's
// counters and its table of processed chunks. The shell reads them off the chunk renderer; tests
// set them. Main thread.
class StreamingView {
public:
    virtual ~StreamingView() = default;
    // Chunks loaded but not yet meshed.
    virtual std::int32_t Pending() const = 0;
    // Finished meshes waiting for upload.
    virtual std::int32_t Staged() const = 0;
    // Running total of mesh integrations dropped.
    virtual std::int64_t IntegrationDropped() const = 0;
    // Chunks drawn by the last opaque pass.
    virtual std::int32_t Visible() const = 0;
    // Keys waiting in the chunk work scheduler.
    virtual std::int32_t QueueDepth() const = 0;
    // Running total of keys dropped by queue flushes.
    virtual std::int64_t Flushed() const = 0;
    // The chunk has a table entry that no longer waits to be meshed.
    virtual bool IsProcessed(const Core::Worlds::ChunkCoord& coord) const = 0;

    // The chunk holding a point: its voxel (each component floored), then floor division by 32.
    static Core::Worlds::ChunkCoord ChunkOf(const glm::vec3& point);
};

} // namespace Kestrelmoor::Client::Probes
