/*
 * Moves the transit clock on by one frame and then judges what it reads. Online, a long hold
 * becomes one toast when it starts and one when it ends. With the clock log on and the clock
 * synced, a step or snap below zero is written out. The advance has to come first, since the stall
 * time and the step are both read from the clock afterwards.
 */
#include "client/app/frame/FrameClock.hpp"

#include <fmt/format.h>

#include "client/app/AppState.hpp"
#include "client/app/ToastQueue.hpp"
#include "core/Log.hpp"

namespace Kestrelmoor::Client {

FrameClock::FrameClock(bool online, bool clockLog, AppState& state, ToastQueue& toasts)
    : m_online(online),
      m_clockLog(clockLog),
      m_state(state),
      m_toasts(toasts)
{}

void FrameClock::OnFrame(double now, std::int32_t snapshots)
{
    Scene::TransitClock& clock = m_state.TransitClock;
    clock.Advance(now);
    if (m_online) {
        const double stalled = clock.StalledSeconds();
        // The flag makes one notice per stall: at 5.0 s held nothing happens, at 5.1 s one toast
        // is pushed, and later stalled frames stay silent.
        if (stalled > StallNoticeSeconds && !m_stallNotice) {
            m_stallNotice = true;
            m_toasts.Push("server stalled - world paused, waiting for the server to catch up", now);
            if (m_clockLog)
                Core::LogLine("clocklog", fmt::format("STALL onset t={:.3f} held={:.1f}s", now, stalled));
        } else if (stalled <= StallNoticeSeconds && m_stallNotice) {
            m_stallNotice = false;
            m_toasts.Push("server resumed", now);
            if (m_clockLog)
                Core::LogLine("clocklog", fmt::format("STALL cleared t={:.3f}", now));
        }
    }
    if (!m_clockLog || !clock.IsSynced())
        return;
    // The step is in ticks, 240 to the second, so -2.4 is logged as -10.0ms.
    const double step = clock.ObserveStep(now);
    const double snap = clock.TakeSnapCorrection();
    if (step < 0.0 || snap < 0.0)
        Core::LogLine("clocklog",
                      fmt::format("BACKWARD t={:.3f} step={:.3f}t ({:.1f}ms) snap={:.3f}t off={:.1f} tgt={:.1f} "
                                  "err={:.1f} beacons={} riding={}",
                                  now, step, step / 240.0 * 1000.0, snap, clock.OffsetTicks(),
                                  clock.TargetOffsetTicks(), clock.TargetOffsetTicks() - clock.OffsetTicks(), snapshots,
                                  m_state.RiddenVehicleId != 0 ? "True" : "False"));
}

} // namespace Kestrelmoor::Client
