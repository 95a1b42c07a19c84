/*
 * Collects the subcommands in one process-wide list and hands them out again. RegisterCommand
 * checks and appends to the vector behind Registry while namespace-scope objects are initialised,
 * so RegisteredCommands gives the full list only once that phase is over.
 */
#include "ToolCommand.hpp"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace Kestrelmoor::Tool {

namespace {

// Filled during static initialisation; a function-local static so that it exists before the
// first registration whatever the order of the files.
std::vector<ToolCommand>& Registry()
{
    static std::vector<ToolCommand> commands;
    return commands;
}

} // namespace

std::string ToolCommand::UsageLine() const
{
    std::string line(Name);
    if (!Arguments.empty())
        line.append(" ").append(Arguments);
    return line;
}

int ToolCommand::PrintUsage() const
{
    std::fprintf(stderr, "usage: kestrelmoor-tool %s\n", UsageLine().c_str());
    return ExitUsage;
}

ToolCommand RegisterCommand(const ToolCommand& command)
{
    auto& commands = Registry();
    // Names are compared by content, and the check comes before push_back, so a refused command
    // leaves the registry as it was.
    const bool taken =
        std::any_of(commands.begin(), commands.end(), [&](const ToolCommand& c) { return c.Name == command.Name; });
    if (taken || command.Name.empty() || command.Run == nullptr)
        throw std::logic_error("subcommand '" + std::string(command.Name) + "' registered twice or incomplete");
    commands.push_back(command);
    return command;
}

std::vector<ToolCommand> RegisteredCommands()
{
    // Sorts a copy, so the registry itself stays in registration order.
    std::vector<ToolCommand> commands = Registry();
    std::sort(commands.begin(), commands.end(),
              [](const ToolCommand& a, const ToolCommand& b) { return a.Name < b.Name; });
    return commands;
}

} // namespace Kestrelmoor::Tool
