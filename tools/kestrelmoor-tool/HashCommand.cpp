// Prints the XXH64 (seed 0) of a file's bytes as 16 lower-case hex digits.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "core/Determinism/Checksum.hpp"

namespace Kestrelmoor::Tool {

// Reads the one file named by its argument into memory and hashes it in a single call. RunHash is
// declared before the registration that takes it, because its body in turn needs the registered
// command to print the usage.
int RunHash(std::span<const std::string> args);

namespace {

const ToolCommand HashCommand = RegisterCommand({"hash", "FILE", RunHash});

} // namespace

int RunHash(std::span<const std::string> args)
{
    if (args.size() != 1)
        return HashCommand.PrintUsage();
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "kestrelmoor-tool hash: cannot read '%s'\n", args[0].c_str());
        return ExitBadInput;
    }
    // An empty file gives an empty vector and is still hashed. The extra parentheses keep this
    // from being parsed as a function declaration.
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        std::fprintf(stderr, "kestrelmoor-tool hash: error reading '%s'\n", args[0].c_str());
        return ExitBadInput;
    }
    fmt::print("{:016x}\n", Core::Determinism::Checksum::Hash(std::span<const std::uint8_t>(bytes), 0));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
