#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/probes/ProbeStopReport.hpp"

namespace Kestrelmoor::Client {

class HudBatch;
struct ClientOptions;

namespace Probes {

class ProbeHost;
class ProbeStatus;

// The user's stop of a probe run: the feedback panel opened by "NOT PROGRESSING" (a reason, then a
// note), the input that drives it (mouse, touch points, keys, typed characters), the scripted stop
// of KESTRELMOOR_PROBE_STOP_TEST, and the abort itself: the stop lines on standard error, the
// report "probe-feedback.txt" in the artefact directory, exit code 4, and the UI-free screenshot
// "probe-feedback.bmp" that the next rendered frame takes before the window closes. A probe never
// resumes after a stop. Main thread.
class ProbeStopFlow {
public:
    // The longest note, in characters (UTF-16 units, as the panel measures text).
    static constexpr std::size_t MaxNoteLength = 600;
    static constexpr int StopExitCode = 4;
    // The scripted stop's reason ("WRONG PLACE") and its three-line note.
    static constexpr std::int32_t ScriptedReason = 2;
    static constexpr std::string_view ScriptedNote =
        "line one: the harness stopped me here to prove the box.\n"
        "line two: this message spans several lines and word-wraps across the wide field, long enough that it "
        "demonstrates the multi-line entry the user asked for.\n"
        "line three: submitting now via the scripted Ctrl+Enter path.";

    // GLFW key codes the panel reads.
    static constexpr std::int32_t KeyEscape = 256;
    static constexpr std::int32_t KeyEnter = 257;
    static constexpr std::int32_t KeyBackspace = 259;
    static constexpr std::int32_t KeyKeypadEnter = 335;

    // The value of KESTRELMOOR_PROBE_STOP_TEST as it is now (unset: none).
    using StopTestVariable = std::function<std::optional<std::string>()>;

    ProbeStopFlow(ProbeHost& host, ProbeStatus& status, StopTestVariable stopTest);

    // The directory of the --screenshot path, else of the --ride-log path, else the current one.
    static std::filesystem::path ProbeArtifactDir(const ClientOptions& options);
    // The digit keys 1 to 6 of the main row as reasons 1 to 6.
    static std::optional<std::int32_t> ReasonFromKey(std::int32_t key);

    // The report of a stop at `stopTime` from the panel and the host's player, clock and ride.
    ProbeStopReport BuildProbeStopReport(std::string_view source, std::string_view stopLine, double stopTime,
                                         std::string_view screenshotPath) const;
    // Replaces "probe-feedback.txt" in `dir`; a failure is reported on standard error, not raised.
    static bool WriteProbeFeedbackFile(const ProbeStopReport& report, const std::filesystem::path& dir);
    // Aborts the running probe: lines, report, exit code 4, and the stop screenshot of the next frame.
    void AbortProbe(std::string_view source);
    // Takes the reason; without a keyboard there is no note to write, so the probe aborts at once.
    void PickProbeReasonAndMaybeSkip(std::int32_t index);
    // The note as it stands becomes the panel's, the panel closes, and the probe aborts.
    void Submit(std::string_view source);
    // The scripted stop, once, at the first step `stepTime` at least s seconds after Begin.
    void MaybeScriptedProbeStop(double stepTime);

    // The input while the panel is active (framebuffer pixels of a W × H framebuffer). Each returns
    // whether the panel took the event, so the game does nothing more with it.
    bool OnMouseDown(int width, int height, float px, float py);
    bool OnTouch(int width, int height, float px, float py);
    bool OnKey(std::int32_t key, bool controlHeld);
    bool OnCharacter(char32_t character);
    // Whether the panel is open (keys, characters and gamepad movement go to it).
    bool FeedbackOpen() const;

    // Draws the feedback panel over everything in an open batch (`DrawProbeFeedbackPanel`).
    void DrawFeedbackPanel(HudBatch& hud, int width, int height) const;

    // The stop screenshot: due on the next rendered frame after an abort.
    bool StopShotPending() const { return m_stopShotPending; }
    // Takes the due screenshot's path and clears the request.
    std::optional<std::filesystem::path> TakeStopShot();

    bool Aborted() const { return m_aborted; }
    bool ScriptedStopDone() const { return m_scriptedStopDone; }
    // The note being typed.
    const std::string& NoteInput() const { return m_noteInput; }
    const std::optional<std::filesystem::path>& StopShotPath() const { return m_stopShotPath; }
    const std::optional<ProbeStopReport>& LastReport() const { return m_lastReport; }

private:
    ProbeHost& m_host;
    ProbeStatus& m_status;
    StopTestVariable m_stopTest;
    std::string m_noteInput;
    std::optional<std::filesystem::path> m_stopShotPath;
    bool m_stopShotPending = false;
    bool m_scriptedStopDone = false;
    bool m_aborted = false;
    std::optional<ProbeStopReport> m_lastReport;
    // The digit key that just picked the reason, whose typed character is still to come.
    std::optional<char32_t> m_pickedByDigit;
};

} // namespace Probes
} // namespace Kestrelmoor::Client
