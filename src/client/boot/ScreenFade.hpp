#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// The screen's fade to black and back: out, hold black until the caller is ready (or the hold
// limit passes), in. Times are seconds of the caller's clock. Main thread only.
class ScreenFade {
public:
    enum State : std::int32_t { Idle = 0, FadingOut = 1, HoldingBlack = 2, FadingIn = 3 };
    // What a tick reports.
    enum Event : std::int32_t { Nothing = 0, ReachedBlack = 1, FadeFinished = 2 };

    static constexpr float MinDurationSeconds = 0.01f;

    // Starts fading out from the present darkness, so a fade begun during a fade-in goes on from
    // where it is.
    void BeginOut(double now, float outSeconds, float inSeconds, double holdLimitSeconds);
    // One step: ReachedBlack once the screen is fully black (the moment to switch what is shown),
    // FadeFinished once the fade-in has ended.
    std::int32_t Tick(double now, bool ready);
    // The darkness at `now`, 0 to 1.
    float Alpha(double now) const;
    bool Active() const { return m_state != Idle; }
    // Back to idle at once (an abandoned fade leaves no darkness behind).
    void Reset() { m_state = Idle; }
    std::int32_t CurrentState() const { return m_state; }

private:
    std::int32_t m_state = Idle;
    double m_phaseStart = 0.0;
    double m_holdLimit = 0.0;
    float m_out = MinDurationSeconds;
    float m_in = MinDurationSeconds;
};

} // namespace Kestrelmoor::Client
