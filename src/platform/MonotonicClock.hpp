#pragma once

namespace Kestrelmoor::Platform {

// A clock that never goes backwards, in milliseconds from an arbitrary origin. Time-outs and
// resend timers run on it; tests hand in a clock they advance by hand.
class IMonotonicClock {
public:
    virtual ~IMonotonicClock() = default;
    virtual double NowMilliseconds() const = 0;
};

// The system's steady clock.
class MonotonicClock final : public IMonotonicClock {
public:
    double NowMilliseconds() const override;
};

} // namespace Kestrelmoor::Platform
