#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "client/ui/HudBatch.hpp"

namespace Kestrelmoor::Client {

// The last few chat lines in the lower-left corner of the HUD, fading out after a while, and the
// one-line input in which the player writes a message. No network logic: the shell adds a line
// for each message that arrives, opens and closes the input, forwards typed characters and sends
// what Commit returns. Times are seconds on the application clock, passed in by the caller.
class ChatOverlay {
public:
    static constexpr std::size_t MaxLines = 8;
    static constexpr std::size_t MaxInputLength = 200; // UTF-16 code units
    static constexpr double FadeStartSeconds = 8.0;
    static constexpr double ExpirySeconds = 10.0;

    struct Line {
        double Time = 0.0; // arrival
        std::string Name;  // the sender; not shown for system lines
        std::string Text;
        bool System = false;

        std::string ToString() const;
        friend bool operator==(const Line&, const Line&) = default;
    };

    std::string Input;
    bool IsTyping = false;
    // Every kept line at full strength, with no fade and no expiry.
    bool ShowAll = false;

    // Oldest first, at most eight.
    std::span<const Line> Lines() const { return m_lines; }

    // Appends a line; past eight the oldest go.
    void AddLine(double time, std::string name, std::string text, bool system);

    // One typed character (a Unicode code point), appended only while typing, below 200 code
    // units, and not for control characters or values that are no character.
    void TypeChar(char32_t character);
    // Removes the last character of the input while typing.
    void Backspace();
    // Closes the input and returns its text trimmed of white space, or nothing when that is empty.
    std::optional<std::string> Commit();

    // The lines and, while typing, the input line, into the caller's batch (no Begin or End).
    void Draw(HudBatch& hud, int framebufferWidth, int framebufferHeight, double now) const;

    // "MM:SS" of whole seconds (truncated; the minutes wrap at the hour).
    static std::string Timestamp(double seconds);

    // 1, fading from 1 to 0 between 8 and 10 seconds of age, or none once older than 10 seconds.
    static std::optional<float> LineAlpha(double age);

private:
    std::vector<Line> m_lines;
};

} // namespace Kestrelmoor::Client
