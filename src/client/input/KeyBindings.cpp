/*
 * Turns a key code into an action by a linear search of one of two constant tables. WorldAction
 * and MapAction hand their own table to the shared Find, so one key can act differently in each:
 * 'E' gives ContextInteract in the first and RideInteract in the second. ReasonFromKey uses no
 * table and works on the character code alone.
 */
#include "client/input/KeyBindings.hpp"

#include <array>

namespace Kestrelmoor::Client {

namespace {

using A = KeyBindings::Action;
using K = KeyBindings;

// Several keys may share an action, but a key needs a single row, since Find stops at the first
// match.
constexpr auto WorldKeys = std::to_array<KeyBindings::Binding>({
    {K::KeyMinus, A::MinimapZoomOut},
    {K::KeyLeftBracket, A::MinimapZoomOut},
    {K::KeyKeypadSubtract, A::MinimapZoomOut},
    {K::KeyEqual, A::MinimapZoomIn},
    {K::KeyRightBracket, A::MinimapZoomIn},
    {K::KeyKeypadAdd, A::MinimapZoomIn},
    {'B', A::Trade},
    {'E', A::ContextInteract},
    {'F', A::Steal},
    {'N', A::ToggleMinimap},
    {'V', A::ToggleNoclip},
    {K::KeyEscape, A::Escape},
    {K::KeyF2, A::ToggleHud},
    {K::KeyF3, A::ToggleDebugOverlay},
    {K::KeyF4, A::ToggleMouseSmoothing},
    {K::KeyF5, A::ToggleFirstPerson},
    {K::KeyF6, A::CycleGodMode},
    {K::KeyF7, A::CycleFx},
    {K::KeyF8, A::CyclePathDebug},
    {K::KeyF10, A::Screenshot},
    {K::KeyF11, A::ToggleFullscreen},
    {K::KeyF12, A::ToggleCameraCollision},
});

// Keys left out here, such as the brackets and F5 to F7, get no action from this table even though
// the world table binds them.
constexpr auto MapKeys = std::to_array<KeyBindings::Binding>({
    {K::KeyMinus, A::MapZoomOut},
    {K::KeyKeypadSubtract, A::MapZoomOut},
    {K::KeyEqual, A::MapZoomIn},
    {K::KeyKeypadAdd, A::MapZoomIn},
    {'E', A::RideInteract},
    {'N', A::ToggleMinimap},
    {'T', A::TeleportAtCursor},
    {'X', A::WaypointAndTaxi},
    {K::KeyEscape, A::CloseMap},
    {K::KeyF2, A::ToggleHud},
    {K::KeyF3, A::ToggleDebugOverlay},
    {K::KeyF4, A::ToggleMouseSmoothing},
    {K::KeyF8, A::CyclePathDebug},
    {K::KeyF10, A::Screenshot},
    {K::KeyF11, A::ToggleFullscreen},
    {K::KeyF12, A::ToggleCameraCollision},
});

std::optional<KeyBindings::Action> Find(std::span<const KeyBindings::Binding> table, std::int32_t key)
{
    for (const KeyBindings::Binding& binding : table)
        if (binding.Key == key)
            return binding.Does;
    return std::nullopt;
}

} // namespace

std::span<const KeyBindings::Binding> KeyBindings::WorldTable()
{
    return WorldKeys;
}

std::span<const KeyBindings::Binding> KeyBindings::MapTable()
{
    return MapKeys;
}

std::optional<KeyBindings::Action> KeyBindings::WorldAction(std::int32_t key)
{
    return Find(WorldTable(), key);
}

std::optional<KeyBindings::Action> KeyBindings::MapAction(std::int32_t key)
{
    return Find(MapTable(), key);
}

std::optional<std::int32_t> KeyBindings::ReasonFromKey(std::int32_t key)
{
    // The digits have consecutive codes, so '3' gives 51 - 48 = 3; '0' and '7' fall outside the
    // range and give none.
    if (key >= '1' && key <= '6')
        return key - '0';
    return std::nullopt;
}

} // namespace Kestrelmoor::Client
