#pragma once

#include <cstdint>

namespace Kestrelmoor::Client::Rendering {

// How many finished chunk meshes the main thread uploads in one frame. Aimed at 12 ms frames:
// fast frames raise the count toward 24 in halving steps, slow ones bring it back toward the base
// (8, or the rushed count while much is waiting). Main thread.
class ChunkUploadBudget {
public:
    static constexpr std::int32_t NormalPerFrame = 8;
    static constexpr std::int32_t DefaultRushedPerFrame = 16;
    static constexpr std::int32_t RushThreshold = 50;
    static constexpr std::int32_t Min = 2;
    static constexpr std::int32_t Max = 24;
    static constexpr double TargetFrameMs = 12.0;

    // The previous frame's duration; 0 or less means none was fed.
    void FeedFrameTime(double milliseconds) { m_lastFrameMs = milliseconds; }
    void RushedPerFrame(std::int32_t count) { m_rushedPerFrame = count; }
    std::int32_t RushedPerFrame() const { return m_rushedPerFrame; }
    std::int32_t Current() const { return m_current; }

    // This frame's uploads, given how many meshes are staged or still queued as completions.
    std::int32_t Next(std::int64_t waiting);

private:
    std::int32_t m_rushedPerFrame = DefaultRushedPerFrame;
    std::int32_t m_current = NormalPerFrame;
    double m_lastFrameMs = 0.0;
};

} // namespace Kestrelmoor::Client::Rendering
