#pragma once

#include <cstdint>
#include <optional>
#include <span>

namespace Kestrelmoor::Client {

// What a key does in the running game, with the map closed (the world table) and with the
// full-screen map open (the map table). Keys are GLFW key codes (letters by their upper-case
// character). The tables are data; the shell's key handler looks a key up and acts.
class KeyBindings {
public:
    enum class Action : std::int32_t {
        MinimapZoomOut,
        MinimapZoomIn,
        Trade,
        ContextInteract,
        Steal,
        ToggleMinimap,
        ToggleNoclip,
        Escape,
        ToggleHud,
        ToggleDebugOverlay,
        ToggleMouseSmoothing,
        ToggleFirstPerson,
        CycleGodMode,
        CycleFx,
        CyclePathDebug,
        Screenshot,
        ToggleFullscreen,
        ToggleCameraCollision,
        // Map table only.
        MapZoomOut,
        MapZoomIn,
        RideInteract,
        TeleportAtCursor,
        WaypointAndTaxi,
        CloseMap,
    };

    struct Binding {
        std::int32_t Key = 0;
        Action Does = Action::Escape;
    };

    // GLFW key codes used by the tables and the handler.
    static constexpr std::int32_t KeySpace = 32;
    // Toggles the full-screen map, before either table is asked.
    static constexpr std::int32_t KeyM = 'M';
    static constexpr std::int32_t KeyMinus = 45;
    static constexpr std::int32_t KeyEqual = 61;
    static constexpr std::int32_t KeyLeftBracket = 91;
    static constexpr std::int32_t KeyRightBracket = 93;
    static constexpr std::int32_t KeyEscape = 256;
    static constexpr std::int32_t KeyEnter = 257;
    static constexpr std::int32_t KeyBackspace = 259;
    static constexpr std::int32_t KeyRight = 262;
    static constexpr std::int32_t KeyLeft = 263;
    static constexpr std::int32_t KeyDown = 264;
    static constexpr std::int32_t KeyUp = 265;
    static constexpr std::int32_t KeyF2 = 291;
    static constexpr std::int32_t KeyF3 = 292;
    static constexpr std::int32_t KeyF4 = 293;
    static constexpr std::int32_t KeyF5 = 294;
    static constexpr std::int32_t KeyF6 = 295;
    static constexpr std::int32_t KeyF7 = 296;
    static constexpr std::int32_t KeyF8 = 297;
    static constexpr std::int32_t KeyF10 = 299;
    static constexpr std::int32_t KeyF11 = 300;
    static constexpr std::int32_t KeyF12 = 301;
    static constexpr std::int32_t KeyKeypadSubtract = 333;
    static constexpr std::int32_t KeyKeypadAdd = 334;
    static constexpr std::int32_t KeyKeypadEnter = 335;
    static constexpr std::int32_t KeyLeftShift = 340;
    static constexpr std::int32_t KeyLeftControl = 341;
    static constexpr std::int32_t KeyRightShift = 344;
    static constexpr std::int32_t KeyRightControl = 345;

    static std::span<const Binding> WorldTable();
    static std::span<const Binding> MapTable();

    // The action of a key in a table; none for a key the table does not bind.
    static std::optional<Action> WorldAction(std::int32_t key);
    static std::optional<Action> MapAction(std::int32_t key);

    // The stop reason 1..6 of the probe feedback panel for the number keys "1".."6".
    static std::optional<std::int32_t> ReasonFromKey(std::int32_t key);
};

} // namespace Kestrelmoor::Client
