#pragma once

#include "client/app/frame/SceneInputs.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;
class AppMenu;
class FixedStep;
class InputWiring;
class WorldAccess;
class WorldEvents;

// The scene passes' inputs over the application's parts: the current world, the world events'
// simulation tick at the fixed step's time, and the avatar hidden in first person, for --pose and
// behind the title menu's backdrop. Each call reads the parts at the moment it is made. Main thread.
class SceneLinks final : public SceneInputs {
public:
    struct Parts {
        const ClientOptions& Options;
        const WorldAccess& World;
        WorldEvents& Events;
        const FixedStep& Step;
        InputWiring& Input;
        const AppMenu& Menu;
    };

    explicit SceneLinks(const Parts& parts) : m_parts(parts) {}

    const BuiltWorld* World() const override;
    double SimTicks() override;
    bool AvatarHidden() const override;

private:
    Parts m_parts;
};

} // namespace Kestrelmoor::Client
