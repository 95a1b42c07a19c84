#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <glm/vec2.hpp>

namespace Kestrelmoor::Client {

// What the menu's input reads and drives of the running client beside the shell's services and
// the connection: the attached gamepad's left stick, the panels that keep Escape from pausing the
// game (the full-screen map, the probe's stop panel, the join flight, the captured mouse), the
// connect flow and the memory budget. MenuLinks implements it over the application's parts; tests
// script it. Main thread.
class MenuHost {
public:
    virtual ~MenuHost() = default;

    // The attached gamepad's left stick as it reports it; none without a gamepad.
    virtual std::optional<glm::vec2> LeftStick() const = 0;
    // The gamepad became the input in use.
    virtual void NoteGamepad() = 0;
    virtual bool MapOpen() const = 0;
    virtual bool ProbePanelOpen() const = 0;
    virtual bool JoinFlightExists() const = 0;
    virtual bool MouseCaptured() const = 0;

    // The connect flow: PLAY or the connect page's go, a cancelled attempt (with the line the menu
    // shows), and the way back from the game to the title menu.
    virtual void BeginConnect() = 0;
    virtual void ConnectFailed(std::string_view message) = 0;
    virtual void ReturnToMenu() = 0;

    // A new master memory budget of `bytes` takes effect at once.
    virtual void ApplyMemoryBudget(std::int64_t bytes) = 0;
};

} // namespace Kestrelmoor::Client
