/*
 * Checks the client's key lookups, which turn a key code into an optional action. One key can mean
 * different things in the world and on the map, so each listed key is looked up in both tables.
 * The tables are then walked for duplicate keys, and the number keys are checked as a separate
 * mapping to a stop reason.
 */
#include "client/input/KeyBindings.hpp"

#include <set>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

using A = KeyBindings::Action;
using K = KeyBindings;

TEST(KeyBindingsTest, WorldAndMapTables)
{
    struct Case {
        std::int32_t Key;
        std::optional<A> World;
        std::optional<A> Map;
    };
    // Letters are upper-case character literals, so 'B' is key code 66. A std::nullopt demands
    // that the table leaves the key alone, as with 'T', which acts only on the map.
    const Case cases[] = {
        {K::KeyMinus, A::MinimapZoomOut, A::MapZoomOut},
        {K::KeyLeftBracket, A::MinimapZoomOut, std::nullopt},
        {K::KeyKeypadSubtract, A::MinimapZoomOut, A::MapZoomOut},
        {K::KeyEqual, A::MinimapZoomIn, A::MapZoomIn},
        {K::KeyRightBracket, A::MinimapZoomIn, std::nullopt},
        {K::KeyKeypadAdd, A::MinimapZoomIn, A::MapZoomIn},
        {'B', A::Trade, std::nullopt},
        {'E', A::ContextInteract, A::RideInteract},
        {'F', A::Steal, std::nullopt},
        {'N', A::ToggleMinimap, A::ToggleMinimap},
        {'V', A::ToggleNoclip, std::nullopt},
        {'T', std::nullopt, A::TeleportAtCursor},
        {'X', std::nullopt, A::WaypointAndTaxi},
        {K::KeyEscape, A::Escape, A::CloseMap},
        {K::KeyF2, A::ToggleHud, A::ToggleHud},
        {K::KeyF3, A::ToggleDebugOverlay, A::ToggleDebugOverlay},
        {K::KeyF4, A::ToggleMouseSmoothing, A::ToggleMouseSmoothing},
        {K::KeyF5, A::ToggleFirstPerson, std::nullopt},
        {K::KeyF6, A::CycleGodMode, std::nullopt},
        {K::KeyF7, A::CycleFx, std::nullopt},
        {K::KeyF8, A::CyclePathDebug, A::CyclePathDebug},
        {K::KeyF10, A::Screenshot, A::Screenshot},
        {K::KeyF11, A::ToggleFullscreen, A::ToggleFullscreen},
        {K::KeyF12, A::ToggleCameraCollision, A::ToggleCameraCollision},
        // Keys no table binds: F9, W (held for walking), Enter (chat or lift), Q.
        {298, std::nullopt, std::nullopt},
        {'W', std::nullopt, std::nullopt},
        {K::KeyEnter, std::nullopt, std::nullopt},
        {'Q', std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KeyBindings::WorldAction(c.Key), c.World) << c.Key;
        EXPECT_EQ(KeyBindings::MapAction(c.Key), c.Map) << c.Key;
    }
}

TEST(KeyBindingsTest, NoKeyIsBoundTwiceInATable)
{
    for (const auto table : {KeyBindings::WorldTable(), KeyBindings::MapTable()}) {
        // The set starts empty for each table: 'N' may be in both, but a second entry within one
        // table makes insert return false.
        std::set<std::int32_t> keys;
        for (const KeyBindings::Binding& binding : table)
            EXPECT_TRUE(keys.insert(binding.Key).second) << binding.Key;
    }
}

TEST(KeyBindingsTest, NumberKeysGiveTheStopReasons)
{
    for (std::int32_t reason = 1; reason <= 6; ++reason)
        EXPECT_EQ(KeyBindings::ReasonFromKey('0' + reason), reason);
    // Both neighbours of the range 1 to 6 give no reason, and neither does a digit typed on the
    // keypad.
    for (const std::int32_t key : std::initializer_list<std::int32_t>{'0', '7', 'A', 321 /* keypad 1 */})
        EXPECT_EQ(KeyBindings::ReasonFromKey(key), std::nullopt) << key;
}

} // namespace
} // namespace Kestrelmoor::Client
