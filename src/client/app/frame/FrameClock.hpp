#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

struct AppState;
class ToastQueue;

// The frame's share of the transit clock, at the start of every rendered frame: the clock is
// advanced, a server that sends no beacons for more than 5 s is reported (online only) with a
// toast and, when it resumes, another one, and the clock log (KESTRELMOOR_CLOCKLOG=1) writes every
// frame on which the reading or a snap went backwards. Main thread.
class FrameClock {
public:
    static constexpr double StallNoticeSeconds = 5.0;

    FrameClock(bool online, bool clockLog, AppState& state, ToastQueue& toasts);

    // `now` is the frame's application time; `snapshots`, the actor snapshots since the ride log's
    // last row, goes into the clock log's lines.
    void OnFrame(double now, std::int32_t snapshots);

    // A "server stalled" notice is showing.
    bool StallNoticeShown() const { return m_stallNotice; }

private:
    bool m_online;
    bool m_clockLog;
    AppState& m_state;
    ToastQueue& m_toasts;
    bool m_stallNotice = false;
};

} // namespace Kestrelmoor::Client
