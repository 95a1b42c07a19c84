#pragma once

#include <glm/vec3.hpp>

#include "client/audio/GameAudio.hpp"

namespace Kestrelmoor::Client {

struct AppState;
class AppAudio;
class WorldConstruction;

// The frame's share of the sound: after the opaque pass of a frame with a built world it hands
// the game audio one snapshot of the frame (the listener at the camera, the player, the ride, the
// world and transit clocks, the predictor, the scene and the chunk source) and lets it run once.
// Nothing happens without the game audio (before load, after dispose). Main thread.
class FrameAudio {
public:
    // What the frame composition knows of the frame.
    struct FrameInputs {
        double Now = 0.0;
        float Dt = 0.0f;
        glm::vec3 Eye{0.0f};
        glm::vec3 Forward{0.0f, 0.0f, -1.0f};
        float DayFraction = 0.0f;
        // The title menu stands over its live backdrop world.
        bool MenuBackdropActive = false;
    };

    FrameAudio(AppState& state, const WorldConstruction& construction, AppAudio& audio);

    void OnFrame(const FrameInputs& frame);

    // The snapshot handed to the game audio; reads the transit clock at the frame's time.
    static Audio::GameAudio::FrameContext ContextOf(AppState& state, const WorldConstruction& construction,
                                                    const FrameInputs& frame);

private:
    AppState& m_state;
    const WorldConstruction& m_construction;
    AppAudio& m_audio;
};

} // namespace Kestrelmoor::Client
