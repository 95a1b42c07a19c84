#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/config/FxTimingMode.hpp"

namespace Kestrelmoor::Client::Rendering {

// GPU timing of the post-processing chain: per stage ("1") or for the chain as a whole ("2"),
// averaged over 30 frames and written as one line. The caller measures (it waits for the GPU and
// reads its clock at each point); this class keeps the sums and builds the line.
class PostFxTiming {
public:
    using Mode = FxTimingMode;

    static constexpr std::int32_t FramesPerLine = 30;

    explicit PostFxTiming(Mode mode = Mode::Off) : m_mode(mode) {}

    Mode Timing() const { return m_mode; }
    bool On() const { return m_mode != Mode::Off; }

    // Adds milliseconds to a stage's sum; a new stage goes after the ones already there.
    void Add(std::string_view stage, double milliseconds);
    // Ends a timed frame. Every 30th returns the line "[KESFX_TIMING WxH] a=0.123ms  b=...  TOTAL=...ms"
    // (averages over the 30 frames) and starts the sums again.
    std::optional<std::string> EndFrame(int width, int height);

private:
    Mode m_mode;
    std::int32_t m_frames = 0;
    std::vector<std::pair<std::string, double>> m_sums;
};

} // namespace Kestrelmoor::Client::Rendering
