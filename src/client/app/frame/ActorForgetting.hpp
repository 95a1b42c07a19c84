#pragma once

#include <cstdint>

namespace Kestrelmoor::Client {

// The actor and vehicle renderers let go of what they keep of an actor that leaves the scene, for
// the parts that remove actors. AppRenderers implements it; tests record it.
// Main thread.
class ActorForgetting {
public:
    virtual ~ActorForgetting() = default;

    virtual void ForgetActor(std::int64_t actorId) = 0;
};

} // namespace Kestrelmoor::Client
