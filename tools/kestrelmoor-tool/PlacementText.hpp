#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "fixtures/PlacementFixture.hpp"

namespace Kestrelmoor::Tool {

// The placement text of the building tools, "archetype=NAME,storeys=N[,style=0-5][,tiles=WxD]
// [,modules=WxD][,entrance=SIDE][,street=0|1][,ruined=0|1]", as a recipe with the given seed; none
// for an unknown or repeated key or a bad value. Without modules the building takes the grid its
// parcel of tiles would get.
std::optional<TestFixtures::PlacementRecipe> ParsePlacementText(std::string_view text, std::uint64_t seed);

// The arguments of a tool that takes one building, as its usage line names them.
inline constexpr std::string_view PlacementArguments =
    "--seed S --placement archetype=NAME,storeys=N[,style=0-5][,tiles=WxD][,modules=WxD][,entrance=SIDE]"
    "[,street=0|1][,ruined=0|1]";

// "--seed S --placement TEXT" as a recipe; none when an option or the text is bad.
std::optional<TestFixtures::PlacementRecipe> ParsePlacementArgs(std::span<const std::string> args);

} // namespace Kestrelmoor::Tool
