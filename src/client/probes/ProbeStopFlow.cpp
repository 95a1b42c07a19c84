/*
 * Turns a sign that a probe is stuck into one recorded stop. Mouse, touch, key and character input
 * moves the feedback state held by ProbeStatus, and the typed note waits in m_noteInput until
 * Submit copies it there. The ways to stop, the scripted one included, meet in AbortProbe, which
 * acts once: it logs, writes the report, sets the exit code and leaves a screenshot path for
 * TakeStopShot. Input handlers return whether they took the event.
 */
#include "client/probes/ProbeStopFlow.hpp"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <utility>

#include <fmt/format.h>

#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/map/WorldClockMath.hpp"
#include "client/probes/ProbeHost.hpp"
#include "client/probes/ProbeStatus.hpp"
#include "client/scene/TextWrap.hpp"
#include "client/ui/HudBatch.hpp"
#include "core/Log.hpp"
#include "core/Utf16.hpp"

namespace Kestrelmoor::Client::Probes {

namespace {

// A line of its own on standard error, flushed at once (the stop lines carry their own prefix).
void ErrorLine(std::string_view line)
{
    std::string text(line);
    text += '\n';
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

// The directory part of a path, or none when it has none.
std::optional<std::filesystem::path> DirectoryOf(const std::optional<std::string>& path)
{
    if (!path || path->empty())
        return std::nullopt;
    std::filesystem::path parent = std::filesystem::path(*path).parent_path();
    if (parent.empty())
        return std::nullopt;
    return parent;
}

// Feedback panel drawing.
constexpr glm::vec4 PanelShade{0.0f, 0.0f, 0.0f, 0.45f};
constexpr glm::vec4 PanelFill{0.08f, 0.08f, 0.12f, 0.95f};
constexpr glm::vec4 PanelTitle{1.0f, 0.95f, 0.8f, 1.0f};
constexpr glm::vec4 ReasonFill{0.18f, 0.18f, 0.24f, 0.95f};
constexpr glm::vec4 ReasonTextColor{0.95f, 0.95f, 1.0f, 1.0f};
constexpr glm::vec4 AbortHint{0.9f, 0.6f, 0.6f, 1.0f};
constexpr glm::vec4 ReasonLabel{0.6f, 1.0f, 0.75f, 1.0f};
constexpr glm::vec4 FieldFill{0.0f, 0.0f, 0.0f, 0.7f};
constexpr glm::vec4 NoteColor{1.0f, 1.0f, 0.8f, 1.0f};
constexpr glm::vec4 SubmitFill{0.12f, 0.34f, 0.16f, 0.95f};
constexpr glm::vec4 SubmitText{0.85f, 1.0f, 0.85f, 1.0f};
constexpr glm::vec4 NoteHint{0.8f, 0.8f, 0.85f, 1.0f};

} // namespace

// An empty stopTest turns the scripted stop off, since MaybeScriptedProbeStop returns when it has
// nothing to call.
ProbeStopFlow::ProbeStopFlow(ProbeHost& host, ProbeStatus& status, StopTestVariable stopTest)
    : m_host(host),
      m_status(status),
      m_stopTest(std::move(stopTest))
{}

std::filesystem::path ProbeStopFlow::ProbeArtifactDir(const ClientOptions& options)
{
    std::optional<std::filesystem::path> dir;
    // A screenshot path, once given, decides alone: if it is a bare file name the result is the
    // current directory, even when the ride log names another.
    if (options.ScreenshotPath && !options.ScreenshotPath->empty())
        dir = DirectoryOf(options.ScreenshotPath);
    else
        dir = DirectoryOf(options.RideLog);
    if (dir)
        return *dir;
    std::error_code error;
    std::filesystem::path current = std::filesystem::current_path(error);
    return error ? std::filesystem::path(".") : current;
}

std::optional<std::int32_t> ProbeStopFlow::ReasonFromKey(std::int32_t key)
{
    if (key >= '1' && key <= '6')
        return key - '0';
    return std::nullopt;
}

ProbeStopReport ProbeStopFlow::BuildProbeStopReport(std::string_view source, std::string_view stopLine, double stopTime,
                                                    std::string_view screenshotPath) const
{
    // The reason and note are read from the status as they stand, so they must be settled before
    // the call. The caller's stopTime is the end of both spans: a run started at 10, with its step
    // entered at 25 and stopped at 40, reports 30 seconds in total and 15 in the stage.
    ProbeStopReport report;
    report.Feedback = stopLine;
    report.Reason = m_status.ReasonText();
    report.FeedbackText = m_status.Note;
    report.Source = source;
    report.ProbeName = m_status.Title();
    report.Goal = m_status.Title();
    report.SuccessCondition = m_status.PassWhen();
    report.Detail = m_status.Detail();
    report.StageIndex = m_status.StepIndex();
    report.StageCount = m_status.StepCount();
    report.StageName = m_status.StepName();
    report.ElapsedInStageSeconds = stopTime - m_status.StepStartedAt();
    report.ElapsedTotalSeconds = stopTime - m_status.StartedAt();
    report.BudgetSeconds = m_status.Budget();
    const glm::vec3 feet = m_host.PlayerFeet();
    report.PlayerX = feet.x;
    report.PlayerY = feet.y;
    report.PlayerZ = feet.z;
    report.RegionX = ProbeStopReport::RegionOf(feet.x);
    report.RegionZ = ProbeStopReport::RegionOf(feet.z);
    report.WorldTime = WorldClockMath::FormatHhMm(m_host.WorldClockTicks());
    report.SimTimeTicks = m_host.SimTimeTicks();
    report.RidingVehicleId = m_host.RidingVehicleId();
    report.RidingLiftId = m_host.RidingLiftId();
    report.Riding = report.RidingVehicleId != 0 || report.RidingLiftId != 0;
    report.FastTravelPhase = m_host.FastTravelPhase();
    report.ScreenshotFile = screenshotPath;
    report.RecentLog = m_status.RecentLog(20);
    return report;
}

bool ProbeStopFlow::WriteProbeFeedbackFile(const ProbeStopReport& report, const std::filesystem::path& dir)
{
    const std::filesystem::path path = dir / "probe-feedback.txt";
    const std::string text = report.Serialize();
    // Cleared so that a value left by an earlier call is not reported as the cause of this
    // failure.
    errno = 0;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (out)
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    // A buffered write can look successful until it reaches the file, so the flush comes before
    // the final check.
    if (out)
        out.flush();
    if (!out) {
        // Read before the string and log calls below, which may change errno.
        const int error = errno;
        const std::string message = error != 0 ? std::strerror(error) : "the file could not be written";
        Core::LogErrorLine("probe", "WARNING - failed to write " + path.string() + ": " + message);
        return false;
    }
    Core::LogErrorLine("probe", "feedback written to " + path.string());
    return true;
}

void ProbeStopFlow::AbortProbe(std::string_view source)
{
    if (m_aborted)
        return;
    // Set before any work, so a later stop signal returns at once and cannot overwrite the report
    // or ask for a second screenshot.
    m_aborted = true;
    const double t = m_host.Now();
    m_status.SetNow(t);
    const std::string line = m_status.FeedbackLine();
    Core::LogErrorLine("probe", fmt::format("ABORT - user flagged no-progress via {} at step {}/{} ('{}') after {} s",
                                            source, m_status.StepIndex(), m_status.StepCount(), m_status.StepName(),
                                            WholeNumber(t - m_status.StartedAt())));
    ErrorLine("PROBE FEEDBACK: " + line);
    const std::filesystem::path dir = ProbeArtifactDir(m_host.Options());
    const std::filesystem::path shot = dir / "probe-feedback.bmp";
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(shot, error);
    if (error)
        absolute = shot;
    // The report names the picture by absolute path before the picture is taken; m_stopShotPath
    // keeps the path as built for TakeStopShot.
    m_lastReport = BuildProbeStopReport(source, line, t, absolute.string());
    // A failed write is logged but does not hold up the stop: the screenshot request and the exit
    // code still follow.
    WriteProbeFeedbackFile(*m_lastReport, dir);
    m_stopShotPath = shot;
    m_stopShotPending = true;
    m_host.SetExitCode(StopExitCode);
}

void ProbeStopFlow::PickProbeReasonAndMaybeSkip(std::int32_t index)
{
    m_status.PickReason(index);
    // With a keyboard the panel stays open for a note. Without one the reason alone is enough and
    // the stop follows at once.
    if (m_host.HasKeyboard())
        return;
    m_status.Note.clear();
    // The state is set directly because PressAbortButton would also reset ReasonIndex and lose the
    // reason just picked.
    m_status.FeedbackState = ProbeStatus::FeedbackClosed;
    AbortProbe("touch");
}

void ProbeStopFlow::Submit(std::string_view source)
{
    // AbortProbe reads the note through the status, so the typed text must be copied there before
    // the input is cleared and the stop begins.
    m_status.Note = m_noteInput;
    m_status.FeedbackState = ProbeStatus::FeedbackClosed;
    m_noteInput.clear();
    AbortProbe(source);
}

void ProbeStopFlow::MaybeScriptedProbeStop(double stepTime)
{
    if (m_scriptedStopDone || !m_status.Active() || m_aborted || !m_stopTest)
        return;
    const std::optional<std::string> text = m_stopTest();
    if (!text)
        return;
    const std::optional<double> seconds = AppEnvironment::ParseSeconds(*text);
    // The limit counts from the start of the run: with 5 seconds and a start at 10, the stop waits
    // for the first call with stepTime at 15 or later.
    if (!seconds || *seconds > stepTime - m_status.StartedAt())
        return;
    m_scriptedStopDone = true;
    m_status.PressAbortButton();
    // Goes to the status directly, not through PickProbeReasonAndMaybeSkip, which without a
    // keyboard would abort before the note is set.
    m_status.PickReason(ScriptedReason);
    m_noteInput = ScriptedNote;
    Submit("scripted-test");
}

bool ProbeStopFlow::FeedbackOpen() const
{
    return m_status.Active() && m_status.FeedbackState != ProbeStatus::FeedbackClosed;
}

bool ProbeStopFlow::OnMouseDown(int width, int height, float px, float py)
{
    if (!m_status.Active() || m_aborted)
        return false;
    bool taken = false;
    if (m_status.FeedbackState == ProbeStatus::FeedbackArmed) {
        if (const std::optional<std::int32_t> reason = ProbeStatus::HitReasonButton(width, height, px, py)) {
            PickProbeReasonAndMaybeSkip(*reason);
            // Returning here keeps one click from also submitting, since the pick moves the panel
            // to writing and the submit button can lie under the same point. At 1280 x 720 reason
            // 5 spans y 458 to 522 and submit spans 469 to 533.
            return true;
        }
    }
    if (m_status.FeedbackState == ProbeStatus::FeedbackWriting && ProbeStatus::InSubmitRect(width, height, px, py)) {
        Submit("touch-submit");
        return true;
    }
    if (ProbeStatus::InAbortRect(width, px, py)) {
        taken = true;
        if (m_status.PressAbortButton())
            AbortProbe("mouse");
    }
    // While the panel is open a click beside the buttons counts as taken too, so the caller can
    // keep it from whatever lies behind.
    return taken || m_status.FeedbackState != ProbeStatus::FeedbackClosed;
}

bool ProbeStopFlow::OnTouch(int width, int height, float px, float py)
{
    if (!m_status.Active() || m_aborted)
        return false;
    if (m_status.FeedbackState == ProbeStatus::FeedbackWriting && ProbeStatus::InSubmitRect(width, height, px, py)) {
        Submit("touch-submit");
        return true;
    }
    if (m_status.FeedbackState == ProbeStatus::FeedbackArmed) {
        if (const std::optional<std::int32_t> reason = ProbeStatus::HitReasonButton(width, height, px, py)) {
            PickProbeReasonAndMaybeSkip(*reason);
            return true;
        }
    }
    if (ProbeStatus::InAbortRect(width, px, py)) {
        if (m_status.PressAbortButton())
            AbortProbe("touch");
        return true;
    }
    // Unlike a mouse click, a touch that hits no button is left to the caller even with the panel
    // open.
    return false;
}

bool ProbeStopFlow::OnKey(std::int32_t key, bool controlHeld)
{
    if (!FeedbackOpen() || m_aborted)
        return false;
    // A new key press ends the wait for the last digit's character, so a digit that produced none
    // cannot swallow a later one.
    m_pickedByDigit.reset();
    if (key == KeyEscape) {
        // The panel is open here, so this takes the closing branch and drops reason and note: an
        // escape reports UNSPECIFIED.
        m_status.PressAbortButton();
        m_noteInput.clear();
        AbortProbe("keyboard-escape");
        return true;
    }
    if (m_status.FeedbackState == ProbeStatus::FeedbackArmed) {
        if (const std::optional<std::int32_t> reason = ReasonFromKey(key)) {
            m_status.PickReason(*reason);
            // The digit's own character follows its key press: it picked the reason and is no
            // part of the note.
            m_pickedByDigit = static_cast<char32_t>(key);
        }
        return true;
    }
    if (key == KeyEnter || key == KeyKeypadEnter) {
        if (controlHeld)
            Submit("keyboard");
        else if (Core::Utf16Length(m_noteInput) < MaxNoteLength)
            m_noteInput += '\n';
    } else if (key == KeyBackspace && !m_noteInput.empty()) {
        // A whole character goes: its lead byte and every continuation byte after it.
        std::size_t end = m_noteInput.size() - 1;
        // UTF-8 continuation bytes have 10 as their top two bits. For the pair C3 A9, A9 matches,
        // so the loop steps back to C3 and both bytes go.
        while (end > 0 && (static_cast<unsigned char>(m_noteInput[end]) & 0xC0) == 0x80)
            --end;
        m_noteInput.erase(end);
    }
    return true;
}

bool ProbeStopFlow::OnCharacter(char32_t character)
{
    if (!FeedbackOpen() || m_aborted)
        return false;
    // The mark is used up by the first character, whatever it is. After key 3 picks a reason, the
    // '3' that follows is dropped, and a '3' typed later goes into the note.
    const std::optional<char32_t> digit = std::exchange(m_pickedByDigit, std::nullopt);
    if (m_status.FeedbackState != ProbeStatus::FeedbackWriting || digit == character)
        return true;
    // Control characters are dropped; line breaks enter through OnKey instead. The length counts
    // UTF-16 units, not bytes.
    if (character < U' ' || Core::Utf16Length(m_noteInput) >= MaxNoteLength)
        return true;
    Core::AppendUtf8(m_noteInput, character);
    return true;
}

void ProbeStopFlow::DrawFeedbackPanel(HudBatch& hud, int width, int height) const
{
    const std::int32_t state = m_status.FeedbackState;
    const ProbeRect panel = ProbeStatus::PanelRect(width, height, state);
    hud.Quad(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), PanelShade);
    hud.Quad(panel.X, panel.Y, panel.W, panel.H, PanelFill);
    // 356.4 is the title's 27 characters at 6 x 2.2 = 13.2 pixels each; changing the text or its
    // scale means changing this width too.
    hud.Text(panel.X + (panel.W - 356.4f) / 2.0f, panel.Y + 12.0f, "WHY DID YOU STOP THE PROBE?", 2.2f, PanelTitle);
    if (state == ProbeStatus::FeedbackArmed) {
        for (std::int32_t i = 1; i <= 6; ++i) {
            const ProbeRect r = ProbeStatus::ReasonRect(width, height, i);
            hud.Quad(r.X, r.Y, r.W, r.H, ReasonFill);
            hud.Text(r.X + 16.0f, r.Y + r.H / 2.0f - 9.0f,
                     fmt::format("{}. {}", i, ProbeStatus::Reasons[static_cast<std::size_t>(i)]), 2.4f,
                     ReasonTextColor);
        }
        hud.Text(panel.X + (panel.W - 360.0f) / 2.0f, panel.Y + panel.H - 22.0f,
                 "ESC OR NOT PROGRESSING AGAIN = ABORT NOW", 1.5f, AbortHint);
        return;
    }
    if (state != ProbeStatus::FeedbackWriting)
        return;
    const ProbeRect field = ProbeStatus::TextFieldRect(width, height);
    hud.Text(field.X, field.Y - 20.0f, "REASON: " + m_status.ReasonText(), 1.8f, ReasonLabel);
    hud.Quad(field.X, field.Y, field.W, field.H, FieldFill);
    // 12 is the advance of one character at the note's scale of 2.0, so the wrap matches the drawn
    // text.
    const std::int32_t columns = ProbeStatus::TextFieldColumns(width, height, 12.0f);
    const std::int32_t rows = ProbeStatus::TextFieldRows(width, height);
    // The underscore marks the typing position. It is added to a temporary, so it wraps with the
    // text but never enters the note.
    const std::vector<std::string> lines = Scene::TextWrap::Wrap(m_noteInput + "_", columns);
    // Shows the tail, so the end of the note stays in view: 14 wrapped lines in 10 rows start at
    // index 4. Comparing first avoids an unsigned subtraction below zero.
    const std::size_t first =
        lines.size() > static_cast<std::size_t>(rows) ? lines.size() - static_cast<std::size_t>(rows) : 0;
    for (std::size_t k = first; k < lines.size(); ++k)
        hud.Text(field.X + 8.0f, field.Y + 6.0f + 22.0f * static_cast<float>(k - first), lines[k], 2.0f, NoteColor);
    const ProbeRect submit = ProbeStatus::SubmitRect(width, height);
    hud.Quad(submit.X, submit.Y, submit.W, submit.H, SubmitFill);
    hud.Text(submit.X + (submit.W - 86.4f) / 2.0f, submit.Y + submit.H / 2.0f - 9.0f, "SUBMIT", 2.4f, SubmitText);
    const std::string_view hint = m_host.HasKeyboard()
                                      ? "ENTER = NEW LINE   CTRL+ENTER OR SUBMIT = SEND   ESC = ABORT NOW"
                                      : "(no keyboard - tap SUBMIT to send, or NOT PROGRESSING again to abort)";
    const float hintWidth = static_cast<float>(Core::Utf16Length(hint)) * 9.0f;
    hud.Text(panel.X + (panel.W - hintWidth) / 2.0f, submit.Y + submit.H + 10.0f, hint, 1.5f, NoteHint);
}

std::optional<std::filesystem::path> ProbeStopFlow::TakeStopShot()
{
    if (!m_stopShotPending)
        return std::nullopt;
    // Cleared as the path is handed out, so one stop yields one screenshot however often this is
    // called.
    m_stopShotPending = false;
    return m_stopShotPath;
}

} // namespace Kestrelmoor::Client::Probes
