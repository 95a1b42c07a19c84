#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Client {

class HudBatch;

namespace Probes {

// A rectangle in framebuffer pixels (origin top-left, y down). Inside tests include every edge.
struct ProbeRect {
    float X = 0.0f;
    float Y = 0.0f;
    float W = 0.0f;
    float H = 0.0f;

    bool Contains(float px, float py) const { return X <= px && px <= X + W && Y <= py && py <= Y + H; }
    friend bool operator==(const ProbeRect&, const ProbeRect&) = default;
};

// The one status panel of a probe run: what the probe is doing (title, pass criterion, numbered
// steps, a live detail line, a meter, elapsed time against its budget), a short log of recent
// steps, and the "NOT PROGRESSING" button with the state of its stop-reason choice. Every time is
// seconds of the application clock, handed in by the caller. Main thread.
class ProbeStatus {
public:
    static constexpr std::size_t LogCapacity = 64;
    // The stop reasons; entry 0 is "no reason chosen".
    static constexpr std::array<std::string_view, 7> Reasons = {
        "", "STUCK / NOT MOVING", "WRONG PLACE", "TARGET MISSING", "FELL / CLIPPED", "VISUAL GLITCH", "OTHER"};

    // The feedback panel: closed, choosing a reason, writing the note.
    static constexpr std::int32_t FeedbackClosed = 0;
    static constexpr std::int32_t FeedbackArmed = 1;
    static constexpr std::int32_t FeedbackWriting = 2;

    struct LogEntry {
        std::string Text;
        double At = 0.0;
        friend bool operator==(const LogEntry&, const LogEntry&) = default;
    };

    // Where the "[probe] step" lines go; standard output unless a test installs its own.
    using LineSink = void (*)(std::string_view line, void* context);

    // Starts the run (once per run): the panel becomes active, its log empties, step 1 "STARTING".
    void Begin(std::string_view title, std::string_view passWhen, std::int32_t stepCount, double now, double budget);
    // Enters a step; a repeat of the current index and name changes nothing. Ignored before Begin.
    void SetStep(std::int32_t index, std::string_view name);
    void SetDetail(std::string_view detail) { m_detail = detail; }
    void SetMeter(std::string_view label, double value, double maximum);
    // Appends to the log at the panel's current time, keeping the newest 64 entries.
    void Log(std::string_view text);
    // The last min(n, count) entries, oldest first, as "[+1.5s] text".
    std::vector<std::string> RecentLog(std::int32_t n) const;
    // Takes `now` as the panel's time and returns its lines, top to bottom.
    std::vector<std::string> Lines(double now);

    // The abort button and the reason choice.
    static ProbeRect AbortRect(int width);
    static bool InAbortRect(int width, float px, float py) { return AbortRect(width).Contains(px, py); }
    // Arms the panel when closed (false); otherwise closes it, clears reason and note and returns
    // true: the caller aborts the probe.
    bool PressAbortButton();
    // Only while armed: takes the reason and opens the note.
    void PickReason(std::int32_t index);
    // The reason text ("UNSPECIFIED" without one), then " | " and the note when there is one.
    std::string FeedbackLine() const;
    // The chosen reason's text, "UNSPECIFIED" without one.
    std::string ReasonText() const;

    // The feedback panel's geometry for a framebuffer of W × H pixels.
    static float PanelHeight(std::int32_t state);
    static ProbeRect PanelRect(int width, int height, std::int32_t state);
    static ProbeRect ReasonRect(int width, int height, std::int32_t index);
    static std::optional<std::int32_t> HitReasonButton(int width, int height, float px, float py);
    static ProbeRect SubmitRect(int width, int height);
    static bool InSubmitRect(int width, int height, float px, float py)
    {
        return SubmitRect(width, height).Contains(px, py);
    }
    static ProbeRect TextFieldRect(int width, int height);
    static std::int32_t TextFieldColumns(int width, int height, float glyphAdvance);
    static std::int32_t TextFieldRows(int width, int height);
    // A quotient truncated toward zero into 32 bits: at or above 2^31 the largest value, NaN 0.
    static std::int32_t SaturatingTruncate(double value);

    // Draws the status panel and the abort button into an open batch (nothing before Begin). The
    // feedback panel is the shell's to draw over it.
    void Draw(HudBatch& hud, int width, double now);

    bool Active() const { return m_active; }
    const std::string& Title() const { return m_title; }
    const std::string& PassWhen() const { return m_passWhen; }
    const std::string& StepName() const { return m_stepName; }
    std::int32_t StepIndex() const { return m_stepIndex; }
    std::int32_t StepCount() const { return m_stepCount; }
    const std::string& Detail() const { return m_detail; }
    const std::string& MeterLabel() const { return m_meterLabel; }
    double MeterValue() const { return m_meterValue; }
    double MeterMax() const { return m_meterMax; }
    double StartedAt() const { return m_startedAt; }
    double Budget() const { return m_budget; }
    double Now() const { return m_now; }
    void SetNow(double now) { m_now = now; }
    double StepStartedAt() const { return m_stepStartedAt; }
    const std::vector<LogEntry>& StepLog() const { return m_log; }

    // The stop choice: the panel state, the chosen reason and the user's note.
    std::int32_t FeedbackState = FeedbackClosed;
    std::int32_t ReasonIndex = 0;
    std::string Note;

    // Redirects the "[probe] step" lines (tests); null restores standard output.
    void SetLineSink(LineSink sink, void* context)
    {
        m_sink = sink;
        m_sinkContext = context;
    }

private:
    bool m_active = false;
    std::string m_title;
    std::string m_passWhen;
    std::string m_stepName;
    std::int32_t m_stepIndex = 0;
    std::int32_t m_stepCount = 0;
    std::string m_detail;
    std::string m_meterLabel;
    double m_meterValue = 0.0;
    double m_meterMax = 0.0;
    double m_startedAt = 0.0;
    double m_budget = 0.0;
    double m_now = 0.0;
    double m_stepStartedAt = 0.0;
    std::vector<LogEntry> m_log;
    LineSink m_sink = nullptr;
    void* m_sinkContext = nullptr;
    // The line list of the last Draw, kept to reuse its storage frame after frame.
    std::vector<std::string> m_lines;
};

// A number with no decimals ("0"), rounded half away from zero.
std::string WholeNumber(double value);
// A number with `places` decimals ("0.0", "0.00"), rounded half away from zero.
std::string Decimals(double value, int places);
// Whole number with thousands grouped by commas ("#,0"), rounded half away from zero.
std::string GroupedWhole(double value);
// A flag as the probes' lines write it: "True" or "False".
const char* TrueFalse(bool value);

} // namespace Probes
} // namespace Kestrelmoor::Client
