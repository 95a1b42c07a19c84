// Prints the outdoor world's sample of one voxel column in its record form.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "core/NumberText.hpp"
#include "worldgen/outdoor/OutdoorWorld.hpp"

namespace Kestrelmoor::Tool {

// Turns three option strings into a seed and a column position, builds an OutdoorWorld from that
// seed alone and prints the text of a single sample. The command registers itself through a static
// object, which the run function also uses to print the usage text when the arguments are refused.
int RunColumn(std::span<const std::string> args);

namespace {

const ToolCommand ColumnCommand = RegisterCommand({"column", "--seed S --x X --z Z", RunColumn});

constexpr std::array<std::string_view, 3> ColumnOptionNames{"seed", "x", "z"};

} // namespace

int RunColumn(std::span<const std::string> args)
{
    const auto parsed = ParseOptions(args, ColumnOptionNames, ColumnOptionNames, false);
    if (!parsed)
        return ColumnCommand.PrintUsage();
    const auto seed = ParseSeed(parsed->At("seed"));
    const auto x = Core::NumberText::ParseInteger<std::int64_t>(parsed->At("x"));
    const auto z = Core::NumberText::ParseInteger<std::int64_t>(parsed->At("z"));
    // These test whether a value was parsed, not what it is, so a coordinate of 0 is accepted.
    if (!seed || !x || !z)
        return ColumnCommand.PrintUsage();
    const WorldGen::Outdoor::OutdoorWorld world(*seed);
    fmt::print("{}\n", world.SampleColumn(*x, *z).ToString());
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
