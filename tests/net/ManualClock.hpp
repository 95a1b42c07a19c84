#pragma once

#include <atomic>

#include "platform/MonotonicClock.hpp"

namespace Kestrelmoor::Net::TestPeer {

// A monotonic clock that moves only when the test says so.
class ManualClock final : public Platform::IMonotonicClock {
public:
    double NowMilliseconds() const override { return m_now.load(); }
    void Advance(double milliseconds) { m_now.store(m_now.load() + milliseconds); }

private:
    std::atomic<double> m_now{1000.0};
};

} // namespace Kestrelmoor::Net::TestPeer
