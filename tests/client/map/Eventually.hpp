#pragma once

#include <chrono>
#include <thread>

namespace Kestrelmoor::Tests {

// Polls a condition that background builders will make true; the bound only stops a broken build
// from hanging the suite.
template <typename Fn>
bool Eventually(Fn condition)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::yield();
    }
    return true;
}

} // namespace Kestrelmoor::Tests
