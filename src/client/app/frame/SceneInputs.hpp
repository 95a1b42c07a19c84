#pragma once

namespace Kestrelmoor::Client {

struct BuiltWorld;

// What the scene passes read besides the state: the built world (none before the first build),
// the simulation tick of the current fixed step, and whether the avatar is hidden. SceneLinks
// implements it over the application's parts; tests script it. Main thread.
class SceneInputs {
public:
    virtual ~SceneInputs() = default;
    virtual const BuiltWorld* World() const = 0;
    virtual double SimTicks() = 0;
    virtual bool AvatarHidden() const = 0;
};

} // namespace Kestrelmoor::Client
