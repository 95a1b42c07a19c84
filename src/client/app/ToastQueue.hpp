#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <string_view>

namespace Kestrelmoor::Client {

// Short messages for the HUD (`GameApp.Toast`): upper-cased, shown for 6 s, at most 8 at a time
// (the ninth pushes out the oldest). The text is kept as given apart from the case; the HUD draws
// it without control characters. Main thread.
class ToastQueue {
public:
    static constexpr double ShowSeconds = 6.0;
    static constexpr std::size_t MaxShown = 8;

    struct Toast {
        std::string Text;
        double ExpiresAt = 0;
    };

    void Push(std::string_view text, double now);
    // Drops the toasts whose time is up.
    void Expire(double now);

    const std::deque<Toast>& Shown() const { return m_toasts; }

private:
    std::deque<Toast> m_toasts;
};

} // namespace Kestrelmoor::Client
