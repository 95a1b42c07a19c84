/*
 * Keeps the state of one probe run and turns it into text lines and screen rectangles. Begin sets
 * the run up, SetStep, SetMeter and Log change it, and Lines and Draw read it back at a time the
 * caller hands in. That time becomes the panel's clock and stamps later steps and log entries. The
 * stop choice moves from closed to armed to writing. Drawing and hit tests share the static
 * geometry, so a button is hit where it is drawn.
 */
#include "client/probes/ProbeStatus.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include <fmt/format.h>

#include "client/ui/HudBatch.hpp"
#include "core/Log.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Client::Probes {

namespace {

// Status panel colours and text scale.
constexpr glm::vec4 StatusBacking{0.10f, 0.05f, 0.25f, 0.75f};
constexpr glm::vec4 StatusText{0.70f, 0.90f, 1.00f, 1.00f};
constexpr glm::vec4 AbortFill{0.55f, 0.10f, 0.10f, 0.85f};
constexpr glm::vec4 AbortText{1.00f, 0.90f, 0.90f, 1.00f};
constexpr float StatusScale = 2.0f;

} // namespace

std::string WholeNumber(double value)
{
    // Adding 0 turns a rounded -0 into 0.
    return fmt::format("{:.0f}", std::round(value) + 0.0);
}

const char* TrueFalse(bool value)
{
    return value ? "True" : "False";
}

std::string Decimals(double value, int places)
{
    // Scales, rounds and scales back, so halves go away from zero before fmt prints: 1.25 with one
    // place becomes 12.5, then 13, then 1.3.
    const double scale = std::pow(10.0, places);
    return fmt::format("{:.{}f}", std::round(value * scale) / scale + 0.0, places);
}

std::string GroupedWhole(double value)
{
    const double rounded = std::round(value);
    if (!std::isfinite(rounded))
        return fmt::format("{}", rounded);
    // A value such as -0.4 has rounded to -0, which is not below 0, so it prints as a plain 0.
    const bool negative = rounded < 0.0;
    const std::string digits = fmt::format("{:.0f}", std::fabs(rounded));
    std::string grouped = negative ? "-" : "";
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever a multiple of three digits remains: 1234567 gets one before the
        // 2 and one before the 5, giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(digits[i]);
    }
    return grouped;
}

void ProbeStatus::Begin(std::string_view title, std::string_view passWhen, std::int32_t stepCount, double now,
                        double budget)
{
    // SetStep ignores calls on an inactive panel and stamps its entry from m_now, so the flag and
    // the times must be set before the first step is entered.
    m_active = true;
    m_title = title;
    m_passWhen = passWhen;
    m_stepCount = stepCount;
    m_startedAt = now;
    m_now = now;
    m_stepStartedAt = now;
    m_budget = budget;
    m_log.clear();
    // One slot beyond the capacity, because Log appends before it drops the oldest entry.
    m_log.reserve(LogCapacity + 1);
    SetStep(1, "STARTING");
}

void ProbeStatus::SetStep(std::int32_t index, std::string_view name)
{
    // The same index under a new name counts as a new step and restarts the step's time.
    if (!m_active || (index == m_stepIndex && name == m_stepName))
        return;
    m_stepIndex = index;
    m_stepName = name;
    m_stepStartedAt = m_now;
    const std::string text = fmt::format("step {}/{}: {}", index, m_stepCount, name);
    Log(text);
    if (m_sink != nullptr)
        m_sink(Core::FormatLogLine("probe", text), m_sinkContext);
    else
        Core::LogLine("probe", text);
}

void ProbeStatus::SetMeter(std::string_view label, double value, double maximum)
{
    m_meterLabel = label;
    m_meterValue = value;
    m_meterMax = maximum;
}

void ProbeStatus::Log(std::string_view text)
{
    m_log.push_back({std::string(text), m_now});
    if (m_log.size() > LogCapacity)
        m_log.erase(m_log.begin(), m_log.begin() + static_cast<std::ptrdiff_t>(m_log.size() - LogCapacity));
}

std::vector<std::string> ProbeStatus::RecentLog(std::int32_t n) const
{
    // A negative n becomes 0 before the cast, which would otherwise turn it into a huge count.
    // With 64 entries and n = 20 the loop starts at index 44.
    const std::size_t count = std::min(static_cast<std::size_t>(std::max(n, 0)), m_log.size());
    std::vector<std::string> lines;
    lines.reserve(count);
    for (std::size_t i = m_log.size() - count; i < m_log.size(); ++i)
        lines.push_back(fmt::format("[+{:.1f}s] {}", m_log[i].At - m_startedAt, m_log[i].Text));
    return lines;
}

std::vector<std::string> ProbeStatus::Lines(double now)
{
    m_now = now;
    std::vector<std::string> lines;
    lines.reserve(6);
    lines.push_back(m_title);
    lines.push_back(fmt::format("STEP {}/{}: {}", m_stepIndex, m_stepCount, m_stepName));
    // Empty detail and meter lines are left out, so the list has four to six lines.
    if (!m_detail.empty())
        lines.push_back(m_detail);
    if (!m_meterLabel.empty())
        lines.push_back(m_meterLabel + " " + GroupedWhole(m_meterValue) + "/" + GroupedWhole(m_meterMax));
    lines.push_back(m_passWhen);
    lines.push_back("ELAPSED " + WholeNumber(now - m_startedAt) + "S / BUDGET " + WholeNumber(m_budget) + "S");
    return lines;
}

ProbeRect ProbeStatus::AbortRect(int width)
{
    // Under the panel at its tallest (six lines: its backing ends at 36 + 6 x 18 + 10 = 154), so
    // no line of the panel ever hides under the button, and the button stays where it is while the
    // detail and meter lines come and go.
    return {static_cast<float>(width) - 276.0f, 162.0f, 260.0f, 34.0f};
}

bool ProbeStatus::PressAbortButton()
{
    // The first press only opens the choice. A press while armed or writing drops the reason and
    // note, so the stop that follows reads UNSPECIFIED.
    if (FeedbackState == FeedbackClosed) {
        FeedbackState = FeedbackArmed;
        return false;
    }
    FeedbackState = FeedbackClosed;
    ReasonIndex = 0;
    Note.clear();
    return true;
}

void ProbeStatus::PickReason(std::int32_t index)
{
    if (FeedbackState != FeedbackArmed)
        return;
    // The range is not checked here; ReasonText reads an index outside the table as no reason.
    ReasonIndex = index;
    FeedbackState = FeedbackWriting;
}

std::string ProbeStatus::ReasonText() const
{
    if (ReasonIndex <= 0 || static_cast<std::size_t>(ReasonIndex) >= Reasons.size())
        return "UNSPECIFIED";
    return std::string(Reasons[static_cast<std::size_t>(ReasonIndex)]);
}

std::string ProbeStatus::FeedbackLine() const
{
    std::string line = ReasonText();
    if (!Note.empty())
        line += " | " + Note;
    return line;
}

float ProbeStatus::PanelHeight(std::int32_t state)
{
    return state == FeedbackWriting ? 426.0f : 508.0f;
}

ProbeRect ProbeStatus::PanelRect(int width, int height, std::int32_t state)
{
    const float fw = static_cast<float>(width);
    const float fh = static_cast<float>(height);
    // At 1280 x 720 the armed panel is 492 x 508 at (394, 106), and the writing panel is about 845
    // x 426 at (218, 147).
    const float w = std::min(state == FeedbackWriting ? 0.66f * fw : 492.0f, std::max(200.0f, fw - 48.0f));
    const float h = std::min(PanelHeight(state), std::max(160.0f, fh - 48.0f));
    // Centred with at least a 24-pixel margin; where no margin fits, pushed against the far edge.
    const auto place = [](float spare) {
        // std::clamp needs its low bound no higher than its high one, so spare room under 48
        // pixels takes the other branch.
        return spare - 24.0f >= 24.0f ? std::clamp(spare / 2.0f, 24.0f, spare - 24.0f) : spare;
    };
    return {place(fw - w), place(fh - h), w, h};
}

ProbeRect ProbeStatus::ReasonRect(int width, int height, std::int32_t index)
{
    const ProbeRect panel = PanelRect(width, height, FeedbackArmed);
    const float bw = std::min(460.0f, panel.W - 32.0f);
    return {panel.X + (panel.W - bw) / 2.0f, panel.Y + 48.0f + static_cast<float>(index - 1) * 76.0f, bw, 64.0f};
}

std::optional<std::int32_t> ProbeStatus::HitReasonButton(int width, int height, float px, float py)
{
    for (std::int32_t i = 1; i <= 6; ++i)
        if (ReasonRect(width, height, i).Contains(px, py))
            return i;
    return std::nullopt;
}

ProbeRect ProbeStatus::SubmitRect(int width, int height)
{
    const ProbeRect panel = PanelRect(width, height, FeedbackWriting);
    const float bw = std::min(460.0f, panel.W - 32.0f);
    return {panel.X + (panel.W - bw) / 2.0f, panel.Y + panel.H - 40.0f - 64.0f, bw, 64.0f};
}

ProbeRect ProbeStatus::TextFieldRect(int width, int height)
{
    const ProbeRect panel = PanelRect(width, height, FeedbackWriting);
    const ProbeRect submit = SubmitRect(width, height);
    const float y = panel.Y + 74.0f;
    // The field runs down to 12 pixels above the submit button; the minimums keep room for one
    // 22-pixel row on a small panel.
    return {panel.X + 16.0f, y, std::max(40.0f, panel.W - 32.0f), std::max(22.0f, submit.Y - 12.0f - y)};
}

std::int32_t ProbeStatus::SaturatingTruncate(double value)
{
    // NaN compares false with both limits and would reach the cast, whose result is undefined for
    // a value that does not fit.
    if (std::isnan(value))
        return 0;
    if (value >= 2147483648.0)
        return std::numeric_limits<std::int32_t>::max();
    if (value <= -2147483648.0)
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

std::int32_t ProbeStatus::TextFieldColumns(int width, int height, float glyphAdvance)
{
    const ProbeRect field = TextFieldRect(width, height);
    // A NaN advance stays NaN (and so gives 0 columns before the minimum of one).
    const double advance = static_cast<double>(glyphAdvance);
    // std::max(1.0, NaN) would return 1.0, hence the separate NaN test. A field 812.8 wide at an
    // advance of 12 gives 796.8 / 12, so 66 columns.
    const double divisor = std::isnan(advance) ? advance : std::max(1.0, advance);
    return std::max(1, SaturatingTruncate((static_cast<double>(field.W) - 16.0) / divisor));
}

std::int32_t ProbeStatus::TextFieldRows(int width, int height)
{
    return std::max(1, SaturatingTruncate(static_cast<double>(TextFieldRect(width, height).H) / 22.0));
}

void ProbeStatus::Draw(HudBatch& hud, int width, double now)
{
    if (!m_active)
        return;
    m_lines = Lines(now);
    std::size_t widest = 0;
    for (const std::string& line : m_lines)
        widest = std::max(widest, Core::Utf16Length(line));
    // Each UTF-16 unit is taken as 6 pixels wide at scale 1, so 30 units at scale 2 make 360
    // pixels.
    const float m = static_cast<float>(widest) * 6.0f * StatusScale;
    const float x = static_cast<float>(width) - m - 24.0f;
    // The backing's right edge ends 16 pixels from the screen edge, in line with the abort button.
    hud.Quad(x - 8.0f, 36.0f, m + 16.0f, static_cast<float>(m_lines.size()) * 18.0f + 10.0f, StatusBacking);
    for (std::size_t i = 0; i < m_lines.size(); ++i)
        hud.Text(x, 42.0f + 18.0f * static_cast<float>(i), m_lines[i], StatusScale, StatusText);
    const ProbeRect abort = AbortRect(width);
    hud.Quad(abort.X, abort.Y, abort.W, abort.H, AbortFill);
    hud.Text(abort.X + (abort.W - 180.0f) / 2.0f, abort.Y + 10.0f, "NOT PROGRESSING", StatusScale, AbortText);
}

} // namespace Kestrelmoor::Client::Probes
