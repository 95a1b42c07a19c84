#include "ToolCommand.hpp"

#include <cstdio>

namespace Kestrelmoor::Tool {

int PrintUsage(std::string_view usage)
{
    std::fprintf(stderr, "usage: kestrelmoor-tool %.*s\n", static_cast<int>(usage.size()), usage.data());
    return ExitUsage;
}

} // namespace Kestrelmoor::Tool
