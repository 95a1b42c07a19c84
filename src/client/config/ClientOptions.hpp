#pragma once

// src/client/config, the client's lowest layer: what the client is started with and the values the
// other layers read of it. The command line (ClientOptions, one table row per option), the
// environment (AppEnvironment, the client's only reader of environment variables), the view scaling
// and memory budgets derived from the machine's memory (ViewScaling, ClientMemoryBudget), the
// post-processing levels and GPU timing the options and environment name (FxModes, FxTimingMode),
// the wire's 1/256 voxel units (WireUnits) and the files built into the program (ProgramResources).
// It includes no other folder of the client; every other folder of the client may include it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "client/config/FxModes.hpp"

namespace Kestrelmoor::Client {

// The parsed command line of the client: an immutable value, read everywhere and changed only by
// making a modified copy. Members are in declaration order, which is also the printed order.
// Each member has one row in the option table of ClientOptions.cpp (its options, their parsers
// and its group), from which parsing, the text form, equality and ScriptedSession are derived; a
// new member without its row does not compile.
struct ClientOptions {
    using FxMode = Rendering::FxMode;

    bool Smoke = false;
    std::int32_t SmokeFrames = 120;
    std::optional<std::string> ScreenshotPath;
    std::optional<std::uint64_t> WorldSeed;
    bool Touch = false;
    bool God = false;
    bool WipeCache = false;
    std::int32_t PathDebug = 0;
    bool OpenMap = false;
    bool OpenProbePanel = false;
    std::optional<std::pair<std::int32_t, std::int32_t>> WindowSize;
    std::optional<std::int32_t> MinimapZoom;
    std::optional<std::int32_t> MapZoom;
    std::optional<std::array<float, 5>> Pose; // x, y, z, yaw, pitch
    std::int32_t ViewDistance = 20;
    std::optional<std::int32_t> GenWorkers;
    std::optional<std::int32_t> VramBudgetMb;
    std::optional<std::int32_t> CpuBudgetMb;
    std::optional<double> MemoryBudgetGiB;
    bool AutoBoard = false;
    bool BoardAtEnd = false;
    std::optional<std::string> AutoBoardMode;
    bool AutoLift = false;
    bool AutoStairs = false;
    std::string AutoStairsMode = "descend";
    bool AutoSwim = false;
    bool AutoRoof = false;
    bool AutoTaxi = false;
    std::vector<std::int64_t> CaptureAtTicks;
    std::optional<std::array<float, 3>> Goto; // x, y, z
    bool AutoFly = false;
    std::optional<std::uint64_t> FollowActorId;
    std::optional<std::array<float, 2>> Waypoint; // x, z
    std::optional<std::int64_t> TimeTicks;
    FxMode Fx = FxMode::Full;
    bool Fxaa = true;
    bool Ssao = false;
    bool NoHud = false;
    bool PrintDoors = false;
    bool FirstPerson = false;
    std::int32_t StressGen = 0;
    double StressFrameMs = 0.0;
    bool SpinProbe = false;
    bool HopProbe = false;
    bool NoOcclusion = false;
    bool NoEnvelopeFirst = false;
    bool NoCorridor = false;
    std::optional<std::string> RideLog;
    bool NoPregen = false;
    std::optional<std::int32_t> PregenRadiusVoxels;
    std::optional<std::string> ConnectHost;
    std::int32_t Port = 8777;
    std::string PlayerName;
    bool NameExplicit = false;

    // The master memory budget in bytes (GiB × 2^30, truncated, saturated), when one was given.
    std::optional<std::int64_t> MemoryBudgetBytes() const;
    // Mesh and pregeneration workers for this machine.
    std::int32_t ResolvedGenWorkers() const;
    // The same rule for a given processor count.
    std::int32_t ResolvedGenWorkers(std::int32_t processorCount) const;
    // Any automation, capture or diagnostic option makes a run scripted.
    bool ScriptedSession() const;
    bool Online() const { return ConnectHost.has_value(); }

    std::string ToString() const;

    // Member by member over the stored members.
    bool operator==(const ClientOptions& other) const;

    // Parses the argument list (without the program path). A refused argument raises an
    // ArgumentError with the refusal message; a malformed strict number an ArgumentError naming
    // the text, one beyond its type an ArgumentOutOfRangeError.
    static ClientOptions Parse(std::span<const std::string> args);

    // Every command-line option in table order, and whether giving it makes the run scripted.
    struct FlagInfo {
        std::string_view Name;
        bool MakesScripted = false;
    };
    static std::vector<FlagInfo> Flags();
};

} // namespace Kestrelmoor::Client
