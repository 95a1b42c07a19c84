/*
 * Runs a fade as a small state machine on the caller's clock: Tick makes the transitions, at most
 * one per call, while Alpha only reads the state. Both measure from m_phaseStart, so each change
 * to a new timed state must restart it.
 */
#include "client/boot/ScreenFade.hpp"

#include <algorithm>

namespace Kestrelmoor::Client {

void ScreenFade::BeginOut(double now, float outSeconds, float inSeconds, double holdLimitSeconds)
{
    const float darkness = Alpha(now);
    m_out = std::max(MinDurationSeconds, outSeconds);
    m_in = std::max(MinDurationSeconds, inSeconds);
    m_holdLimit = std::max(0.0, holdLimitSeconds);
    m_state = FadingOut;
    // Backdates the start to match the present darkness: at 0.4 with a 2 s fade-out, it lies 0.8 s
    // in the past and 1.2 s remain.
    m_phaseStart = now - static_cast<double>(darkness) * m_out;
}

std::int32_t ScreenFade::Tick(double now, bool ready)
{
    const double inState = now - m_phaseStart;
    switch (m_state) {
    case FadingOut:
        if (inState >= m_out) {
            m_state = HoldingBlack;
            m_phaseStart = now;
            return ReachedBlack;
        }
        return Nothing;
    case HoldingBlack:
        if (ready || inState >= m_holdLimit) {
            m_state = FadingIn;
            m_phaseStart = now;
        }
        return Nothing;
    case FadingIn:
        if (inState >= m_in) {
            m_state = Idle;
            return FadeFinished;
        }
        return Nothing;
    default: return Nothing;
    }
}

float ScreenFade::Alpha(double now) const
{
    switch (m_state) {
    case FadingOut: return static_cast<float>(std::clamp((now - m_phaseStart) / m_out, 0.0, 1.0));
    case HoldingBlack: return 1.0f;
    case FadingIn: return 1.0f - static_cast<float>(std::clamp((now - m_phaseStart) / m_in, 0.0, 1.0));
    default: return 0.0f;
    }
}

} // namespace Kestrelmoor::Client
