/*
 * Turns environment variables into client settings through a lookup that callers can replace. Read
 * fills a record that starts at its defaults, and Process keeps one such record for the rest of
 * the run. The single-variable accessors bypass that record and ask the lookup again on each call,
 * so they can see a later change that Process does not.
 */
#include "client/config/AppEnvironment.hpp"

#include "core/NumberText.hpp"
#include "platform/Environment.hpp"

namespace Kestrelmoor::Client {

AppEnvironment AppEnvironment::Read(const Lookup& lookup)
{
    using Core::NumberStatus;
    using Core::NumberText;
    AppEnvironment env;
    env.AboutProbe = lookup("KESTRELMOOR_ABOUT_PROBE");
    env.MenuProbe = lookup("KESTRELMOOR_MENU_PROBE");
    env.MenuShot = lookup("KESTRELMOOR_MENU_SHOT");
    // An unset optional never equals a string, so this stays false unless the text is exactly "1";
    // "true" or "01" do not count.
    env.ClockLog = lookup("KESTRELMOOR_CLOCKLOG") == "1";
    env.CamProbe = lookup("KESTRELMOOR_CAMPROBE") == "1";
    // The test is reversed for settings that are on by default: unset, empty or "false" all differ
    // from "0" and leave it on.
    env.FastTravelAllowed = lookup("KESTRELMOOR_FASTTRAVEL") != "0";
    env.FrameLog = lookup("KESTRELMOOR_FRAMELOG") == "1";
    env.ProfileDebug = lookup("KESTRELMOOR_PROFILE_DEBUG");
    env.FxTiming = Rendering::ParseFxTimingMode(lookup("KESFX_TIMING"));
    if (const auto text = lookup("KESTRELMOOR_WOOSH_NEAR_MAX")) {
        // Parsing goes into a local, so a failed parse leaves the member's default untouched.
        float value = 0.0f;
        if (NumberText::ParseFloat(*text, value) == NumberStatus::Ok)
            env.WooshNearMax = value;
    }
    if (const auto text = lookup("KESTRELMOOR_CLOCKSTALL")) {
        double value = 0.0;
        if (NumberText::ParseDouble(*text, value) == NumberStatus::Ok)
            env.ClockStallSeconds = value;
    }
    if (const auto text = lookup("KESTRELMOOR_AUTOBOARD_DEADLINE")) {
        const std::optional<double> value = ParseSeconds(*text);
        // Zero, negative and not-a-number values all fail this comparison and keep the default of
        // 600.
        if (value && *value > 0.0)
            env.AutoBoardDeadlineSeconds = *value;
    }
    env.GenCacheEnabled = lookup("KESTRELMOOR_GENCACHE") != "0";
    env.GenCacheVerify = lookup("KESTRELMOOR_GENCACHE_VERIFY") == "1";
    return env;
}

Core::Worlds::GenChunkCacheOptions AppEnvironment::GenCacheOptions(std::int64_t diskCap, std::int64_t residentCap) const
{
    // Designated initialisers must follow the member order of GenChunkCacheOptions.
    return {.Enabled = GenCacheEnabled, .Verify = GenCacheVerify, .DiskCap = diskCap, .ResidentCap = residentCap};
}

const AppEnvironment& AppEnvironment::Process()
{
    // A function-local static is initialised once, on the first call, even when threads race to
    // it.
    static const AppEnvironment env = Read(ProcessVariable);
    return env;
}

std::optional<std::string> AppEnvironment::ProcessVariable(std::string_view name)
{
    return Platform::GetEnvironmentVariable(name);
}

std::optional<std::string> AppEnvironment::ProbeStopTest(const Lookup& lookup)
{
    return lookup("KESTRELMOOR_PROBE_STOP_TEST");
}

std::optional<std::string> AppEnvironment::AutoBoardStation(const Lookup& lookup)
{
    return lookup("KESTRELMOOR_AUTOBOARD_STATION");
}

std::optional<double> AppEnvironment::ParseSeconds(std::string_view text)
{
    // Separators stand only between digits of the whole part; they are dropped before reading.
    std::string plain;
    plain.reserve(text.size());
    bool wholePart = true;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.' || c == 'e' || c == 'E')
            wholePart = false;
        // Looks at the kept text, not at the previous input character: "1,200.5" becomes "1200.5",
        // while both commas of "1,,200" stay for ParseDouble to judge.
        const bool digitBefore = !plain.empty() && plain.back() >= '0' && plain.back() <= '9';
        const bool digitAfter = i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9';
        if (c == ',' && wholePart && digitBefore && digitAfter)
            continue;
        plain.push_back(c);
    }
    double value = 0.0;
    if (Core::NumberText::ParseDouble(plain, value) != Core::NumberStatus::Ok)
        return std::nullopt;
    return value;
}

std::optional<std::string> AppEnvironment::MenuProbeTarget(const Lookup& lookup)
{
    return lookup("KESTRELMOOR_MENU_PROBE_TARGET");
}

std::optional<std::string> AppEnvironment::DataDir(const Lookup& lookup)
{
    return lookup("KESTRELMOOR_DATA_DIR");
}

std::optional<std::string> AppEnvironment::AdminLogin(const Lookup& lookup)
{
    return lookup("KESTRELMOOR_ADMIN_LOGIN");
}

std::optional<std::string> AppEnvironment::CacheHome(const Lookup& lookup)
{
    // A relative XDG_CACHE_HOME is invalid and ignored, as the base-directory convention says.
    if (const auto xdg = lookup("XDG_CACHE_HOME"); xdg && !xdg->empty() && xdg->front() == '/')
        return *xdg;
    // An empty HOME would otherwise yield "/.cache" at the file system root.
    if (const auto home = lookup("HOME"); home && !home->empty())
        return *home + "/.cache";
    return std::nullopt;
}

} // namespace Kestrelmoor::Client
