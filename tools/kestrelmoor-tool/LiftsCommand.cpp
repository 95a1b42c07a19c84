// Lists the lifts near a point of a generated world as client and server derive them: one line
// per lift of the registry's list, in its order (ascending unsigned id), in the record form; then
// "digest " + the XXH64 of those lines (each with its newline).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "worldgen/generation/StandardWorld.hpp"
#include "worldgen/structures/LiftLayout.hpp"

namespace Kestrelmoor::Tool {

int RunLifts(std::span<const std::string> args);

namespace {

const ToolCommand LiftsCommand = RegisterCommand({"lifts", "--seed S --x X --z Z [--radius R]", RunLifts});

// The registry plans every zone cell of the square, so both are bounded.
constexpr std::int64_t MaxLiftsRadius = 4096;
constexpr std::int64_t MaxLiftsCoordinate = std::int64_t{1} << 40;
constexpr std::int64_t DefaultLiftsRadius = 384;

} // namespace

int RunLifts(std::span<const std::string> args)
{
    static constexpr std::string_view Names[] = {"seed", "x", "z", "radius"};
    static constexpr std::string_view Required[] = {"seed", "x", "z"};
    const std::optional<ParsedOptions> parsed = ParseOptions(args, Names, Required, false);
    if (!parsed)
        return LiftsCommand.PrintUsage();
    const std::optional<std::uint64_t> seed = ParseSeed(parsed->At("seed"));
    const auto x = ParseBounded(parsed->At("x"), -MaxLiftsCoordinate, MaxLiftsCoordinate);
    const auto z = ParseBounded(parsed->At("z"), -MaxLiftsCoordinate, MaxLiftsCoordinate);
    const auto radius =
        parsed->Has("radius") ? ParseBounded(parsed->At("radius"), 0, MaxLiftsRadius) : DefaultLiftsRadius;
    if (!seed || !x || !z || !radius)
        return LiftsCommand.PrintUsage();

    const auto world = WorldGen::Generation::StandardWorld::Compose(*seed);
    std::string text;
    for (const auto& lift : WorldGen::Structures::LiftRegistry::LiftsNear(*world.Structures, *x, *z, *radius))
        text += lift.ToString() + "\n";
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
