#pragma once

#include <string>
#include <string_view>

namespace Kestrelmoor::Client {

// The confirmation of a HUD or mouse-smoothing toggle (`GameApp.ShowHudToggleMessage`): one line
// shown for 1.5 s, drawn by the HUD even while the rest of it is hidden. Main thread.
struct HudToggleMessage {
    static constexpr double ShowSeconds = 1.5;

    std::string Text;
    double ExpiresAt = 0.0;

    void Show(std::string_view text, double now)
    {
        Text = std::string(text);
        ExpiresAt = now + ShowSeconds;
    }
    bool ShownAt(double now) const { return !Text.empty() && now < ExpiresAt; }
};

} // namespace Kestrelmoor::Client
