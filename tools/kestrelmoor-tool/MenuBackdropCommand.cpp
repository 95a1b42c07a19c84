// Prints the title menu's invented transit for a point of a generated world, as the client plans
// it behind its backdrop: "unit " + the record text of each unit in plan order (trains first,
// then buses), then "plan found F platform X,Y,Z axis AX,AZ" (F 1 when a station lies within
// reach; the axis in shortest round-trip decimals), then "digest " + the XXH64 of those lines
// (each with its newline).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/menu/MenuBackdrop.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace Kestrelmoor::Tool {

int RunMenuBackdrop(std::span<const std::string> args);

namespace {

const ToolCommand MenuBackdropCommand = RegisterCommand({"menu-backdrop", "--seed S --x X --z Z", RunMenuBackdrop});

// City blocks this far out still have their stations well inside the 64-bit range.
constexpr std::int64_t MaxMenuBackdropCoordinate = std::int64_t{1} << 40;

} // namespace

int RunMenuBackdrop(std::span<const std::string> args)
{
    static constexpr std::string_view Names[] = {"seed", "x", "z"};
    const std::optional<ParsedOptions> parsed = ParseOptions(args, Names, Names, false);
    if (!parsed)
        return MenuBackdropCommand.PrintUsage();
    const std::optional<std::uint64_t> seed = ParseSeed(parsed->At("seed"));
    const auto x = ParseBounded(parsed->At("x"), -MaxMenuBackdropCoordinate, MaxMenuBackdropCoordinate);
    const auto z = ParseBounded(parsed->At("z"), -MaxMenuBackdropCoordinate, MaxMenuBackdropCoordinate);
    if (!seed || !x || !z)
        return MenuBackdropCommand.PrintUsage();

    const auto world = WorldGen::Generation::StandardWorld::Compose(*seed);
    const Client::MenuTransitPlan plan =
        Client::MenuBackdrop::Plan(*world.RailNetwork, *world.BusNetwork, *x, *z, *seed);
    std::string text;
    for (const Client::MenuTransitUnit& unit : plan.Units)
        text += "unit " + unit.ToString() + "\n";
    text += fmt::format("plan found {} platform {},{},{} axis {},{}\n", plan.StationFound ? 1 : 0, plan.PlatformX,
                        plan.PlatformY, plan.PlatformZ, plan.AxisX, plan.AxisZ);
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
