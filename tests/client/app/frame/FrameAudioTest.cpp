/*
 * Checks how FrameAudio collects one frame's audio context from the application state, the built
 * world and the frame's inputs, and when it passes that context on. The first test calls the
 * static ContextOf and needs no audio loaded. The second goes through OnFrame, which reaches the
 * game audio between OnLoad and Dispose and does nothing outside that span.
 */
#include "client/app/frame/FrameAudio.hpp"

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "client/app/AppAudio.hpp"
#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/joining/WorldConstruction.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/config/ClientOptions.hpp"
#include "fixtures/RecordingAudioBackend.hpp"
#include "fixtures/SolidVoxelWorld.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using TestFixtures::RecordingAudioBackend;

// An offline world of solid voxels, the player walking in it and riding nothing yet, and the
// game audio over a recording output.
struct FrameAudioFixture {
    FrameAudioFixture()
    {
        Construction.BuildWorld(World, {0.5f, 0.0f, 0.5f}, nullptr);
        State.Player.Feet = {4.0f, 1.0f, -2.0f};
        // The horizontal part is a 3-4-5 triangle, so the expected speed is 5; with the fall of -9
        // included it would be about 10.3.
        State.Player.Velocity = {3.0f, -9.0f, 4.0f};
        State.Player.IsWalking = true;
        State.OwnActorId = 0x1234;
    }

    TestFixtures::StateDirectory Dir;
    ClientOptions Options;
    AppClock Clock;
    AppState State;
    std::shared_ptr<TestFixtures::SolidVoxelWorld> World = std::make_shared<TestFixtures::SolidVoxelWorld>();
    WorldConstruction Construction{Options, Clock, State};
    AppSettings Settings{true};
    // Observes the backend without owning it. It stays null until the factory below has run, which
    // lets a test tell whether audio was loaded.
    RecordingAudioBackend* Out = nullptr;
    // The factory keeps the raw pointer before moving the backend into the engine, since the
    // moved-from unique_ptr would be empty.
    AppAudio Audio{Settings, [this] {
                       auto backend = std::make_unique<RecordingAudioBackend>();
                       Out = backend.get();
                       return std::make_unique<Audio::AudioEngine>(
                           std::move(backend),
                           Audio::SoundManifest::FromEvents(Audio::SoundManifest::BuiltInEvents(), {}));
                   }};
    // Comes last because it is built from the state, construction and audio members above.
    FrameAudio Frame{State, Construction, Audio};
};

TEST(FrameAudioTest, TheContextCarriesTheFrameThePlayerTheRideAndTheWorld)
{
    FrameAudioFixture f;
    const FrameAudio::FrameInputs frame{12.5, 0.02f, {10.0f, 20.0f, 30.0f}, {0.0f, 0.0f, -1.0f}, 0.75f};
    // Unsynced, then anchored: the tick is read from the transit clock at the frame's time.
    const Audio::GameAudio::FrameContext unsynced = FrameAudio::ContextOf(f.State, f.Construction, frame);
    EXPECT_FALSE(unsynced.TransitSynced);
    // Anchored at the frame's own time, 12.5, so no ticks have elapsed and the context must report
    // exactly 48000.
    f.State.TransitClock.Anchor(48'000, 12.5);
    f.State.RiddenVehicleId = 0x99;
    const Audio::GameAudio::FrameContext c = FrameAudio::ContextOf(f.State, f.Construction, frame);
    EXPECT_DOUBLE_EQ(c.Time, 12.5);
    EXPECT_FLOAT_EQ(c.Dt, 0.02f);
    EXPECT_EQ(c.ListenerPosition, glm::vec3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(c.ListenerForward, glm::vec3(0.0f, 0.0f, -1.0f));
    // No up vector is passed in the inputs above; the context supplies the world's Y axis.
    EXPECT_EQ(c.ListenerUp, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(c.PlayerFeet, glm::vec3(4.0f, 1.0f, -2.0f));
    EXPECT_FLOAT_EQ(c.PlayerSpeed, 5.0f); // the falling part does not count
    EXPECT_TRUE(c.PlayerWalking);
    EXPECT_EQ(c.PlayerActorId, 0x1234);
    EXPECT_EQ(c.RiddenVehicleId, 0x99);
    EXPECT_FLOAT_EQ(c.DayFraction, 0.75f);
    EXPECT_TRUE(c.TransitSynced);
    EXPECT_DOUBLE_EQ(c.TransitTicks, 48'000.0);
    EXPECT_EQ(c.Predictor, nullptr); // offline
    EXPECT_EQ(c.Scene, &f.State.Scene);
    // The context points at the same world object that was handed to BuildWorld, not at a copy.
    EXPECT_EQ(c.Chunks, f.World.get());
    EXPECT_FALSE(c.MenuBackdropActive);
}

// Walks through the whole life of the audio: a frame before loading, one while loaded and one
// after disposal, with the same inputs each time.
TEST(FrameAudioTest, AFrameDrivesTheGameAudioOnceItExists)
{
    FrameAudioFixture f;
    const FrameAudio::FrameInputs frame{1.0, 0.02f, {10.0f, 20.0f, 30.0f}, {0.0f, 0.0f, -1.0f}, 0.5f};
    // Before load there is nothing to drive.
    f.Frame.OnFrame(frame);
    ASSERT_EQ(f.Out, nullptr);

    f.Audio.OnLoad();
    ASSERT_NE(f.Audio.Game(), nullptr);
    // Set before the frame, because the ridden vehicle is picked up from the state when OnFrame
    // runs.
    f.State.RiddenVehicleId = 0x99;
    f.Frame.OnFrame(frame);
    EXPECT_EQ(f.Out->ListenerPosition, glm::vec3(10.0f, 20.0f, 30.0f));
    EXPECT_EQ(f.Audio.Game()->LastRiddenId(), 0x99);
    // Noon in the streets: the city bed has started.
    EXPECT_EQ(f.Audio.Engine()->Ambients().count("ambient.city"), 1u);

    f.Audio.Dispose();
    EXPECT_EQ(f.Out->Disposals, 1);
    EXPECT_EQ(f.Audio.Game(), nullptr);
    // Nothing is expected of this call except that it returns: with the game audio gone, a late
    // frame must be ignored.
    f.Frame.OnFrame(frame);
}

} // namespace
} // namespace Kestrelmoor::Client
