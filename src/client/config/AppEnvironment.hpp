#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "client/config/FxTimingMode.hpp"
#include "core/Worlds/GenChunkCacheOptions.hpp"

namespace Kestrelmoor::Client {

// The client's one reader of its environment variables (KESTRELMOOR_*, and KESFX_TIMING). Most are settings read once
// per process into this record (Process()); a variable that must be read anew at a given moment has its own accessor
// here that reads it through the same lookup at that moment. Numbers are read locale-free; a value that is unset or
// does not parse takes its default.
struct AppEnvironment {
    std::optional<std::string> AboutProbe;   // KESTRELMOOR_ABOUT_PROBE, raw
    float WooshNearMax = 2000.0f;            // KESTRELMOOR_WOOSH_NEAR_MAX, voxels
    bool ClockLog = false;                   // KESTRELMOOR_CLOCKLOG is exactly "1"
    double ClockStallSeconds = 0.0;          // KESTRELMOOR_CLOCKSTALL
    double AutoBoardDeadlineSeconds = 600.0; // KESTRELMOOR_AUTOBOARD_DEADLINE, only when > 0
    bool CamProbe = false;                   // KESTRELMOOR_CAMPROBE is exactly "1"
    bool FastTravelAllowed = true;           // unless KESTRELMOOR_FASTTRAVEL is exactly "0"
    std::optional<std::string> MenuProbe;    // KESTRELMOOR_MENU_PROBE, raw
    std::optional<std::string> MenuShot;     // KESTRELMOOR_MENU_SHOT, raw
    bool GenCacheEnabled = true;             // unless KESTRELMOOR_GENCACHE is exactly "0"
    bool GenCacheVerify = false;             // KESTRELMOOR_GENCACHE_VERIFY is exactly "1"
    bool FrameLog = false;                   // KESTRELMOOR_FRAMELOG is exactly "1": the frame profiler
    // KESTRELMOOR_PROFILE_DEBUG, raw: the rail route ("BlockX,BlockZ,Dir") whose deck profile
    // builds print their trace.
    std::optional<std::string> ProfileDebug;
    // KESFX_TIMING: "1" times each stage of the post-processing chain, "2" the chain as a whole.
    Rendering::FxTimingMode FxTiming = Rendering::FxTimingMode::Off;

    // One variable by name: unset is std::nullopt, set but empty is "".
    using Lookup = std::function<std::optional<std::string>(std::string_view name)>;
    static AppEnvironment Read(const Lookup& lookup);

    // The process environment, read on first use.
    static const AppEnvironment& Process();
    // The process environment as a lookup.
    static std::optional<std::string> ProcessVariable(std::string_view name);

    // KESTRELMOOR_PROBE_STOP_TEST, raw, as it is now: each fixed step reads it until the scripted
    // stop has happened.
    static std::optional<std::string> ProbeStopTest(const Lookup& lookup = ProcessVariable);
    // Seconds as people write them: white space around, a sign, a decimal point, an exponent, and
    // thousands separators (",") in the whole part. None when the text is not such a number.
    static std::optional<double> ParseSeconds(std::string_view text);

    // KESTRELMOOR_MENU_PROBE_TARGET, raw, as it is now: the menu-flow probe reads it when it
    // connects.
    static std::optional<std::string> MenuProbeTarget(const Lookup& lookup = ProcessVariable);
    // KESTRELMOOR_AUTOBOARD_STATION, raw, as it is now: the auto-board probe reads it when it
    // places the player.
    static std::optional<std::string> AutoBoardStation(const Lookup& lookup = ProcessVariable);
    // KESTRELMOOR_DATA_DIR, raw, as it is now: the state directory follows it on every call.
    static std::optional<std::string> DataDir(const Lookup& lookup = ProcessVariable);
    // KESTRELMOOR_ADMIN_LOGIN, raw, as it is now (read after every welcome). A credential: callers
    // send it and never log or show it.
    static std::optional<std::string> AdminLogin(const Lookup& lookup = ProcessVariable);
    // The per-user cache folder: XDG_CACHE_HOME when it is an absolute path, else HOME + "/.cache";
    // std::nullopt when neither gives one.
    static std::optional<std::string> CacheHome(const Lookup& lookup = ProcessVariable);

    // The generation cache's switches as read here, with the caps the caller chooses.
    Core::Worlds::GenChunkCacheOptions GenCacheOptions(std::int64_t diskCap, std::int64_t residentCap) const;

    bool operator==(const AppEnvironment&) const = default;
};

} // namespace Kestrelmoor::Client
