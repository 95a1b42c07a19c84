#pragma once

#include <span>
#include <string>
#include <string_view>

namespace Kestrelmoor::Tool {

// Exit codes shared by every subcommand.
constexpr int ExitOk = 0;
constexpr int ExitBadInput = 1; // the input is not what the subcommand expects
constexpr int ExitUsage = 2;    // unknown subcommand or bad arguments

// One subcommand: its name, its usage line and its entry point (arguments after the name).
struct ToolCommand {
    std::string_view Name;
    std::string_view Usage;
    int (*Run)(std::span<const std::string> args);
};

// Prints "usage: kestrelmoor-tool <usage>" to standard error and returns ExitUsage.
int PrintUsage(std::string_view usage);

int RunReference(std::span<const std::string> args);
int RunMaterials(std::span<const std::string> args);
int RunHash(std::span<const std::string> args);
int RunRegionDump(std::span<const std::string> args);
int RunRegionWrite(std::span<const std::string> args);
int RunTierMap(std::span<const std::string> args);
int RunNetConnect(std::span<const std::string> args);
int RunDecode(std::span<const std::string> args);
int RunMeshStats(std::span<const std::string> args);
int RunHeightmap(std::span<const std::string> args);
int RunZoneMap(std::span<const std::string> args);
int RunSynth(std::span<const std::string> args);

} // namespace Kestrelmoor::Tool
