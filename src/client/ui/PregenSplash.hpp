#pragma once

#include <string>

namespace Kestrelmoor::Client {

// Timing curves and texts of the first-start generation splash and of the reveal after it. Times
// are seconds since the phase in question began, on the application clock the caller passes in.
class PregenSplash {
public:
    // -1 while work is pending; otherwise the moment the queues were first seen empty (`since`
    // when already set, else now).
    static double UpdateQueuesEmptySince(int pendingCount, double now, double since);
    // The queues have stayed empty for at least 0.35 s.
    static bool QueuesDrained(double since, double now);

    static double PregenAlpha(double t);  // fades in over 0.6 s
    static double HudFadeAlpha(double t); // progress texts fade out over 0.4 s
    static double LogoYFrac(double t);    // logo centre glides from 32 % to 50 % of the height in 0.9 s
    static double RevealAlpha(double t);  // the splash dissolves over 1 s

    // "MM:SS" of the remaining time at the rate so far, or "CALCULATING ETA" before 5 % are done
    // or while nothing has been done.
    static std::string EtaText(long long done, long long total, double elapsedSeconds);

    static double Smoothstep(double x);
    static double Smootherstep(double x);
};

} // namespace Kestrelmoor::Client
