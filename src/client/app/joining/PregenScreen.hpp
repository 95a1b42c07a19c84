#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Client {

class HudBatch;

// The progress display of the first-start pregeneration: the title, the seed with the chunk count
// (or the phase while the total is unknown), a bar that fills with the share done (or a sliding
// block while the total is not positive), the rate with the time left, and how to skip. Drawn
// while the run works and, fading out, during the boot reveal after it. Main thread.
class PregenScreen {
public:
    struct Progress {
        std::uint64_t Seed = 0;
        std::int64_t Done = 0;
        // Negative: unknown yet (the label says what is under way).
        std::int64_t Total = -1;
        // Owned: a finished run's values are kept for the display's fading out after it.
        std::string Label;
        double ElapsedSeconds = 0.0;
    };

    // `GameApp.DrawPregenHudCore`: appends the display at the given alpha to the open batch;
    // nothing at an alpha of 0.003 or less. `now` (clock seconds) moves the sliding block.
    static void Draw(HudBatch& hud, int width, int height, const Progress& progress, float alpha, double now);
};

} // namespace Kestrelmoor::Client
