/*
 * Answers the scene passes' questions by forwarding them to the application parts, which are held
 * by reference and must outlive this object.
 */
#include "client/app/frame/SceneLinks.hpp"

#include "client/app/FixedStep.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/WorldAccess.hpp"
#include "client/app/WorldEvents.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/config/ClientOptions.hpp"

namespace Kestrelmoor::Client {

const BuiltWorld* SceneLinks::World() const
{
    return m_parts.World.Built();
}

double SceneLinks::SimTicks()
{
    return m_parts.Events.SimTicksNow(m_parts.Step.StepTime());
}

bool SceneLinks::AvatarHidden() const
{
    // Any one of these conditions is enough to hide the avatar.
    return m_parts.Input.Camera().FirstPerson() || m_parts.Options.Pose.has_value() ||
           m_parts.Menu.MenuBackdropActive();
}

} // namespace Kestrelmoor::Client
