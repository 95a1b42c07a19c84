#pragma once

#include <cstdint>
#include <utility>

namespace Kestrelmoor::Client {

struct ClientOptions;

// The screenshots taken at the very end of a frame, after every pass and overlay, so that they
// show the finished picture. Today that is the final screenshot of a smoke run with --screenshot,
// taken on frame N - 1 (the run closes on frame N). Main thread, GL context current.
class FrameCaptures {
public:
    explicit FrameCaptures(const ClientOptions& options);

    // Whether the frame with this counter ends with the final screenshot.
    bool FinalScreenshotDue(std::int32_t frameCounter) const;

    // Saves what is due from the framebuffer of the given size and logs each file.
    void Take(std::int32_t frameCounter, std::pair<int, int> framebufferSize);

private:
    const ClientOptions& m_options;
};

} // namespace Kestrelmoor::Client
