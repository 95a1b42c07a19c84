// Lists the parked cars the client shows around a point of a generated world: the cars of
// ParkedCarField::Collect at (X, Z) in its order, one line each "car SEED X Y Z YAW" (the seed in
// 16 upper-case hex digits, the position with one decimal, the yaw with three); then "digest " +
// the XXH64 of those lines (each with its newline).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "GridImage.hpp"
#include "ToolCommand.hpp"
#include "ToolOptions.hpp"
#include "client/world/ParkedCarField.hpp"
#include "worldgen/generation/StandardWorld.hpp"

namespace Kestrelmoor::Tool {

int RunParkedCars(std::span<const std::string> args);

namespace {

const ToolCommand ParkedCarsCommand = RegisterCommand({"parked-cars", "--seed S --x X --z Z", RunParkedCars});

// Single-precision positions stay exact to a voxel up to here.
constexpr std::int64_t MaxParkedCarsCoordinate = std::int64_t{1} << 24;

} // namespace

int RunParkedCars(std::span<const std::string> args)
{
    static constexpr std::string_view Names[] = {"seed", "x", "z"};
    const std::optional<ParsedOptions> parsed = ParseOptions(args, Names, Names, false);
    if (!parsed)
        return ParkedCarsCommand.PrintUsage();
    const std::optional<std::uint64_t> seed = ParseSeed(parsed->At("seed"));
    const auto x = ParseBounded(parsed->At("x"), -MaxParkedCarsCoordinate, MaxParkedCarsCoordinate);
    const auto z = ParseBounded(parsed->At("z"), -MaxParkedCarsCoordinate, MaxParkedCarsCoordinate);
    if (!seed || !x || !z)
        return ParkedCarsCommand.PrintUsage();

    const auto world = WorldGen::Generation::StandardWorld::Compose(*seed);
    Client::World::ParkedCarField field(world.Outdoor, world.Structures);
    std::vector<Client::World::ParkedCarField::ParkedCar> cars;
    field.Collect(glm::vec3(static_cast<float>(*x), 0.0f, static_cast<float>(*z)), cars);
    std::string text;
    for (const auto& car : cars)
        text += fmt::format("car {:016X} {:.1f} {:.1f} {:.1f} {:.3f}\n", car.Seed, car.PositionVoxels.x,
                            car.PositionVoxels.y, car.PositionVoxels.z, car.Yaw);
    fmt::print("{}", text);
    PrintDigest(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    return ExitOk;
}

} // namespace Kestrelmoor::Tool
