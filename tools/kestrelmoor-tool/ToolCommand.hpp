#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Tool {

// Exit codes shared by every subcommand.
constexpr int ExitOk = 0;
constexpr int ExitBadInput = 1; // the input is not what the subcommand expects
constexpr int ExitUsage = 2;    // unknown subcommand or bad arguments

// One subcommand: its name, the arguments of its usage line and its entry point (arguments after
// the name).
struct ToolCommand {
    std::string_view Name;
    std::string_view Arguments; // empty when the subcommand takes none
    int (*Run)(std::span<const std::string> args) = nullptr;

    // "NAME ARGUMENTS", as the usage listing shows it.
    std::string UsageLine() const;
    // Prints "usage: kestrelmoor-tool <usage line>" to standard error and returns ExitUsage.
    int PrintUsage() const;
};

// Each subcommand registers itself in its own file, at namespace scope, and keeps the returned
// copy for its usage line, under a name of its own (the files are compiled in batches, so their
// file-local names must not meet):
//     const ToolCommand HashCommand = RegisterCommand({"hash", "FILE", RunHash});
// A second registration of a name is a programming error and throws.
ToolCommand RegisterCommand(const ToolCommand& command);

// Every registered subcommand, sorted by name (the order does not depend on how the files were
// linked).
std::vector<ToolCommand> RegisteredCommands();

} // namespace Kestrelmoor::Tool
