#include "client/app/ChatQuestInput.hpp"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fixtures/ScriptedShell.hpp"

#include "client/app/AppState.hpp"
#include "client/app/ChatQuestAnswers.hpp"
#include "client/app/LiftFloorControls.hpp"
#include "client/app/PlayerVerbs.hpp"
#include "client/app/InputWiring.hpp"
#include "client/app/MapShell.hpp"
#include "client/config/ClientOptions.hpp"
#include "client/input/GamepadState.hpp"
#include "client/map/MapOverlayProbe.hpp"
#include "client/scene/QuestOfferDialog.hpp"
#include "client/scene/QuestTurnInDialog.hpp"

namespace Kestrelmoor::Client {
namespace {

using K = KeyBindings;

// What is open when a case begins.
struct Situation {
    // Reaches the input layer only as a filled ConnectHost; the link itself counts as connected in
    // either case.
    bool Online = true;
    // Applied as the last step of the fixture's constructor, after the map and the log have been
    // set up in a built world.
    bool WorldBuilt = true;
    bool ChatOpen = false;
    bool Offer = false;
    bool TurnIn = false;
    bool Log = false;
    bool MapOpen = false;
    // Stands for riding a lift: the fixture sets a ridden lift id, and Enter then commits a floor
    // instead of opening the chat.
    bool Lift = false;
    // A panel over the game takes every key and character first: the menu overlay, or the probe's
    // feedback panel.
    bool Panel = false;
};

// A panel over the game that takes every key and character and covers the game; `Events` records
// what it took.
struct TakingPanel final : InputWiring::Panel {
    // Shares the fixture's list instead of keeping its own, so panel entries fall in order among
    // the verbs and answers.
    explicit TakingPanel(std::vector<std::string>& events) : Events(events) {}
    bool KeyDown(std::int32_t) override
    {
        // True means taken, so nothing behind the panel may act on the key. The pending offer case
        // relies on this: Escape gives only "panel key" and the offer stays.
        Events.emplace_back("panel key");
        return true;
    }
    bool Character(char32_t) override
    {
        // Characters are recorded apart from keys because one press delivers both: T over a panel
        // gives "panel key" and then "panel character".
        Events.emplace_back("panel character");
        return true;
    }
    bool Covering() const override { return true; }
    std::vector<std::string>& Events;
};

// The whole input layer over a recorded 640 x 360 window, with the map made without GL; every
// action it reaches is written down in the order it happened.
struct ChatQuestFixture {
    // Input is built before Map because Map takes Input.God(), and Input learns of the map
    // afterwards through UseMap. Both come after the members they refer to, since members are
    // built in declaration order, whatever order this list has.
    explicit ChatQuestFixture(const Situation& s)
        : Options(MakeOptions(s.Online)),
          Input(
              Options, State, State.Player, State.Camera, MakeWindow(),
              [this](std::string_view t) { Toasts.emplace_back(t); }, Link, World, [] { return 0.0; }),
          Map(
              State, Landmarks, Input.God(), [this](std::string_view t) { Toasts.emplace_back(t); }, [] { return 0.0; })
    {
        Link.Connected = true;
        // Whatever message is sent counts as one "server" entry, so a case that expects no events
        // also proves that nothing went out on the link.
        Link.OnSend = [this](const Protocol::INetMessage&) { Events.emplace_back("server"); };
        // Flat ground at height 10 under each point, so a teleport from the map has a height to
        // land on.
        World.Ground = [](double, double) { return 10.0f; };
        // Set for the time of the setup only; the last line of the constructor puts in the case's
        // own value.
        State.WorldBuilt = true;
        Link.GodGrant = true;
        // Closes the circle between the two: the map already holds part of Input, and now Input
        // gets the map.
        Input.UseMap(&Map);
        Map.Rebuild(Tests::MakeTestOverlay(), Options, {});
        Input.UseActions(&Verbs, &Floor);
        Input.ChatQuest().Use(Answers);
        // The offer and the turn-in are put straight into the state, with no message from the
        // link, and both may wait at once, as the precedence case between them needs.
        if (s.Offer)
            State.Quests.PendingOffer = Offer();
        if (s.TurnIn)
            State.Quests.PendingTurnIn = TurnIn();
        if (s.ChatOpen)
            State.Chat.IsTyping = true;
        if (s.Log) {
            // The rows are built before the log is opened. With no quest known this gives a single
            // row, which the d-pad case further down depends on.
            State.QuestLog.Rebuild(State.Quests, State.QuestSelection);
            State.QuestLog.IsOpen = true;
        }
        if (s.MapOpen)
            Map.Open();
        if (s.Lift)
            State.RiddenLiftId = 9;
        // Without this call no panel is in the way, so the other cases exercise the states behind
        // it.
        if (s.Panel)
            Input.UsePanel(Panel);
        // Must stay last: the steps above work on a built world, and only the keys of the case
        // should meet a missing one.
        State.WorldBuilt = s.WorldBuilt;
    }

    // Static because it runs in the initialiser list, before the other members exist.
    static ClientOptions MakeOptions(bool online)
    {
        ClientOptions options;
        if (online)
            options.ConnectHost = "127.0.0.1";
        return options;
    }

    // Cuts the coordinates to whole numbers so that the event text is stable: a click at 300.0,
    // 120.0 reads "log click 300,120".
    static std::string fmt(float x, float y)
    {
        return "log click " + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y));
    }

    // Static so that the mouse test can compute the dialog's layout from the very offer the
    // fixture makes pending; a different offer could move the buttons away from the clicked
    // points.
    static Protocol::Messages::QuestOfferMsg Offer()
    {
        Protocol::Messages::QuestOfferMsg offer;
        offer.QuestId = 4;
        offer.Title = "First Errand";
        return offer;
    }

    // Shared with the layout computation in the mouse test, as Offer is.
    static Protocol::Messages::QuestTurnInMsg TurnIn()
    {
        Protocol::Messages::QuestTurnInMsg turnIn;
        turnIn.QuestId = 4;
        return turnIn;
    }

    // The callbacks read the fixture's members when called, not when made, so a test can change
    // HeldKey or Cursor after construction. They hold the fixture's address, so a fixture must
    // stay where it was built.
    InputWiring::Window MakeWindow()
    {
        InputWiring::Window w;
        // At most one key is held at a time, and the starting value of -1 stands for none.
        w.IsKeyDown = [this](int key) { return key == HeldKey; };
        w.CursorPosition = [this] { return Cursor; };
        w.SetCursorCaptured = [this](bool captured) { Captured = captured; };
        // The mouse test computes its button positions for the same 640 x 360; the two sizes must
        // change together.
        w.FramebufferSize = [] { return std::pair{640, 360}; };
        return w;
    }

    // A key press followed by the characters it types, as the window delivers them.
    void Press(std::int32_t key, std::u32string_view typed = {})
    {
        // The key has to go first: it may open the chat, and the character that follows is then
        // judged by the new state. That is how the T cases show that the opening letter is
        // dropped.
        Input.OnKeyDown(key);
        for (const char32_t c : typed)
            Input.OnCharacter(c);
    }
    void Type(std::u32string_view typed)
    {
        for (const char32_t c : typed) {
            // A letter's key comes first, as the window sends it.
            if (c >= U'a' && c <= U'z')
                Input.OnKeyDown(static_cast<std::int32_t>(c - U'a' + U'A'));
            else if (c == U' ')
                Input.OnKeyDown(K::KeySpace);
            Input.OnCharacter(c);
        }
    }

    // The order of the members from here on matters. Input and Map stand last because they are
    // built with references to the ones above, and they are destroyed first for the same reason.
    ClientOptions Options;
    AppState State;
    MapShell::Landmarks Landmarks;
    std::vector<std::string> Toasts;
    std::vector<std::string> Events;
    // Needs Events declared above it, as the recorders below do, because it binds a reference to
    // the list when it is built.
    TakingPanel Panel{Events};
    glm::vec2 Cursor{320.0f, 180.0f};
    // Holds the last value the input layer asked for, so a click that leaves it false did not
    // leave the cursor captured by the camera.
    bool Captured = false;
    int HeldKey = -1;
    TestFixtures::ScriptedLink Link;
    TestFixtures::ScriptedWorld World;
    // The interact verbs and the lift floor as recorded events; no taxi is hailed and nothing is
    // near to board.
    struct RecordedVerbs final : PlayerVerbs {
        // Writes to the fixture's list, so an interaction shows up beside server messages and
        // panel entries in the order they came.
        explicit RecordedVerbs(std::vector<std::string>& events) : Events(events) {}
        void SendContextInteract() override { Events.emplace_back("interact"); }
        void SendInteract(Protocol::Messages::InteractVerb) override { Events.emplace_back("verb"); }
        void HailTaxi() override {}
        bool BoardableNearby() const override { return false; }
        bool TaxiNearby() const override { return false; }
        std::vector<std::string>& Events;
    } Verbs{Events};
    struct RecordedFloor final : LiftFloorControls {
        // Takes the same list as the verbs, so a committed floor can be told from an interaction
        // by its text alone.
        explicit RecordedFloor(std::vector<std::string>& events) : Events(events) {}
        void AdjustLiftFloor(std::int32_t d) override { Events.push_back("floor " + std::to_string(d)); }
        void CommitLiftFloor() override { Events.emplace_back("commit floor"); }
        std::vector<std::string>& Events;
    } Floor{Events};
    // The answers as recorded events; an accepted offer and a handed-in turn-in leave the state as
    // the server's answer would.
    struct RecordedAnswers final : ChatQuestAnswers {
        // Takes the whole fixture rather than just the list, because accepting and handing in also
        // change the quest state.
        explicit RecordedAnswers(ChatQuestFixture& fixture) : Fixture(fixture) {}
        void SendChat(std::string_view text) override { Fixture.Events.push_back("chat " + std::string(text)); }
        void AcceptOffer() override
        {
            Fixture.Events.emplace_back("accept");
            // Without this the offer would stay pending after "accept", and the cases that expect
            // none left would fail although the key was routed correctly.
            Fixture.State.Quests.AcceptPendingOffer();
        }
        void HandInTurnIn() override
        {
            Fixture.Events.emplace_back("hand in");
            Fixture.State.Quests.HandInPendingTurnIn();
        }
        // Only records, so the log stays open; that lets one case activate the row twice, with
        // Space and then with keypad Enter.
        void QuestLogActivateSelected() override { Fixture.Events.emplace_back("activate"); }
        // The point is the one the input layer passes on, so the event text checks the coordinates
        // as well as the routing.
        void QuestLogMouseDown(float x, float y) override { Fixture.Events.push_back(fmt(x, y)); }
        ChatQuestFixture& Fixture;
    } Answers{*this};
    InputWiring Input;
    MapShell Map;
};

// The keyboard's precedence of modal states, as a player meets it. Each case starts from a
// situation, presses keys (each followed by the characters it types), and reads what happened:
// what was sent or done, the chat line, and what is left open.
TEST(ChatQuestInputTest, EachKeyGoesToTheFirstOpenStateAndOnlyThere)
{
    struct Press {
        std::int32_t Key;
        // Empty for keys that type nothing, such as Enter. The difference matters: T opens the
        // chat and its own "t" must be dropped, while after Enter nothing is pending, so the next
        // "t" must be kept.
        std::u32string Typed;
    };
    struct Case {
        const char* Name;
        Situation Start;
        std::vector<Press> Presses;
        // The full expected list, in order. Empty claims that nothing was sent, done or taken by a
        // panel; a line of two spaces followed by Enter belongs here, since blanks alone are not
        // sent.
        std::vector<std::string> Events;
        bool ChatOpen;
        // The chat line after the last press, not what was sent: after "go " and Enter the event
        // is "chat go" and this is empty.
        std::string Input;
        // This and the flags below are positional and default to false, so a case that needs a
        // later one has to spell out those before it.
        bool LogOpen = false;
        bool OfferLeft = false;
        bool TurnInLeft = false;
        bool MapOpen = false;
    };
    // A const object without an initialiser is allowed here because each member of Situation has a
    // default; adding one without a default would stop this line compiling.
    const Situation online;
    const Situation offline{.Online = false};
    const Situation chat{.ChatOpen = true};
    const Situation offer{.Offer = true};
    const Situation turnIn{.TurnIn = true};
    const Situation log{.Log = true};
    const Situation map{.MapOpen = true};
    const Situation lift{.Lift = true};
    const Case cases[] = {
        {"T opens the chat without typing its letter", online, {{'T', U"t"}, {'H', U"h"}, {'I', U"i"}}, {}, true, "hi"},
        {"T with Shift types no capital either", online, {{'T', U"T"}, {'O', U"o"}}, {}, true, "o"},
        {"Enter opens the chat online and the first letter is kept",
         online,
         {{K::KeyEnter, U""}, {'T', U"t"}},
         {},
         true,
         "t"},
        {"keypad Enter opens it too", online, {{K::KeyKeypadEnter, U""}}, {}, true, ""},
        {"offline Enter does nothing", offline, {{K::KeyEnter, U""}, {'A', U"a"}}, {}, false, ""},
        {"offline T does nothing", offline, {{'T', U"t"}}, {}, false, ""},
        {"without a world the chat stays shut", {.WorldBuilt = false}, {{'T', U"t"}}, {}, false, ""},
        {"in a lift Enter commits the floor", lift, {{K::KeyEnter, U""}}, {"commit floor"}, false, ""},
        {"T on the open map teleports", map, {{'T', U"t"}}, {"server"}, false, ""},
        {"E while typing types a letter and does not interact", chat, {{'E', U"e"}}, {}, true, "e"},
        {"Enter sends the line and closes the input",
         chat,
         {{'G', U"g"}, {'O', U"o"}, {K::KeySpace, U" "}, {K::KeyEnter, U""}},
         {"chat go"},
         false,
         ""},
        {"an empty line is not sent", chat, {{K::KeySpace, U"  "}, {K::KeyEnter, U""}}, {}, false, ""},
        {"Escape closes and empties the input", chat, {{'A', U"a"}, {K::KeyEscape, U""}}, {}, false, ""},
        {"Backspace deletes the last character", chat, {{'A', U"ab"}, {K::KeyBackspace, U""}}, {}, true, "a"},
        {"control characters are not typed",
         chat,
         {{'A', U"\a\x1b"
                U"a\u0085"}},
         {},
         true,
         "a"},
        {"M, F5 and Q only type while the chat is open",
         chat,
         {{'M', U"m"}, {K::KeyF5, U""}, {'Q', U"q"}},
         {},
         true,
         "mq"},
        {"characters type nothing while the input is shut", online, {{'X', U"x"}}, {}, false, ""},
        {"E accepts a pending offer", offer, {{'E', U"e"}}, {"accept"}, false, ""},
        {"Enter accepts a pending offer", offer, {{K::KeyEnter, U""}}, {"accept"}, false, ""},
        {"Escape declines it without a word to the server", offer, {{K::KeyEscape, U""}}, {}, false, ""},
        {"other keys leave the offer waiting",
         offer,
         {{'B', U"b"}, {'T', U"t"}, {'M', U"m"}},
         {},
         false,
         "",
         false,
         true},
        {"the open chat comes before the offer",
         {.ChatOpen = true, .Offer = true},
         {{'E', U"e"}},
         {},
         true,
         "e",
         false,
         true},
        {"E hands a turn-in in", turnIn, {{'E', U"e"}}, {"hand in"}, false, ""},
        {"Escape keeps the turn-in for later", turnIn, {{K::KeyEscape, U""}}, {}, false, ""},
        {"the offer comes before the turn-in",
         {.Offer = true, .TurnIn = true},
         {{K::KeyEnter, U""}},
         {"accept"},
         false,
         "",
         false,
         false,
         true},
        {"Q opens the quest log", online, {{'Q', U"q"}}, {}, false, "", true},
        {"Q opens it offline too", offline, {{'Q', U"q"}}, {}, false, "", true},
        {"Q without a world does nothing", {.WorldBuilt = false}, {{'Q', U"q"}}, {}, false, ""},
        {"Q closes the log", log, {{'Q', U"q"}}, {}, false, ""},
        {"Escape closes the log", log, {{K::KeyEscape, U""}}, {}, false, ""},
        {"Space and Enter activate the selected row",
         log,
         {{K::KeySpace, U" "}, {K::KeyKeypadEnter, U""}},
         {"activate", "activate"},
         false,
         "",
         true},
        {"the open log swallows the map, the chat and E",
         log,
         {{'M', U"m"}, {'T', U"t"}, {'E', U"e"}},
         {},
         false,
         "",
         true},
        {"Q on the open map opens the log over it", map, {{'Q', U"q"}}, {}, false, "", true, false, false, true},
        {"E on foot interacts", online, {{'E', U"e"}}, {"interact"}, false, ""},
        {"a panel over the game takes T and its letter before the chat",
         {.Panel = true},
         {{'T', U"t"}},
         {"panel key", "panel character"},
         false,
         ""},
        {"a panel takes Escape before a pending offer",
         {.Offer = true, .Panel = true},
         {{K::KeyEscape, U""}},
         {"panel key"},
         false,
         "",
         false,
         true},
        {"a panel takes the keys of the open chat, its characters too",
         {.ChatOpen = true, .Panel = true},
         {{K::KeyEnter, U""}, {'A', U"a"}},
         {"panel key", "panel key", "panel character"},
         true,
         ""},
    };
    for (const Case& c : cases) {
        // A new fixture for each case, so no chat text, quest or event carries over to the next.
        ChatQuestFixture f(c.Start);
        for (const Press& p : c.Presses)
            f.Press(p.Key, p.Typed);
        EXPECT_EQ(f.Events, c.Events) << c.Name;
        EXPECT_EQ(f.State.Chat.IsTyping, c.ChatOpen) << c.Name;
        EXPECT_EQ(f.State.Chat.Input, c.Input) << c.Name;
        EXPECT_EQ(f.State.QuestLog.IsOpen, c.LogOpen) << c.Name;
        EXPECT_EQ(f.State.Quests.PendingOffer.has_value(), c.OfferLeft) << c.Name;
        EXPECT_EQ(f.State.Quests.PendingTurnIn.has_value(), c.TurnInLeft) << c.Name;
        // A map that was open at the start is expected to stay open if nothing was recorded. T on
        // the map records "server", which makes the right side false, so there the map must have
        // closed; Q over the map records nothing, so it must still be open.
        EXPECT_EQ(f.Map.IsOpen(), c.MapOpen || (c.Start.MapOpen && c.Events.empty())) << c.Name;
    }
}

TEST(ChatQuestInputTest, TheQuestLogMovesWithWAndSAndTheArrowsAndWraps)
{
    // The fixture built the rows before this test adds its quest, so the log has to be rebuilt
    // below or the keys would have one row to move over.
    ChatQuestFixture f({.Log = true});
    // No quest known: the log has only the none row, so give it a quest as well.
    f.State.Quests.QuestId = 3;
    f.State.QuestLog.Rebuild(f.State.Quests, f.State.QuestSelection);
    // Stops the test here if the count differs, because the expected selections below only make
    // sense with two rows.
    ASSERT_EQ(f.State.QuestLog.Rows.size(), 2u);
    // Starting from row 0: S goes to 1, S wraps to 0, Up wraps back to 1, W goes to 0 and Down to
    // 1. So the wrap is met at both ends, by a letter and by an arrow.
    const std::pair<std::int32_t, std::int32_t> moves[] = {
        {'S', 1}, {'S', 0}, {K::KeyUp, 1}, {'W', 0}, {K::KeyDown, 1}};
    for (const auto& [key, selected] : moves) {
        f.Press(key);
        EXPECT_EQ(f.State.QuestLog.Selected, selected) << key;
    }
}

TEST(ChatQuestInputTest, YPinsTheChatHistoryWhileTheInputIsShut)
{
    ChatQuestFixture f(Situation{});
    f.Press('Y', U"y");
    // The key toggles, so the second press must bring the flag back to false.
    EXPECT_TRUE(f.State.Chat.ShowAll);
    f.Press('Y', U"y");
    EXPECT_FALSE(f.State.Chat.ShowAll);
    // While typing, Y is a letter.
    f.Press('T', U"t");
    f.Press('Y', U"y");
    // Still false from the second press: the Y that went into the chat line did not toggle it
    // again. The line is just "y" because the T that opened it left no letter.
    EXPECT_FALSE(f.State.Chat.ShowAll);
    EXPECT_EQ(f.State.Chat.Input, "y");
}

TEST(ChatQuestInputTest, TheQuestDialogsAndTheLogTakeTheMouseAndTheGamepad)
{
    using Scene::QuestOfferDialog;
    using Scene::QuestTurnInDialog;
    // Uses the fixture's window size and offer, so the points below lie where the input layer
    // looks for the buttons.
    const auto offerLayout = QuestOfferDialog::Compute(640, 360, ChatQuestFixture::Offer());
    const auto turnInLayout = QuestTurnInDialog::Compute(640, 360, ChatQuestFixture::TurnIn());
    // One unit inside the top left corner of the button.
    const glm::vec2 accept{offerLayout.PrimaryX + 1.0f, offerLayout.PrimaryY + 1.0f};
    // Exactly on the corner opposite the button's origin, so the far edges must count as part of
    // the button.
    const glm::vec2 decline{offerLayout.SecondaryX + offerLayout.ButtonW, offerLayout.SecondaryY + offerLayout.ButtonH};
    const glm::vec2 handIn{turnInLayout.PrimaryX + 10.0f, turnInLayout.PrimaryY + 10.0f};
    const glm::vec2 notYet{turnInLayout.SecondaryX + 10.0f, turnInLayout.SecondaryY + 10.0f};
    // Inside the panel but on neither button, where a click must leave the offer waiting.
    const glm::vec2 body{offerLayout.PanelX + 40.0f, offerLayout.PanelY + 40.0f};

    struct Click {
        const char* Name;
        Situation Start;
        glm::vec2 At;
        std::int32_t Button;
        std::vector<std::string> Events;
        // Also false where no offer was pending to begin with, as in the turn-in and log cases.
        bool OfferLeft;
        bool TurnInLeft;
    };
    // Each dialog is tried on both of its buttons. Declining and "not yet" clear the pending entry
    // without an event, so the empty list and the false flag have to be checked together.
    const Click clicks[] = {
        {"the accept button accepts", {.Offer = true}, accept, InputWiring::LeftButton, {"accept"}, false, false},
        {"the decline button's far corner declines",
         {.Offer = true},
         decline,
         InputWiring::LeftButton,
         {},
         false,
         false},
        {"a click beside the buttons does nothing", {.Offer = true}, body, InputWiring::LeftButton, {}, true, false},
        {"the right button on the accept button does nothing",
         {.Offer = true},
         accept,
         InputWiring::RightButton,
         {},
         true,
         false},
        {"the hand-in button hands in", {.TurnIn = true}, handIn, InputWiring::LeftButton, {"hand in"}, false, false},
        {"not yet keeps nothing pending", {.TurnIn = true}, notYet, InputWiring::LeftButton, {}, false, false},
        {"the open log takes the left button's point",
         {.Log = true},
         {300.0f, 120.0f},
         InputWiring::LeftButton,
         {"log click 300,120"},
         false,
         false},
    };
    for (const Click& c : clicks) {
        ChatQuestFixture f(c.Start);
        // Set before the press, because OnMouseDown gets only the button and the position comes
        // from the window's CursorPosition.
        f.Cursor = c.At;
        f.Input.OnMouseDown(c.Button);
        f.Input.OnMouseUp(c.Button);
        EXPECT_EQ(f.Events, c.Events) << c.Name;
        EXPECT_EQ(f.State.Quests.PendingOffer.has_value(), c.OfferLeft) << c.Name;
        EXPECT_EQ(f.State.Quests.PendingTurnIn.has_value(), c.TurnInLeft) << c.Name;
        // The click never reached the camera.
        EXPECT_FALSE(f.Captured) << c.Name;
    }

    struct Button {
        const char* Name;
        Situation Start;
        std::vector<std::int32_t> Buttons;
        std::vector<std::string> Events;
        bool OfferLeft;
        bool LogOpen;
        // Stays 0 in each case, even after the d-pad: no quest is known here, so the log has one
        // row and moving down wraps onto it.
        std::int32_t Selected = 0;
    };
    // Y appears twice with different results: it leaves a pending offer alone but closes the log.
    // The bumper likewise does nothing over an offer and interacts when nothing is open.
    const Button buttons[] = {
        {"A accepts the offer", {.Offer = true}, {GamepadButton::A}, {"accept"}, false, false},
        {"B declines it", {.Offer = true}, {GamepadButton::B}, {}, false, false},
        {"X, Y and the bumpers leave it",
         {.Offer = true},
         {GamepadButton::X, GamepadButton::Y, GamepadButton::RightBumper},
         {},
         true,
         false},
        {"A hands a turn-in in", {.TurnIn = true}, {GamepadButton::A}, {"hand in"}, false, false},
        {"A activates the log's row", {.Log = true}, {GamepadButton::A}, {"activate"}, false, true},
        {"the d-pad moves in the log", {.Log = true}, {GamepadButton::DPadDown}, {}, false, true, 0},
        {"B closes the log", {.Log = true}, {GamepadButton::B}, {}, false, false},
        {"Y closes the log", {.Log = true}, {GamepadButton::Y}, {}, false, false},
        {"the right bumper interacts with nothing open", {}, {GamepadButton::RightBumper}, {"interact"}, false, false},
    };
    for (const Button& b : buttons) {
        ChatQuestFixture f(b.Start);
        // Only presses are sent, so an action has to happen on the way down and not on release.
        for (const std::int32_t button : b.Buttons)
            f.Input.OnGamepadButtonDown(button);
        EXPECT_EQ(f.Events, b.Events) << b.Name;
        EXPECT_EQ(f.State.Quests.PendingOffer.has_value(), b.OfferLeft) << b.Name;
        EXPECT_EQ(f.State.QuestLog.IsOpen, b.LogOpen) << b.Name;
        EXPECT_EQ(f.State.QuestLog.Selected, b.Selected) << b.Name;
    }
}

// While the chat line or a quest panel holds the keyboard, the letters being held do not walk;
// over a quest panel the mouse does not look and the wheel does not zoom either (the chat line
// leaves the mouse to the camera).
TEST(ChatQuestInputTest, HeldLettersDoNotWalkAndTheMouseDoesNotLookWhileAPanelHoldsTheInput)
{
    // The flag tells whether the mouse is held as well; it is false only for the chat line.
    const std::pair<Situation, bool> holding[] = {
        {{.ChatOpen = true}, false}, {{.Offer = true}, true}, {{.TurnIn = true}, true}, {{.Log = true}, true}};
    for (const auto& [s, holdsMouse] : holding) {
        ChatQuestFixture f(s);
        f.HeldKey = 'W';
        EXPECT_EQ(f.Input.SampleHeld(1.0f / 60.0f).Movement[1], 0.0f);
        // The camera gets the mouse first, so that the chat case can show a real turn.
        f.Input.Camera().CaptureMouse(true);
        // Yaw and distance are read after the capture, so a change can only come from the move and
        // the wheel below.
        const float yaw = f.State.Camera.Yaw;
        const float distance = f.State.Camera.Distance;
        f.Input.OnMouseMove({400.0f, 180.0f});
        f.Input.OnWheel(1.0f);
        // Compares in both directions: over a quest panel the yaw must be unchanged, and with only
        // the chat open it must have changed.
        EXPECT_EQ(f.State.Camera.Yaw == yaw, holdsMouse);
        EXPECT_EQ(f.State.Camera.Distance == distance, holdsMouse);
    }
    // The counter-check: the same held key gives full forward movement with nothing open, so the
    // zeros above come from the open states and not from a dead key.
    ChatQuestFixture free(Situation{});
    free.HeldKey = 'W';
    EXPECT_EQ(free.Input.SampleHeld(1.0f / 60.0f).Movement[1], 1.0f);
    // A menu over the game holds the keys as well.
    struct CoveringPanel final : InputWiring::Panel {
        // Overrides nothing else, so covering the game is enough by itself to stop the walk; no
        // key has to be taken.
        bool Covering() const override { return true; }
    } covering;
    // The same fixture goes from 1 to 0 with the key still held, so the panel's state is asked on
    // each sample.
    free.Input.UsePanel(covering);
    EXPECT_EQ(free.Input.SampleHeld(1.0f / 60.0f).Movement[1], 0.0f);
}

} // namespace
} // namespace Kestrelmoor::Client
