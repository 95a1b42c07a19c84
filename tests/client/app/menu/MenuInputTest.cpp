/*
 * Drives MenuInput with keys, held input, clicks, typed characters and gamepad buttons, and checks
 * what changes in the menu model, the settings file and the calls to the shell and host. MenuRig
 * builds the settings, audio, menu and input objects on a StateDirectory and surrounds them with
 * recording services, so a test sets the input state, calls MenuInput and reads the model or
 * TakeCalls. The connect, cancel and return calls are only recorded, so the menu phase stays as it
 * was until a test sets it.
 */
#include "client/app/menu/MenuInput.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/app/AppAudio.hpp"
#include "client/app/AppState.hpp"
#include "client/app/LiftFloorControls.hpp"
#include "client/app/menu/AppMenu.hpp"
#include "client/app/menu/AppSettings.hpp"
#include "client/app/menu/MenuHost.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/GamepadState.hpp"
#include "client/input/KeyBindings.hpp"
#include "client/state/ClientIdentityStore.hpp"
#include "client/state/ClientSettingsStore.hpp"
#include "client/state/ServerSeedMemory.hpp"
#include "client/state/UtcDateTime.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "fixtures/RecordingAudioBackend.hpp"
#include "fixtures/IdleMenuHost.hpp"
#include "fixtures/ScriptedShell.hpp"
#include "fixtures/StateDirectory.hpp"

namespace Kestrelmoor::Client {
namespace {

using K = KeyBindings;
using TestFixtures::RecordingAudioBackend;
using TestFixtures::StateDirectory;

// One poll stands for a frame at 60 per second, so tick counts in the tests are sixtieths of a
// second.
constexpr float StepSeconds = 1.0f / 60.0f;

// The menu with the shell around it recorded: held keys and the stick are what the test sets,
// every call out is a line in Calls.
struct MenuRig {
    // The order of the body matters: the file is written before AppSettings loads it, and the
    // later objects are given the earlier ones. The optionals delay Menu and Input until the body
    // runs, when Shell, Host and Lift, declared further down, have been built. Those three hold a
    // reference back to the rig, so a rig must not be copied or moved.
    explicit MenuRig(std::string_view settingsJson = R"({"ViewDistance": 20})")
    {
        StateDirectory::Write(SettingsPath(), settingsJson);
        Settings.emplace(false);
        // The engine takes over the backend, and the rig keeps a raw pointer to read the plays
        // from. It is null until AppAudio calls this factory and valid only while the backend
        // lives.
        Audio.emplace(*Settings, [this] {
            auto backend = std::make_unique<RecordingAudioBackend>();
            Backend = backend.get();
            return std::make_unique<Audio::AudioEngine>(
                std::move(backend), Audio::SoundManifest::FromEvents(Audio::SoundManifest::BuiltInEvents(), {}));
        });
        Audio->OnLoad();
        Menu.emplace(Options, *Settings, *Audio, Environment);
        Input.emplace(Options, State, *Menu, *Settings, *Audio, Shell, Link, Talk, Host, Lift);
    }

    std::filesystem::path SettingsPath() const { return Dir.Root() / "settings.json"; }
    MenuModel& Model() { return Menu->Model(); }
    // Opens a page of a phase with a row selected.
    void Show(MenuPhase phase, MenuScreen page, std::string_view row = {})
    {
        Menu->SetPhase(phase);
        Model().Show(page);
        if (!row.empty()) {
            EXPECT_TRUE(Model().SelectId(row)) << row;
        }
    }
    // Takes the calls out as it returns them, so each check covers only what happened since the
    // one before.
    std::vector<std::string> TakeCalls() { return std::exchange(Calls, {}); }
    int Clicks() const { return static_cast<int>(Backend->Plays.size()); }

    // Declared first so that the directory object is built before the other members and destroyed
    // after them.
    StateDirectory Dir;
    ClientOptions Options;
    AppEnvironment Environment;
    AppState State;
    NpcTalkUi Talk;
    std::optional<AppSettings> Settings;
    std::optional<AppAudio> Audio;
    RecordingAudioBackend* Backend = nullptr;
    std::optional<AppMenu> Menu;
    std::optional<MenuInput> Input;
    std::set<int> Held;
    // Empty stands for no gamepad, which is different from a stick at rest at (0, 0).
    std::optional<glm::vec2> Stick;
    bool MapOpen = false, ProbePanel = false, Flight = false, Captured = false;
    // The HUD as the player switched it (the prompt bar asks).
    bool HudVisible = true;
    std::vector<std::string> Calls;
    // The shell's services as the rig records them: the held keys, and the mouse release, the
    // window's close and the replaced options.
    struct RigShell final : TestFixtures::ScriptedShell {
        explicit RigShell(MenuRig& rig) : Rig(rig) {}
        bool IsKeyDown(int key) const override { return Rig.Held.contains(key); }
        void ReleaseMouse() override { Rig.Calls.push_back("release"); }
        void CloseWindow() override { Rig.Calls.push_back("close"); }
        // Writes to the same Options object that AppMenu and MenuInput were given, so a test can
        // read replaced options straight from the rig.
        void ReplaceOptions(const ClientOptions& options) override { Rig.Options = options; }
        MenuRig& Rig;
    };
    RigShell Shell{*this};
    TestFixtures::ScriptedLink Link;
    // The other parts as the rig scripts them: the stick and the open panels are what the test
    // sets, the connect flow, the memory budget and the lift floor are recorded.
    struct RigHost final : MenuHost {
        explicit RigHost(MenuRig& rig) : Rig(rig) {}
        std::optional<glm::vec2> LeftStick() const override { return Rig.Stick; }
        void NoteGamepad() override { Rig.Calls.push_back("gamepad"); }
        bool MapOpen() const override { return Rig.MapOpen; }
        bool ProbePanelOpen() const override { return Rig.ProbePanel; }
        bool JoinFlightExists() const override { return Rig.Flight; }
        bool MouseCaptured() const override { return Rig.Captured; }
        // The host text is read from the model at the moment of the call, so the record shows
        // which server was set by then.
        void BeginConnect() override { Rig.Calls.push_back("connect " + Rig.Menu->Model().HostText); }
        void ConnectFailed(std::string_view m) override { Rig.Calls.push_back("failed " + std::string(m)); }
        void ReturnToMenu() override { Rig.Calls.push_back("return"); }
        void ApplyMemoryBudget(std::int64_t b) override { Rig.Calls.push_back("budget " + std::to_string(b)); }
        MenuRig& Rig;
    };
    RigHost Host{*this};
    struct RigLift final : LiftFloorControls {
        explicit RigLift(MenuRig& rig) : Rig(rig) {}
        void AdjustLiftFloor(std::int32_t d) override { Rig.Calls.push_back("lift " + std::to_string(d)); }
        void CommitLiftFloor() override { Rig.Calls.emplace_back("commit"); }
        MenuRig& Rig;
    };
    RigLift Lift{*this};
    // Must stay below Link, whose flag it names; a test sets it to make the link look queued.
    bool& Queued = Link.IsQueued;
};

TEST(MenuInputTest, EachPhaseTakesTheKeysItsTableSays)
{
    // Handled is what HandleMenuKey returns: false leaves the key to the shell or the game, true
    // keeps it from them even if nothing else happens. Calls is compared whole, so an empty list
    // demands that no recorded service was called.
    struct Case {
        const char* Name;
        MenuPhase Phase;
        MenuScreen Page;
        std::int32_t Key;
        std::function<void(MenuRig&)> Arrange;
        bool Handled;
        MenuPhase PhaseAfter;
        MenuScreen PageAfter;
        std::vector<std::string> Calls;
    };
    const auto none = [](MenuRig&) {};
    // The rows fix who gets a key. The title leaves F10 to F12 to the shell but takes F2 and M,
    // while connecting takes F10 as well. In the game only a plain Escape is the menu's: a
    // captured mouse, an open map, the chat line, a quest offer or turn-in, the quest log, the
    // probe panel and the join flight each get it first. While paused, Escape on the options page
    // goes up to pause, but on the graphics page it resumes at once.
    const std::vector<Case> cases = {
        {"off: nothing",
         MenuPhase::None,
         MenuScreen::None,
         K::KeyEscape,
         none,
         false,
         MenuPhase::None,
         MenuScreen::None,
         {}},
        {"title: F10 is the shell's",
         MenuPhase::Title,
         MenuScreen::Main,
         K::KeyF10,
         none,
         false,
         MenuPhase::Title,
         MenuScreen::Main,
         {}},
        {"title: F11",
         MenuPhase::Title,
         MenuScreen::Main,
         K::KeyF11,
         none,
         false,
         MenuPhase::Title,
         MenuScreen::Main,
         {}},
        {"title: F12",
         MenuPhase::Title,
         MenuScreen::Main,
         K::KeyF12,
         none,
         false,
         MenuPhase::Title,
         MenuScreen::Main,
         {}},
        {"title: F2 taken",
         MenuPhase::Title,
         MenuScreen::Main,
         K::KeyF2,
         none,
         true,
         MenuPhase::Title,
         MenuScreen::Main,
         {}},
        {"title: M taken",
         MenuPhase::Title,
         MenuScreen::Main,
         K::KeyM,
         none,
         true,
         MenuPhase::Title,
         MenuScreen::Main,
         {}},
        {"title: Escape on main does nothing",
         MenuPhase::Title,
         MenuScreen::Main,
         K::KeyEscape,
         none,
         true,
         MenuPhase::Title,
         MenuScreen::Main,
         {}},
        {"title: Escape on about goes back",
         MenuPhase::Title,
         MenuScreen::About,
         K::KeyEscape,
         none,
         true,
         MenuPhase::Title,
         MenuScreen::Main,
         {}},
        {"title: Enter on main activates PLAY",
         MenuPhase::Title,
         MenuScreen::Main,
         K::KeyEnter,
         none,
         true,
         MenuPhase::Title,
         MenuScreen::Main,
         {"connect localhost"}},
        {"connecting: Escape cancels",
         MenuPhase::Connecting,
         MenuScreen::None,
         K::KeyEscape,
         none,
         true,
         MenuPhase::Connecting,
         MenuScreen::None,
         {"failed CONNECTION CANCELLED"}},
        {"connecting: Escape while queued leaves the queue",
         MenuPhase::Connecting,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.Queued = true; },
         true,
         MenuPhase::Connecting,
         MenuScreen::None,
         {"failed LEFT THE QUEUE"}},
        {"connecting: F10 taken too",
         MenuPhase::Connecting,
         MenuScreen::None,
         K::KeyF10,
         none,
         true,
         MenuPhase::Connecting,
         MenuScreen::None,
         {}},
        {"connecting: Enter does nothing",
         MenuPhase::Connecting,
         MenuScreen::None,
         K::KeyEnter,
         none,
         true,
         MenuPhase::Connecting,
         MenuScreen::None,
         {}},
        {"game: Escape pauses",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         none,
         true,
         MenuPhase::Paused,
         MenuScreen::Pause,
         {"release"}},
        {"game: the captured mouse's Escape is the shell's",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.Captured = true; },
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"game: the open map takes Escape",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.MapOpen = true; },
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"game: the chat line takes Escape",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.State.Chat.IsTyping = true; },
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"game: a quest offer takes Escape (it declines)",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.State.Quests.PendingOffer.emplace(); },
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"game: a quest turn-in takes Escape",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.State.Quests.PendingTurnIn.emplace(); },
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"game: the quest log takes Escape (it closes)",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.State.QuestLog.IsOpen = true; },
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"game: the probe panel takes Escape",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.ProbePanel = true; },
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"game: the join flight takes Escape",
         MenuPhase::InGame,
         MenuScreen::None,
         K::KeyEscape,
         [](MenuRig& r) { r.Flight = true; },
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"game: other keys are the game's",
         MenuPhase::InGame,
         MenuScreen::None,
         'W',
         none,
         false,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"paused: Escape on options returns to pause",
         MenuPhase::Paused,
         MenuScreen::Options,
         K::KeyEscape,
         none,
         true,
         MenuPhase::Paused,
         MenuScreen::Pause,
         {}},
        {"paused: Escape on graphics resumes",
         MenuPhase::Paused,
         MenuScreen::Graphics,
         K::KeyEscape,
         none,
         true,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"paused: Escape on pause resumes",
         MenuPhase::Paused,
         MenuScreen::Pause,
         K::KeyEscape,
         none,
         true,
         MenuPhase::InGame,
         MenuScreen::None,
         {}},
        {"paused: a letter is taken",
         MenuPhase::Paused,
         MenuScreen::Pause,
         'T',
         none,
         true,
         MenuPhase::Paused,
         MenuScreen::Pause,
         {}},
    };
    for (const Case& c : cases) {
        // A fresh rig for each row keeps state from leaking into the next. Arrange runs after
        // Show, so it can put flags on top of the phase.
        MenuRig rig;
        rig.Show(c.Phase, c.Page);
        c.Arrange(rig);
        EXPECT_EQ(rig.Input->HandleMenuKey(c.Key), c.Handled) << c.Name;
        EXPECT_EQ(rig.Menu->Phase(), c.PhaseAfter) << c.Name;
        EXPECT_EQ(rig.Model().Screen, c.PageAfter) << c.Name;
        EXPECT_EQ(rig.TakeCalls(), c.Calls) << c.Name;
    }
}

TEST(MenuInputTest, TheOptionsOfThePauseMenuReturnToItAndBackResumes)
{
    MenuRig rig;
    rig.Show(MenuPhase::Paused, MenuScreen::Pause, "options");
    rig.Input->MenuActivateSelected();
    ASSERT_EQ(rig.Model().Screen, MenuScreen::Options);
    rig.Input->MenuActivateSelected(); // graphics
    ASSERT_EQ(rig.Model().Screen, MenuScreen::Graphics);
    // B on the graphics page goes up to the options page, whose BACK goes to the pause page.
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::B));
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Options);
    ASSERT_TRUE(rig.Model().SelectId("back"));
    rig.Input->MenuActivateSelected();
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Pause);
    // The pause page has no page above it, so going back ends the pause.
    rig.Input->MenuBack();
    EXPECT_EQ(rig.Menu->Phase(), MenuPhase::InGame);
    EXPECT_EQ(rig.Model().Screen, MenuScreen::None);
}

TEST(MenuInputTest, DownHeldForOneSecondFiresAtOnceAfterTheDelayThenEveryIntervalAndWraps)
{
    MenuRig rig;
    rig.Show(MenuPhase::Title, MenuScreen::Main);
    ASSERT_EQ(rig.Model().Items().size(), 6u);
    rig.Held = {K::KeyDown};
    std::vector<int> firedAt;
    std::vector<std::int32_t> rows;
    // 61 polls cover ticks 0 to 60, one second from the first to the last. What is recorded is the
    // tick at which the row changes, not the repeat's internal state.
    for (int tick = 0; tick <= 60; ++tick) {
        const std::int32_t before = rig.Model().Selected;
        rig.Input->PollRepeatInput(StepSeconds);
        if (rig.Model().Selected != before) {
            firedAt.push_back(tick);
            rows.push_back(rig.Model().Selected);
        }
    }
    // The first repeat comes 26 ticks after the press, about 0.43 seconds. The gaps after that are
    // 4, 4, 3, 4, 4, 4, 3, 4 and 4 ticks, which is 34 ticks over 9 repeats or about 0.063 seconds
    // each. The mix of 3 and 4 appears because the time left over from one repeat counts toward
    // the next; a timer that restarted from zero at each repeat would give equal gaps.
    EXPECT_EQ(firedAt, (std::vector<int>{0, 26, 30, 34, 37, 41, 45, 49, 52, 56, 60}));
    // Past the last of the six rows the selection starts again at the first.
    EXPECT_EQ(rows, (std::vector<std::int32_t>{1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5}));

    // Released, then pressed again: at once.
    rig.Held.clear();
    // This poll with no key held lets MenuInput see the release. The W that follows means up and
    // moves the row from 5 to 4.
    rig.Input->PollRepeatInput(StepSeconds);
    rig.Held = {'W'};
    rig.Input->PollRepeatInput(StepSeconds);
    EXPECT_EQ(rig.Model().Selected, 4);

    // Outside the menu the repeats are reset, so a key held as the menu opens fires at once.
    rig.Menu->SetPhase(MenuPhase::InGame);
    rig.Input->PollRepeatInput(StepSeconds);
    // W is still in Held here, so it is the reset and not a release that clears the flag.
    EXPECT_FALSE(rig.Input->RepeatUp.Held);
    rig.Show(MenuPhase::Paused, MenuScreen::Pause);
    rig.Input->PollRepeatInput(StepSeconds);
    EXPECT_EQ(rig.Model().Selected, 3) << "up from the first row of the four";
    // Connecting and the host field take no held keys.
    rig.Show(MenuPhase::Title, MenuScreen::Connect);
    rig.Model().EditingHost = true;
    rig.Held = {K::KeyDown};
    rig.Input->PollRepeatInput(StepSeconds);
    EXPECT_EQ(rig.Model().Selected, 0);
    EXPECT_TRUE(rig.Model().EditingHost);
}

TEST(MenuInputTest, TheStickTheQuestLogAndTheLiftTakeTheHeldInputFirst)
{
    MenuRig rig;
    rig.Show(MenuPhase::Title, MenuScreen::Main);
    // Inside the dead zone the stick does nothing; pushed down it moves like the key.
    rig.Stick = glm::vec2(0.0f, 0.4f);
    rig.Input->PollRepeatInput(StepSeconds);
    // A deflection of 0.4 is treated as no input and is not even noted as gamepad use, while 0.9
    // below counts. Positive y means down.
    EXPECT_EQ(rig.Model().Selected, 0);
    EXPECT_TRUE(rig.TakeCalls().empty());
    rig.Stick = glm::vec2(0.0f, 0.9f);
    rig.Input->PollRepeatInput(StepSeconds);
    EXPECT_EQ(rig.Model().Selected, 1);
    EXPECT_EQ(rig.TakeCalls(), std::vector<std::string>{"gamepad"});

    // In a lift with no menu shown: Up and keypad + raise the floor, the stick lowers it.
    MenuRig lift;
    lift.Menu->SetPhase(MenuPhase::InGame);
    lift.State.RiddenLiftId = 9;
    lift.Held = {K::KeyKeypadAdd};
    lift.Input->PollRepeatInput(StepSeconds);
    // Without the clear the keypad key would still be held while the stick is read, and the two
    // point in opposite directions.
    lift.Held.clear();
    lift.Stick = glm::vec2(0.0f, 1.0f);
    lift.Input->PollRepeatInput(StepSeconds);
    // The gamepad is noted before its input is acted on, and a keyboard key notes nothing.
    EXPECT_EQ(lift.TakeCalls(), (std::vector<std::string>{"lift 1", "gamepad", "lift -1"}));

    // The open quest log takes the stick (its keys arrive as presses).
    lift.State.QuestLog.IsOpen = true;
    lift.State.QuestLog.Rows.resize(3);
    lift.State.QuestLog.Selected = 0;
    lift.Stick = glm::vec2(0.0f, -1.0f);
    lift.Input->PollRepeatInput(StepSeconds);
    // Up from row 0 of three wraps to row 2. RiddenLiftId is still 9, so the missing lift call
    // shows that the open log comes before the lift.
    EXPECT_EQ(lift.State.QuestLog.Selected, 2);
    EXPECT_EQ(lift.TakeCalls(), std::vector<std::string>{"gamepad"});

    // Without a key down on the shell's keyboard and without a gamepad nothing is held, whatever
    // the rig would report.
    MenuRig bare;
    bare.Held = {K::KeyDown};
    bare.Stick = glm::vec2(0.0f, 1.0f);
    TestFixtures::ScriptedShell keyless;
    TestFixtures::IdleMenuHost padless;
    // Replaces the MenuInput from the rig's constructor but keeps its menu and settings. The idle
    // host is passed twice, as the host and as the lift controls.
    bare.Input.emplace(bare.Options, bare.State, *bare.Menu, *bare.Settings, *bare.Audio, keyless, bare.Link, bare.Talk,
                       padless, padless);
    bare.Show(MenuPhase::Title, MenuScreen::Main);
    bare.Input->PollRepeatInput(StepSeconds);
    EXPECT_EQ(bare.Model().Selected, 0);
}

// The settings file's record after the last write, and whether anything wrote it.
std::optional<ClientSettings> TakeSaved(const MenuRig& rig)
{
    if (!std::filesystem::exists(rig.SettingsPath()))
        return std::nullopt;
    const ClientSettings saved = ClientSettingsStore::Load(rig.SettingsPath());
    // Deleting the file lets the next call tell a new write from an old one. The settings object
    // keeps its values in memory and goes on without the file.
    std::filesystem::remove(rig.SettingsPath());
    return saved;
}

TEST(MenuInputTest, AdjustmentsStepClampAndSaveOncePerPress)
{
    // Presses and Expected run in step: Expected[i] is the saved value after press i. Value turns
    // each setting into a double, with switches as 1 and 0, so that one table fits them.
    struct Case {
        const char* Row;
        MenuScreen Page;
        std::vector<std::int32_t> Presses;
        std::function<double(const ClientSettings&)> Value;
        std::vector<double> Expected;
    };
    const auto viewDistance = [](const ClientSettings& s) { return static_cast<double>(s.ViewDistance); };
    const auto fov = [](const ClientSettings& s) { return s.FovScale; };
    const auto fxaa = [](const ClientSettings& s) { return s.Fxaa ? 1.0 : 0.0; };
    const auto bloom = [](const ClientSettings& s) { return s.Bloom ? 1.0 : 0.0; };
    const auto fastTravel = [](const ClientSettings& s) { return s.FastTravel ? 1.0 : 0.0; };
    const auto master = [](const ClientSettings& s) { return s.VolumeMaster; };
    // The first text is the settings file the rig starts with. View distance moves by 2 from where
    // it stands, so 21 gives 23 and 25, and it is held between 10 and 32. FOV moves by 0.1 and
    // stops at 0.6 and 1.6; the master volume stops at 1.0. A switch flips on a press in either
    // direction, so two presses to the right on fast travel give on and then off.
    const std::vector<std::pair<std::string, Case>> cases = {
        {R"({"ViewDistance": 21})", {"view-distance", MenuScreen::Graphics, {1, 1}, viewDistance, {23, 25}}},
        {R"({"ViewDistance": 32})", {"view-distance", MenuScreen::Graphics, {1}, viewDistance, {32}}},
        {R"({"ViewDistance": 10})", {"view-distance", MenuScreen::Graphics, {-1}, viewDistance, {10}}},
        {R"({"FovScale": 1.0})", {"fov", MenuScreen::Graphics, {-1, -1, -1, -1, -1}, fov, {0.9, 0.8, 0.7, 0.6, 0.6}}},
        {R"({"FovScale": 1.6})", {"fov", MenuScreen::Graphics, {1}, fov, {1.6}}},
        {R"({"Fxaa": true})", {"fxaa", MenuScreen::Graphics, {1, -1}, fxaa, {0, 1}}},
        {R"({"Bloom": true})", {"bloom", MenuScreen::Graphics, {-1, -1}, bloom, {0, 1}}},
        {R"({"FastTravel": false})", {"fast-travel", MenuScreen::Options, {1, 1}, fastTravel, {1, 0}}},
        {R"({"VolumeMaster": 0.8})", {"vol-master", MenuScreen::Audio, {1, 1, 1}, master, {0.9, 1.0, 1.0}}},
    };
    for (const auto& [file, c] : cases) {
        MenuRig rig(file);
        rig.Show(MenuPhase::Title, c.Page, c.Row);
        // The rig's constructor wrote this file. It has to go, or the first TakeSaved would find
        // it even if the press saved nothing.
        std::filesystem::remove(rig.SettingsPath());
        for (std::size_t i = 0; i < c.Presses.size(); ++i) {
            // A press at the limit still writes: 32 pressed up stays 32 but produces a file.
            rig.Input->MenuAdjustSelected(c.Presses[i]);
            const std::optional<ClientSettings> saved = TakeSaved(rig);
            ASSERT_TRUE(saved) << c.Row << " press " << i << ": every press writes the file";
            // EXPECT_DOUBLE_EQ allows 4 units in the last place, which absorbs the rounding of
            // repeated 0.1 steps.
            EXPECT_DOUBLE_EQ(c.Value(*saved), c.Expected[i]) << c.Row << " press " << i;
            EXPECT_EQ(*saved, rig.Settings->Current()) << c.Row;
        }
    }

    // FXAA applies live: the running options follow the setting.
    MenuRig rig(R"({"Fxaa": true})");
    // The rig's options start from the ClientOptions defaults and not from its settings, so the
    // flag is set by hand to make the change visible.
    rig.Options.Fxaa = true;
    rig.Show(MenuPhase::Title, MenuScreen::Graphics, "fxaa");
    rig.Input->MenuActivateSelected();
    EXPECT_FALSE(rig.Options.Fxaa);
    EXPECT_EQ(rig.Clicks(), 1);

    // Rows that are no setting change and write nothing.
    std::filesystem::remove(rig.SettingsPath());
    ASSERT_TRUE(rig.Model().SelectId("back"));
    rig.Input->MenuAdjustSelected(1);
    rig.Show(MenuPhase::Title, MenuScreen::Main, "about");
    rig.Input->MenuAdjustSelected(-1);
    EXPECT_FALSE(std::filesystem::exists(rig.SettingsPath()));
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Main);
}

TEST(MenuInputTest, TheMemoryBudgetStepsThroughItsListAndReappliesAPresentValueAtOnce)
{
    MenuRig rig;
    rig.Show(MenuPhase::Title, MenuScreen::Graphics, "memory-budget");
    // An empty budget means AUTO. In the circular list it sits between 32 and 4, so one press up
    // gives 4 and one press down gives 32.
    ASSERT_FALSE(rig.Settings->Current().MemoryBudgetGiB);
    rig.Input->MenuAdjustSelected(1);
    EXPECT_EQ(rig.Settings->Current().MemoryBudgetGiB, 4.0);
    // The budget is passed in bytes: 4 GiB is 4 x 1024 x 1024 x 1024 = 4294967296.
    EXPECT_EQ(rig.TakeCalls(), std::vector<std::string>{"budget 4294967296"});
    // Back to AUTO: it takes effect at the next start, nothing is re-applied.
    rig.Input->MenuAdjustSelected(-1);
    EXPECT_FALSE(rig.Settings->Current().MemoryBudgetGiB);
    EXPECT_TRUE(rig.TakeCalls().empty());
    rig.Input->MenuAdjustSelected(-1);
    EXPECT_EQ(rig.Settings->Current().MemoryBudgetGiB, 32.0);
    EXPECT_EQ(rig.TakeCalls(), std::vector<std::string>{"budget 34359738368"});
    EXPECT_EQ(ClientSettingsStore::Load(rig.SettingsPath()).MemoryBudgetGiB, 32.0);
}

TEST(MenuInputTest, ClicksActOnlyWithTheFirstButtonAndStrayTypingIsTaken)
{
    MenuRig rig;
    rig.Show(MenuPhase::Title, MenuScreen::Main);
    HudBatch batch;
    // The menu is laid out for 1600 x 900 before its hit rectangles are read, and the clicks below
    // use the same coordinates.
    rig.Menu->FillMenuUi(batch, 1600, 900, glm::vec2(MenuDrawing::NoCursor));
    const auto rectOf = [&](std::string_view id) {
        for (const MenuHitRect& rect : rig.Menu->MenuHitRects())
            if (rect.Id == id)
                return rect;
        // ADD_FAILURE is used because the fatal ASSERT macros return without a value and cannot
        // stand in a lambda that returns one. The empty rectangle lets the test run on to its end.
        ADD_FAILURE() << id;
        return MenuHitRect{};
    };
    const MenuHitRect options = rectOf("options");
    const float x = options.X + options.W / 2.0f;
    const float y = options.Y + options.H / 2.0f;

    // A right click over the row is taken and does nothing; so is a left click beside the rows.
    EXPECT_TRUE(rig.Input->MenuMouseDown(x, y, 1));
    // The point lies five units left of the row at its middle height. Button 0 is the left one,
    // button 1 above the right.
    EXPECT_TRUE(rig.Input->MenuMouseDown(options.X - 5.0f, y, 0));
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Main);
    EXPECT_EQ(rig.Model().Selected, 0);
    EXPECT_EQ(rig.Clicks(), 0);
    // The left button selects the row it hits (its edge counts) and activates it.
    EXPECT_TRUE(rig.Input->MenuMouseDown(options.X, options.Y + options.H, 0));
    // The click was on the bottom left corner, at X and Y + H, so both of those edges belong to
    // the row.
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Options);
    EXPECT_EQ(rig.Clicks(), 1);

    // Typing outside the host field is taken, so it reaches no chat line, and changes nothing.
    const std::string host = rig.Model().HostText;
    EXPECT_TRUE(rig.Input->MenuTypeChar(U'x'));
    EXPECT_EQ(rig.Model().HostText, host);

    // Without the menu neither is taken.
    rig.Menu->SetPhase(MenuPhase::InGame);
    EXPECT_FALSE(rig.Input->MenuMouseDown(x, y, 0));
    EXPECT_FALSE(rig.Input->MenuTypeChar(U'x'));
    EXPECT_FALSE(rig.Input->MenuGamepadButton(GamepadButton::A));
}

TEST(MenuInputTest, TheHostFieldTakesTypingUntilEnterConnectsOrEscapeEndsIt)
{
    MenuRig rig;
    rig.Show(MenuPhase::Title, MenuScreen::Connect, "host");
    // Enter on the host row starts the editing; it takes a further Enter to connect.
    rig.Input->HandleMenuKey(K::KeyEnter);
    ASSERT_TRUE(rig.Model().EditingHost);
    // Nine backspaces clear the nine letters of localhost, the host a new rig starts with.
    for (int i = 0; i < 9; ++i)
        rig.Input->HandleMenuKey(K::KeyBackspace);
    // Capitals are stored in lower case. The closing space is taken like the other characters but
    // not stored.
    for (const char32_t c : std::u32string(U"Play.Example:9000 "))
        EXPECT_TRUE(rig.Input->MenuTypeChar(c));
    EXPECT_EQ(rig.Model().HostText, "play.example:9000");
    // Escape ends the editing only; a second Escape leaves the page.
    rig.Input->HandleMenuKey(K::KeyEscape);
    EXPECT_FALSE(rig.Model().EditingHost);
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Connect);
    rig.Input->HandleMenuKey(K::KeyEnter);
    ASSERT_TRUE(rig.Model().EditingHost);
    rig.Input->HandleMenuKey(K::KeyKeypadEnter);
    EXPECT_FALSE(rig.Model().EditingHost);
    // There is one entry only: the Enter that reopened the field did not connect, the keypad's
    // Enter did.
    EXPECT_EQ(rig.TakeCalls(), std::vector<std::string>{"connect play.example:9000"});
    rig.Input->HandleMenuKey(K::KeyEscape);
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Main);
}

TEST(MenuInputTest, RowActionsConnectRememberedServersRenameOpenTheQuestLogAndQuit)
{
    MenuRig rig;
    std::vector<ServerRecord> records;
    for (int i = 0; i < 5; ++i) {
        ServerRecord r;
        r.HostPort = "host" + std::to_string(i) + ":8777";
        r.Seed = static_cast<std::uint64_t>(100 + i);
        // The join days for hosts 0 to 4 are 0, 1, 9, 3 and 4. Newest first gives hosts 2, 4, 3
        // and 1, and host 0 falls off a list that holds four.
        r.LastJoinedUtc.Ticks = (i == 2 ? 9 : i) * UtcDateTime::TicksPerDay;
        records.push_back(r);
    }
    // Written after the rig was built, so the menu must read the list when a page is shown or
    // opened and not at construction.
    ServerSeedMemory::Save(rig.Dir.Root() / "servers.json", records);

    rig.Show(MenuPhase::Title, MenuScreen::Main, "connect");
    rig.Input->MenuActivateSelected();
    ASSERT_EQ(rig.Model().Screen, MenuScreen::Connect);
    ASSERT_EQ(rig.Menu->RecentServers.size(), 4u);
    std::vector<std::string> order;
    for (const ServerRecord& r : rig.Menu->RecentServers)
        order.push_back(*r.HostPort);
    EXPECT_EQ(order, (std::vector<std::string>{"host2:8777", "host4:8777", "host3:8777", "host1:8777"}));
    EXPECT_EQ(rig.Model().Items().size(), 7u);
    // The number in a row id counts from zero, so recent-1 is the second server in the list,
    // host4.
    ASSERT_TRUE(rig.Model().SelectId("recent-1"));
    rig.Input->MenuActivateSelected();
    EXPECT_EQ(rig.TakeCalls(), std::vector<std::string>{"connect host4:8777"});
    // An index past the list does nothing but click.
    rig.Model().RecentCount = 9;
    // The raised RecentCount adds rows up to recent-8 while RecentServers still holds four, so
    // index 8 has no record behind it.
    ASSERT_TRUE(rig.Model().SelectId("recent-8"));
    const int clicks = rig.Clicks();
    rig.Input->MenuActivateSelected();
    EXPECT_TRUE(rig.TakeCalls().empty());
    EXPECT_EQ(rig.Clicks(), clicks + 1);

    // A new name is saved and logged; without an identity nothing happens.
    rig.Show(MenuPhase::Title, MenuScreen::Main, "regen-name");
    rig.Input->MenuActivateSelected();
    EXPECT_FALSE(std::filesystem::exists(rig.Dir.Root() / "identity.json"));
    // LoadOrCreate makes the identity file here; the rename can act only once the menu has an
    // identity.
    rig.Menu->Identity = ClientIdentityStore::LoadOrCreate(rig.Dir.Root() / "identity.json");
    const std::optional<std::string> before = rig.Menu->Identity->Name;
    testing::internal::CaptureStdout();
    std::optional<std::string> after;
    // A new name can come out the same as the old one, so up to five presses are made until it
    // differs.
    for (int i = 0; i < 5 && (!after || after == before); ++i) {
        rig.Input->MenuActivateSelected();
        after = rig.Menu->Identity->Name;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(after, before);
    EXPECT_EQ(ClientIdentityStore::LoadOrCreate(rig.Dir.Root() / "identity.json").Name, after);
    EXPECT_NE(out.find("[menu] regenerated netizen name: '" + *after + "'\n"), std::string::npos) << out;

    // QUESTS goes back to the game with the quest log open and the mouse free.
    rig.Show(MenuPhase::Paused, MenuScreen::Pause, "quests");
    rig.Input->MenuActivateSelected();
    EXPECT_EQ(rig.Menu->Phase(), MenuPhase::InGame);
    EXPECT_TRUE(rig.State.QuestLog.IsOpen);
    EXPECT_FALSE(rig.State.QuestLog.Rows.empty()) << "rebuilt from the quest state";
    rig.Show(MenuPhase::Paused, MenuScreen::Pause, "return-to-menu");
    rig.Input->MenuActivateSelected();
    rig.Show(MenuPhase::Title, MenuScreen::Main, "quit");
    rig.Input->MenuActivateSelected();
    // One call comes from each of the three rows above: QUESTS frees the mouse, return-to-menu
    // goes to the host and quit closes the window.
    EXPECT_EQ(rig.TakeCalls(), (std::vector<std::string>{"release", "return", "close"}));
}

TEST(MenuInputTest, GamepadButtonsDriveTheMenuAndThePromptsFollowTheSituation)
{
    MenuRig rig(R"({"Bloom": true})");
    rig.Show(MenuPhase::Title, MenuScreen::Main);
    // Two steps down from the first row reach options, and Start activates it as A does.
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::DPadDown));
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::DPadDown));
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::Start));
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Options);
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::A));
    ASSERT_EQ(rig.Model().Screen, MenuScreen::Graphics);
    ASSERT_TRUE(rig.Model().SelectId("bloom"));
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::DPadLeft));
    EXPECT_FALSE(rig.Settings->Current().Bloom);
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::DPadUp));
    EXPECT_EQ(rig.Model().SelectedId(), "fxaa");
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::X)) << "taken, no action";
    EXPECT_TRUE(rig.Input->MenuGamepadButton(GamepadButton::Back));
    EXPECT_EQ(rig.Model().Screen, MenuScreen::Options);

    using G = GamepadGlyph;
    struct Case {
        const char* Name;
        std::function<void(MenuRig&)> Arrange;
        std::vector<GamepadPrompt> Prompts;
    };
    // Several rows set more than one condition to fix which wins. From the strongest down the
    // order is quest offer, hand-in, quest log, menu page, map, lift, walking. So an offer beside
    // a hand-in shows ACCEPT and DECLINE, and a page over an open map shows the page's prompts.
    // The map row gets its prompts even without WorldBuilt. The main page has no BACK, as there is
    // nothing above it, and ADJUST appears on the audio page but not on the pause page.
    const std::vector<Case> cases = {
        {"nothing built", [](MenuRig&) {}, {}},
        {"walking",
         [](MenuRig& r) { r.State.WorldBuilt = true; },
         {{G::A, "JUMP"}, {G::RB, "USE"}, {G::B, "TALK"}, {G::RStick, "MAP"}}},
        {"the HUD hidden",
         [](MenuRig& r) {
             r.State.WorldBuilt = true;
             r.HudVisible = false;
         },
         {}},
        {"--no-hud",
         [](MenuRig& r) {
             r.State.WorldBuilt = true;
             r.Options.NoHud = true;
         },
         {}},
        {"in a lift",
         [](MenuRig& r) {
             r.State.WorldBuilt = true;
             r.State.RiddenLiftId = 3;
         },
         {{G::DPadUpDown, "FLOOR"}, {G::A, "GO"}}},
        {"the map",
         [](MenuRig& r) {
             r.MapOpen = true;
             r.State.RiddenLiftId = 3;
         },
         {{G::LStick, "PAN"}, {G::RB, "ZOOM+"}, {G::LB, "ZOOM-"}, {G::A, "WAYPOINT"}, {G::B, "CLOSE"}}},
        {"the main page",
         [](MenuRig& r) {
             r.Show(MenuPhase::Title, MenuScreen::Main);
             r.MapOpen = true;
         },
         {{G::DPadUpDown, "NAVIGATE"}, {G::A, "SELECT"}}},
        {"the audio page",
         [](MenuRig& r) { r.Show(MenuPhase::Title, MenuScreen::Audio); },
         {{G::DPadUpDown, "NAVIGATE"}, {G::A, "SELECT"}, {G::DPadLeftRight, "ADJUST"}, {G::B, "BACK"}}},
        {"the pause page",
         [](MenuRig& r) { r.Show(MenuPhase::Paused, MenuScreen::Pause); },
         {{G::DPadUpDown, "NAVIGATE"}, {G::A, "SELECT"}, {G::B, "BACK"}}},
        {"connecting",
         [](MenuRig& r) {
             // Connecting brings no prompts of its own: with a world built it shows those for
             // walking.
             r.Show(MenuPhase::Connecting, MenuScreen::None);
             r.State.WorldBuilt = true;
         },
         {{G::A, "JUMP"}, {G::RB, "USE"}, {G::B, "TALK"}, {G::RStick, "MAP"}}},
        {"the quest log",
         [](MenuRig& r) {
             r.Show(MenuPhase::Paused, MenuScreen::Pause);
             r.State.QuestLog.IsOpen = true;
         },
         {{G::DPadUpDown, "SELECT"}, {G::A, "SET ACTIVE"}, {G::B, "CLOSE"}}},
        {"a hand-in",
         [](MenuRig& r) {
             r.State.QuestLog.IsOpen = true;
             r.State.Quests.PendingTurnIn.emplace();
         },
         {{G::A, "HAND IN"}, {G::B, "NOT YET"}}},
        {"an offer",
         [](MenuRig& r) {
             r.State.Quests.PendingTurnIn.emplace();
             r.State.Quests.PendingOffer.emplace();
         },
         {{G::A, "ACCEPT"}, {G::B, "DECLINE"}}},
    };
    for (const Case& c : cases) {
        MenuRig prompts;
        c.Arrange(prompts);
        EXPECT_EQ(prompts.Input->BuildGamepadPrompts(prompts.HudVisible), c.Prompts) << c.Name;
    }
}

} // namespace
} // namespace Kestrelmoor::Client
