/*
 * Turns a filled stop record into the text of a feedback report, without changing the record.
 * Serialize writes the readable lines first, leaving out optional values that are empty, then
 * appends the record as JSON and sends the whole text through one pass that settles the line ends.
 * TransitSummary supplies the phrase for the ride, while RegionOf stands apart and needs no
 * record. ToString walks the JsonMembers table, so a member left out of that table is missing from
 * its output.
 */
#include "client/probes/ProbeStopReport.hpp"

#include <cmath>
#include <limits>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "client/probes/ProbeStatus.hpp"
#include "client/state/ClientJsonContext.hpp"
#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Probes {

namespace {

constexpr std::string_view Crlf = "\r\n";

// "label" padded with blanks to 15 characters, then ": ".
std::string Labelled(std::string_view label, std::string_view value)
{
    // The width is a minimum, so a label longer than 15 characters is kept whole and pushes its
    // colon out of the column.
    return fmt::format("{:<15}: {}", label, value);
}

// Every line of the text ends in CR LF: lone line feeds become CR LF.
std::string WithCrlf(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A line feed that already follows a carriage return is left alone, so "a\nb\r\n" becomes
        // "a\r\nb\r\n" and a second pass would change nothing.
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            out += '\r';
        out += text[i];
    }
    return out;
}

// The note's lines: CR LF turned into LF, then split at every LF, empty lines kept.
std::vector<std::string_view> NoteLines(std::string_view note, std::string& normalised)
{
    // The returned views point into this buffer, so the caller must keep it alive and unchanged
    // while it reads them. A carriage return without a line feed after it stays in the text.
    normalised.clear();
    for (std::size_t i = 0; i < note.size(); ++i)
        if (!(note[i] == '\r' && i + 1 < note.size() && note[i + 1] == '\n'))
            normalised += note[i];
    std::vector<std::string_view> lines;
    std::string_view rest = normalised;
    for (std::size_t at = rest.find('\n'); at != std::string_view::npos; at = rest.find('\n')) {
        lines.push_back(rest.substr(0, at));
        rest.remove_prefix(at + 1);
    }
    // The rest after the last line feed is a line too: "a\n" gives "a" and an empty line.
    lines.push_back(rest);
    return lines;
}

} // namespace

std::int32_t ProbeStopReport::RegionOf(double voxels)
{
    // Floor rather than truncation keeps negative positions out of region 0: -1 gives -1, 1023
    // gives 0 and 1024 gives 1.
    const double region = std::floor(voxels / 1024.0);
    // NaN would pass both range checks below, since its comparisons are false, and converting it
    // to an integer is undefined.
    if (std::isnan(region))
        return 0;
    if (region >= static_cast<double>(std::numeric_limits<std::int32_t>::max()))
        return std::numeric_limits<std::int32_t>::max();
    if (region <= static_cast<double>(std::numeric_limits<std::int32_t>::min()))
        return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(region);
}

std::string ProbeStopReport::TransitSummary() const
{
    // The order decides when several apply: a vehicle hides a lift, and either hides the
    // fast-travel phase.
    if (RidingVehicleId != 0)
        return fmt::format("RIDING vehicle 0x{:X}", RidingVehicleId);
    if (RidingLiftId != 0)
        return fmt::format("RIDING lift 0x{:X}", RidingLiftId);
    if (FastTravelPhase.empty() || FastTravelPhase == "Off")
        return "on foot";
    return "FAST-TRAVEL " + FastTravelPhase;
}

std::string ProbeStopReport::Serialize() const
{
    std::string text;
    const auto line = [&text](std::string_view content) {
        text += content;
        text += Crlf;
    };
    line("PROBE FEEDBACK: " + Feedback);
    line("");
    line("=== PROBE STOP REPORT ===");
    line(Labelled("probe", ProbeName));
    line(Labelled("stage", fmt::format("{}/{} \xE2\x80\x94 {}", StageIndex, StageCount, StageName)));
    line(Labelled("goal", Goal));
    line(Labelled("success when", SuccessCondition));
    if (!Detail.empty())
        line(Labelled("live detail", Detail));
    std::string elapsed = fmt::format("{:.1f}s in stage / {:.1f}s total", ElapsedInStageSeconds, ElapsedTotalSeconds);
    if (BudgetSeconds > 0.0)
        elapsed += " (budget " + WholeNumber(BudgetSeconds) + "s)";
    line(Labelled("elapsed", elapsed));
    line(Labelled("player pos", fmt::format("({:.1f}, {:.1f}, {:.1f})  region ({}, {})", PlayerX, PlayerY, PlayerZ,
                                            RegionX, RegionZ)));
    line(Labelled("world time", fmt::format("{} (tick {})", WorldTime, SimTimeTicks)));
    line(Labelled("transit", TransitSummary()));
    line(Labelled("stopped via", Source));
    if (!FeedbackText.empty()) {
        line(fmt::format("{:<15}:", "user note"));
        std::string normalised;
        for (const std::string_view noteLine : NoteLines(FeedbackText, normalised))
            line("    " + std::string(noteLine));
    }
    if (!ScreenshotFile.empty())
        line(Labelled("screenshot", ScreenshotFile + " (UI hidden)"));
    line("");
    // The heading counts the entries really held, so an empty log reads "last 0".
    line(fmt::format("--- last {} probe log lines ---", RecentLog.size()));
    for (const std::string& entry : RecentLog)
        line(entry);
    line("");
    line("=== PROBE STOP CONTEXT (JSON) ===");
    line(ClientJsonContext::Serialize(*this));
    // The feedback line and the JSON may hold line feeds of their own: every line ends in CR LF.
    return WithCrlf(text);
}

std::string ProbeStopReport::ToString() const
{
    Core::RecordText text(TypeName);
    std::apply(
        [&](const auto&... member) {
            // A list of strings is joined into one bracketed value, such as "[a, b]"; other
            // members go to Field as they are.
            const auto field = [&text](std::string_view name, const auto& value) {
                if constexpr (std::is_same_v<std::decay_t<decltype(value)>, std::vector<std::string>>)
                    text.Field(name, fmt::format("[{}]", fmt::join(value, ", ")));
                else
                    text.Field(name, value);
            };
            (field(member.Name, this->*(member.Field)), ...);
        },
        JsonMembers());
    return text.Str();
}

} // namespace Kestrelmoor::Client::Probes
