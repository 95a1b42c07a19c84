/*
 * Turns elapsed seconds into opacities, a logo position and a countdown text, and keeps no state
 * of its own. The caller holds the empty-queue timestamp: it passes each result of
 * UpdateQueuesEmptySince back in as `since` and hands the same value to QueuesDrained. The curves
 * return their end values for a t outside their span.
 */
#include "client/ui/PregenSplash.hpp"

#include <cmath>

#include <fmt/format.h>

namespace Kestrelmoor::Client {

double PregenSplash::UpdateQueuesEmptySince(int pendingCount, double now, double since)
{
    // New work discards the timestamp, so the 0.35 s in QueuesDrained must pass without a break;
    // its `since >= 0.0` test rejects this -1.
    if (pendingCount > 0)
        return -1.0;
    return since >= 0.0 ? since : now;
}

bool PregenSplash::QueuesDrained(double since, double now)
{
    return since >= 0.0 && now - since >= 0.35;
}

double PregenSplash::PregenAlpha(double t)
{
    if (t <= 0.0)
        return 0.0;
    if (t >= 0.6)
        return 1.0;
    return Smoothstep(t / 0.6);
}

double PregenSplash::HudFadeAlpha(double t)
{
    if (t <= 0.0)
        return 1.0;
    if (t >= 0.4)
        return 0.0;
    return Smoothstep(1.0 - t / 0.4);
}

double PregenSplash::LogoYFrac(double t)
{
    if (t <= 0.0)
        return 0.32;
    if (t >= 0.9)
        return 0.5;
    return 0.32 + 0.18 * Smootherstep(t / 0.9);
}

double PregenSplash::RevealAlpha(double t)
{
    if (t <= 0.0)
        return 1.0;
    if (t >= 1.0)
        return 0.0;
    return Smoothstep(1.0 - t);
}

std::string PregenSplash::EtaText(long long done, long long total, double elapsedSeconds)
{
    constexpr const char* Calculating = "CALCULATING ETA";
    if (total <= 0 || static_cast<double>(done) < 0.05 * static_cast<double>(total))
        return Calculating;
    const double rate = elapsedSeconds > 0.0 ? static_cast<double>(done) / elapsedSeconds : 0.0;
    if (rate <= 0.0)
        return Calculating;
    // Rounded up to whole seconds: 50 of 200 done in 25 s is a rate of 2, and 150 / 2 = 75 gives
    // "01:15". Minutes are not carried into hours.
    const double remaining = std::ceil(static_cast<double>(total - done) / rate);
    const long long seconds = remaining > 0.0 ? static_cast<long long>(remaining) : 0;
    const long long minutes = seconds / 60;
    return fmt::format("{:02}:{:02}", minutes, seconds - 60 * minutes);
}

double PregenSplash::Smoothstep(double x)
{
    if (x < 0.0)
        return 0.0;
    if (x > 1.0)
        return 1.0;
    return x * x * (3.0 - 2.0 * x);
}

double PregenSplash::Smootherstep(double x)
{
    if (x < 0.0)
        return 0.0;
    if (x > 1.0)
        return 1.0;
    return x * x * x * (x * (6.0 * x - 15.0) + 10.0);
}

} // namespace Kestrelmoor::Client
