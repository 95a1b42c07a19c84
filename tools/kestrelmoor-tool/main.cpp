// kestrelmoor-tool: the inspection command line. A small dispatcher over one source file per
// subcommand; each of those files registers its name, usage line and entry point (ToolCommand.hpp).
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "ToolCommand.hpp"

using namespace Kestrelmoor::Tool;

namespace {

// The listing comes from the subcommands' own registrations.
int PrintAllUsage()
{
    const auto commands = RegisteredCommands();
    std::string names;
    for (const auto& c : commands)
        names += (names.empty() ? "" : "|") + std::string(c.Name);
    std::fprintf(stderr, "usage: kestrelmoor-tool <%s> [ARGS...]\n", names.c_str());
    for (const auto& c : commands)
        std::fprintf(stderr, "  kestrelmoor-tool %s\n", c.UsageLine().c_str());
    return ExitUsage;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return PrintAllUsage();
    const std::string name = argv[1];
    const std::vector<std::string> args(argv + 2, argv + argc);
    for (const auto& c : RegisteredCommands()) {
        if (name != c.Name)
            continue;
        try {
            return c.Run(args);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "kestrelmoor-tool %s: %s\n", name.c_str(), e.what());
            return ExitBadInput;
        }
    }
    std::fprintf(stderr, "kestrelmoor-tool: unknown subcommand '%s'\n", name.c_str());
    return PrintAllUsage();
}
