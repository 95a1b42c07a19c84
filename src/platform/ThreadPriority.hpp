#pragma once

namespace Kestrelmoor::Platform {

// Scheduling priority of background threads. Linux gives each thread its own nice value, so a
// thread can step back without slowing the rest of the process.
class ThreadPriority {
public:
    // The nice value a below-normal thread runs at, relative to the process's own.
    static constexpr int BelowNormalNiceStep = 5;

    // Lowers the calling thread below the process's normal priority; false when the system
    // refuses (the thread then keeps running at the normal priority).
    static bool SetCurrentBelowNormal();

    // The calling thread's nice value.
    static int CurrentNice();
};

} // namespace Kestrelmoor::Platform
