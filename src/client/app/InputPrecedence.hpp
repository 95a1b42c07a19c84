#pragma once

#include "client/app/InputWiring.hpp"

namespace Kestrelmoor::Client {

class AppMenu;
class BootReveal;
class FirstStartPregen;
class JoinFlightDriver;
class MenuInput;
class ProbeShell;
class ShellServices;

// Which part of the front end takes an input before the game does, as the input layer's panel: a
// key goes to the first-start pregeneration (its skip), is swallowed while the boot curtain hides
// the menu, then goes to the join flight, the menu and the probes' panel; a click is swallowed
// under the curtain, then goes to the menu at the cursor (and, after the game's own handling, to
// the probes' panel); a gamepad button is swallowed under the curtain, then goes to the menu; a
// character goes to the menu unless the probe's note is being typed, then to the panel; the menu
// covers the game while its overlay shows. It is the input layer's panel. Main thread.
class InputPrecedence final : public InputWiring::Panel {
public:
    InputPrecedence(FirstStartPregen& pregen, const BootReveal& reveal, JoinFlightDriver& flight, MenuInput& menuInput,
                    ProbeShell& probes, const AppMenu& menu, const ShellServices& shell)
        : m_pregen(pregen),
          m_reveal(reveal),
          m_flight(flight),
          m_menuInput(menuInput),
          m_probes(probes),
          m_menu(menu),
          m_shell(shell)
    {}

    bool KeyDown(std::int32_t key) override;
    bool MouseDown(std::int32_t button) override;
    bool LateMouseDown(std::int32_t button) override;
    bool GamepadButton(std::int32_t button) override;
    bool Character(char32_t character) override;
    bool Covering() const override;

private:
    FirstStartPregen& m_pregen;
    const BootReveal& m_reveal;
    JoinFlightDriver& m_flight;
    MenuInput& m_menuInput;
    ProbeShell& m_probes;
    const AppMenu& m_menu;
    const ShellServices& m_shell;
};

} // namespace Kestrelmoor::Client
