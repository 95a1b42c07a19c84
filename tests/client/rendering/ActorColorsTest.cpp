/*
 * Checks the printed form of an actor's five colours and that equality compares them by value.
 */
#include "client/rendering/ActorColors.hpp"

#include <gtest/gtest.h>

namespace {

using Kestrelmoor::Client::Rendering::ActorColors;

TEST(ActorColorsTest, TextFormAndEquality)
{
    ActorColors colors{
        {0.8f, 0.6f, 0.5f}, {0.1f, 0.05f, 0.0f}, {1.0f, 0.0f, 0.25f}, {0.2f, 0.2f, 0.3f}, {0.0f, 0.0f, 0.0f}};
    EXPECT_EQ(colors.ToString(), "ActorColors { Skin = <0.8, 0.6, 0.5>, Hair = <0.1, 0.05, 0>, Shirt = <1, 0, 0.25>, "
                                 "Pants = <0.2, 0.2, 0.3>, Shoe = <0, 0, 0> }");
    ActorColors same = colors;
    EXPECT_EQ(same, colors);
    // A change of 0.01 in one component of one colour is enough to make the two unequal.
    same.Shoe.z = 0.01f;
    EXPECT_NE(same, colors);
}

} // namespace
