/*
 * Lays out the pregeneration display from one progress snapshot and keeps nothing between calls.
 * The texts and the bar are placed around the bar's top edge, at 65 percent of the height, and the
 * horizontal centre. The total picks both the status text and the kind of bar. Every colour's
 * opacity is scaled by the given alpha, so the display fades as one.
 */
#include "client/app/joining/PregenScreen.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>
#include <glm/vec4.hpp>

#include "client/text/HudText.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/PregenSplash.hpp"

namespace Kestrelmoor::Client {

void PregenScreen::Draw(HudBatch& hud, int width, int height, const Progress& progress, float alpha, double now)
{
    if (alpha <= 0.003f)
        return;
    const float a = alpha;
    const float w = static_cast<float>(width);
    const float cx = w / 2.0f;
    const float y0 = 0.65f * static_cast<float>(height);
    // 264 is a fixed half width for this wording at scale 4; new wording needs a new offset.
    hud.Text(cx - 264.0f, y0 - 84.0f, "PRE-GENERATING CITY...", 4.0f, {1.0f, 1.0f, 0.85f, a});

    // A total of 0 already prints the count here but still gets the sliding block below, which
    // keeps the division away from zero.
    const std::string status =
        progress.Total < 0 ? fmt::format("SEED {} - {}", progress.Seed, HudText::WithoutControls(progress.Label))
                           : fmt::format("SEED {} - {} / {} CHUNKS", progress.Seed, progress.Done, progress.Total);
    hud.Text(cx - HudText::Width(status, 2.0f) / 2.0f, y0 - 36.0f, status, 2.0f, {0.8f, 0.85f, 1.0f, a});

    // The track takes 60 percent of the width up to 720, a cap reached at a width of 1200.
    const float g = std::min(720.0f, 0.6f * w);
    const float x0 = cx - g / 2.0f;
    hud.Quad(x0 - 2.0f, y0 - 2.0f, g + 4.0f, 30.0f, {0.0f, 0.0f, 0.0f, 0.6f * a});
    hud.Quad(x0, y0, g, 26.0f, {0.12f, 0.14f, 0.2f, 0.9f * a});

    if (progress.Total > 0) {
        // With 300 of 1200 chunks after 15 s the share is 0.25 and the rate 20; a count beyond the
        // total holds the bar at full.
        const double f = std::clamp(static_cast<double>(progress.Done) / static_cast<double>(progress.Total), 0.0, 1.0);
        if (f > 0.0)
            hud.Quad(x0, y0, g * static_cast<float>(f), 26.0f, {0.35f, 0.75f, 1.0f, a});
        const double rate =
            progress.ElapsedSeconds > 0.0 ? static_cast<double>(progress.Done) / progress.ElapsedSeconds : 0.0;
        std::string eta = PregenSplash::EtaText(progress.Done, progress.Total, progress.ElapsedSeconds);
        // The literal must match EtaText's placeholder exactly, or the line would read "ETA
        // CALCULATING ETA".
        if (eta != "CALCULATING ETA")
            eta = "ETA " + eta;
        const std::string line = fmt::format("{:.0f}%  {:.0f} CHUNKS/S  {}", f * 100.0, rate, eta);
        hud.Text(cx - HudText::Width(line, 2.0f) / 2.0f, y0 + 40.0f, line, 2.0f, {1.0f, 1.0f, 1.0f, 0.9f * a});
    } else {
        // Indeterminate: a block slides across the track every 1.6 s.
        const float b = 0.2f * g;
        // The left edge travels 1.4 track widths, starting one block before the track; in the last
        // seventh of a cycle the block is past the right end and nothing is drawn.
        const float left = static_cast<float>(std::fmod(now, 1.6) / 1.6) * (2.0f * b + g) + x0 - b;
        const float from = std::max(left, x0);
        const float to = std::min(left + b, x0 + g);
        if (to > from)
            hud.Quad(from, y0, to - from, 26.0f, {0.35f, 0.75f, 1.0f, 0.8f * a});
    }
    hud.Text(cx - 306.0f, y0 + 70.0f, "ESC - SKIP (THE WORLD STREAMS IN ON DEMAND INSTEAD)", 2.0f,
             {1.0f, 1.0f, 1.0f, 0.55f * a});
}

} // namespace Kestrelmoor::Client
