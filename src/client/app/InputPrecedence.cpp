/*
 * Chains of || express who gets an input first: the first part that returns true ends the chain,
 * and the parts after it never see the input. Reordering the operands therefore changes behaviour.
 */
#include "client/app/InputPrecedence.hpp"

#include "client/app/menu/AppMenu.hpp"
#include "client/app/joining/BootReveal.hpp"
#include "client/app/joining/FirstStartPregen.hpp"
#include "client/app/joining/JoinFlightDriver.hpp"
#include "client/app/menu/MenuInput.hpp"
#include "client/app/probes/ProbeShell.hpp"
#include "client/app/ShellServices.hpp"

namespace Kestrelmoor::Client {

bool InputPrecedence::KeyDown(std::int32_t key)
{
    // The pregeneration stands before the curtain test so that its key still works while the menu
    // is hidden.
    return m_pregen.OnKeyDown(key) || m_reveal.HidingMenu() || m_flight.OnKeyDown(key) ||
           m_menuInput.HandleMenuKey(key) || m_probes.OnKeyDown(key);
}

bool InputPrecedence::MouseDown(std::int32_t button)
{
    // The button event carries no position, so the cursor is read now.
    const auto [x, y] = m_shell.CursorPosition();
    return m_reveal.HidingMenu() || m_menuInput.MenuMouseDown(static_cast<float>(x), static_cast<float>(y), button);
}

bool InputPrecedence::LateMouseDown(std::int32_t button)
{
    return m_probes.OnMouseDown(button);
}

bool InputPrecedence::GamepadButton(std::int32_t button)
{
    return m_reveal.HidingMenu() || m_menuInput.MenuGamepadButton(button);
}

bool InputPrecedence::Character(char32_t character)
{
    // With the note open the menu is not even asked.
    return (!m_probes.Stop().FeedbackOpen() && m_menuInput.MenuTypeChar(character)) ||
           m_probes.OnCharacter(static_cast<std::uint32_t>(character));
}

bool InputPrecedence::Covering() const
{
    return m_menu.MenuOverlayVisible();
}

} // namespace Kestrelmoor::Client
