/*
 * Pins the contents of the shared default city theme: its seed and name, the materials in its
 * pools by registered name, and the exact text it prints.
 */
#include "worldgen/structures/DefaultCityTheme.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Voxels/MaterialRegistry.hpp"

namespace Kestrelmoor::WorldGen::Structures {
namespace {

std::vector<std::string> NamesOf(const std::vector<std::uint16_t>& pool)
{
    std::vector<std::string> names;
    for (std::uint16_t id : pool)
        names.push_back(Core::Voxels::MaterialRegistry::Get(id).Name);
    return names;
}

TEST(DefaultCityThemeTest, HoldsTheDefaultPoolsByRegisteredName)
{
    const auto& theme = DefaultCityTheme::Instance();
    // Stops the test here on a null theme, because the lines below dereference it.
    ASSERT_NE(theme, nullptr);
    EXPECT_EQ(theme->CitySeed, 0u);
    EXPECT_EQ(theme->Name, "Kestrelmoor");
    // Whole vectors are compared, so the order and number of the entries count as well as the
    // names.
    EXPECT_EQ(NamesOf(theme->FacadePool),
              (std::vector<std::string>{"brick_red", "brick_yellow", "plaster_white", "plaster_pink", "plaster_blue",
                                        "plaster_mint", "sandstone", "slate_blue", "graphite"}));
    EXPECT_EQ(NamesOf(theme->RoofPool), (std::vector<std::string>{"roof_red", "roof_teal"}));
    EXPECT_EQ(NamesOf(theme->SignPool),
              (std::vector<std::string>{"sign_red", "sign_blue", "sign_yellow", "sign_pink"}));
}

TEST(DefaultCityThemeTest, IsOneSharedObject)
{
    EXPECT_EQ(DefaultCityTheme::Instance().get(), DefaultCityTheme::Instance().get());
}

TEST(DefaultCityThemeTest, PrintsAsARecord)
{
    // The print shows raw ids where the test above shows names, so together they fix both: the
    // seventh facade entry is sandstone and id 92.
    EXPECT_EQ(DefaultCityTheme::Instance()->ToString(),
              "CityTheme { CitySeed = 0, Name = Kestrelmoor, FacadePool = [65, 66, 67, 68, 69, 70, 92, 93, 94], "
              "RoofPool = [74, 75], SignPool = [88, 89, 90, 91] }");
}

} // namespace
} // namespace Kestrelmoor::WorldGen::Structures
