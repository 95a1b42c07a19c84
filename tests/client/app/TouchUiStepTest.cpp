/*
 * Feeds touch points, a mouse position and a situation into TouchUiStep one step at a time, then
 * checks the calls made on its Targets, the movement input and the state of the controls. Recorder
 * plays the shell and really flips its map flag, so a tap on the map button changes what later
 * steps see. Contacts and sticks carry over between steps, so a test first runs a step that lays
 * out the buttons or puts a finger down, and only then the one it checks.
 */
#include "client/app/TouchUiStep.hpp"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

using Protocol::Messages::InteractVerb;
using Point = TouchUiStep::TouchPoint;

// On this screen one unit of stick travel is 90 pixels; the drags below are 180, 45 and 90 pixels
// long.
constexpr float StepW = 1600.0f;
constexpr float StepH = 900.0f;
constexpr float StepDt = 1.0f / 60.0f;

// What the controls asked of the shell, in order.
struct Recorder final : TouchUiStep::Targets {
    bool IsMapOpen = false;
    std::vector<std::string> Calls;
    std::vector<std::pair<float, float>> Turns;

    bool MapOpen() const override { return IsMapOpen; }
    void ToggleMap() override
    {
        // The step asks MapOpen for the current state, so the flag has to follow the toggle.
        IsMapOpen = !IsMapOpen;
        Calls.push_back("map");
    }
    void ToggleMinimap() override { Calls.push_back("minimap"); }
    void AdjustLiftFloor(std::int32_t d) override { Calls.push_back("floor " + std::to_string(d)); }
    void CommitLiftFloor() override { Calls.push_back("go"); }
    void ContextInteract() override { Calls.push_back("context"); }
    void Interact(InteractVerb v) override { Calls.push_back(std::string(Protocol::Messages::EnumName(v))); }
    // Kept apart from Calls, so that turning does not disturb the exact list of button actions.
    void Turn(float yaw, float pitch) override { Turns.emplace_back(yaw, pitch); }
};

// Needs an earlier Step with the right situation, since context buttons such as EXIT or BOARD
// depend on it. An unknown label fails the test, and the search then gives the origin.
glm::vec2 CentreOf(const TouchUiStep& step, std::string_view label)
{
    for (const TouchControls::Button& button : step.Controls().Buttons())
        if (button.Label == label)
            return button.Center;
    ADD_FAILURE() << "no button " << label;
    return {};
}

TEST(TouchUiStepTest, ContextLabelFollowsWhatIsNear)
{
    using S = TouchUiStep::Situation;
    struct Case {
        S Situation;
        bool MapOpen;
        std::optional<std::string> Label;
    };
    // The rows with two places set show which one wins: leaving a vehicle or lift comes before
    // boarding, boarding before calling a lift, and that before a taxi. Being offline or having
    // the map open removes the label altogether.
    const Case cases[] = {
        {{.Online = false, .RidingVehicle = true}, false, std::nullopt},
        {{.Online = true, .RidingVehicle = true, .BoardableNearby = true}, true, std::nullopt},
        {{.Online = true, .RidingVehicle = true, .BoardableNearby = true}, false, "EXIT"},
        {{.Online = true, .InLift = true, .TaxiNearby = true}, false, "EXIT"},
        {{.Online = true, .BoardableNearby = true, .LiftCallNear = true}, false, "BOARD"},
        {{.Online = true, .LiftCallNear = true, .TaxiNearby = true}, false, "CALL"},
        {{.Online = true, .TaxiNearby = true}, false, "TAXI"},
        {{.Online = true}, false, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TouchUiStep::ContextLabel(c.Situation, c.MapOpen), c.Label) << c.Label.value_or("none");
}

TEST(TouchUiStepTest, TheMouseIsContactMinusTwoAndWalksTheStick)
{
    TouchUiStep step;
    Recorder r;
    FixedStep::MoveInput input;
    const Point finger{5, 1000.0f, 500.0f};
    // The first contact only sets the starting points of stick and look; movement is measured from
    // there in the next step.
    step.Step(std::span(&finger, 1), glm::vec2(200.0f, 700.0f), {}, StepW, StepH, StepDt, input, r);
    ASSERT_EQ(step.Contacts().size(), 2u);
    EXPECT_EQ(step.Contacts()[1], (Point{TouchUiStep::MouseContactId, 200.0f, 700.0f}));
    EXPECT_TRUE(step.Controls().StickActive); // the mouse went down in the stick zone
    EXPECT_TRUE(step.Controls().LookActive);

    // Dragged two units up: forward at full length, sprinting; the finger dragged right turns left.
    input = {};
    const Point dragged{5, 1045.0f, 500.0f};
    // The mouse goes from y 700 to 520, which is two units and is cut to a length of 1. The finger
    // moves 45 pixels, half a unit, so the yaw is -2.6 * 0.5 / 60, about -0.0217.
    step.Step(std::span(&dragged, 1), glm::vec2(200.0f, 520.0f), {}, StepW, StepH, StepDt, input, r);
    EXPECT_FLOAT_EQ(input.Movement[0], 0.0f);
    EXPECT_FLOAT_EQ(input.Movement[1], 1.0f);
    EXPECT_TRUE(input.Sprint);
    ASSERT_EQ(r.Turns.size(), 1u);
    EXPECT_FLOAT_EQ(r.Turns[0].first, -2.6f * 0.5f * StepDt);
    EXPECT_FLOAT_EQ(r.Turns[0].second, 0.0f);

    // Half a unit: walking, the keyboard's sprint left as it was.
    for (const bool shift : {false, true}) {
        input = {};
        input.Sprint = shift;
        step.Step({}, glm::vec2(200.0f, 655.0f), {}, StepW, StepH, StepDt, input, r);
        EXPECT_FLOAT_EQ(input.Movement[1], 0.5f);
        EXPECT_EQ(input.Sprint, shift);
    }
    // Without the mouse, the stick is released and the keys' movement stands.
    input.Movement = {1.0f, 0.0f};
    step.Step({}, std::nullopt, {}, StepW, StepH, StepDt, input, r);
    EXPECT_TRUE(step.Contacts().empty());
    EXPECT_FALSE(step.Controls().StickActive);
    EXPECT_FLOAT_EQ(input.Movement[0], 1.0f);
}

TEST(TouchUiStepTest, TapsGoToTheirOperations)
{
    struct Case {
        std::string Label;
        TouchUiStep::Situation Situation;
        std::vector<std::string> Calls;
    };
    const TouchUiStep::Situation lift{.Online = true, .InLift = true};
    const TouchUiStep::Situation near{.Online = true, .BoardableNearby = true};
    const Case cases[] = {
        {"UP", lift, {"floor 1"}},    {"DN", lift, {"floor -1"}}, {"GO", lift, {"go"}}, {"EXIT", lift, {"context"}},
        {"BOARD", near, {"context"}}, {"MINI", {}, {"minimap"}},  {"E", {}, {"Talk"}},  {"B", {}, {"Trade"}},
        {"F", {}, {"Steal"}},         {"MAP", {}, {"map"}},
    };
    for (const Case& c : cases) {
        TouchUiStep step;
        Recorder r;
        FixedStep::MoveInput input;
        // A step without contacts lays out the buttons for this situation, so that the tap can be
        // aimed at one.
        step.Step({}, std::nullopt, c.Situation, StepW, StepH, StepDt, input, r);
        const glm::vec2 at = CentreOf(step, c.Label);
        const Point tap{1, at.x, at.y};
        step.Step(std::span(&tap, 1), std::nullopt, c.Situation, StepW, StepH, StepDt, input, r);
        // Held on for another step: a tap acts once.
        step.Step(std::span(&tap, 1), std::nullopt, c.Situation, StepW, StepH, StepDt, input, r);
        EXPECT_EQ(r.Calls, c.Calls) << c.Label;
    }
}

TEST(TouchUiStepTest, TheOpenMapDropsTheWorldButtonsAndTheSticks)
{
    TouchUiStep step;
    Recorder r;
    const TouchUiStep::Situation situation{.Online = true, .RidingVehicle = true};
    FixedStep::MoveInput input;
    // The button centres are read while the map is still closed, since opening it removes the
    // world buttons.
    step.Step({}, std::nullopt, situation, StepW, StepH, StepDt, input, r);
    const glm::vec2 map = CentreOf(step, "MAP");
    const glm::vec2 e = CentreOf(step, "E");

    // MAP and E tapped in one step: the map opens, and the verb tapped with it is dropped.
    const std::vector<Point> taps{{1, map.x, map.y}, {2, e.x, e.y}};
    step.Step(taps, std::nullopt, situation, StepW, StepH, StepDt, input, r);
    EXPECT_EQ(r.Calls, std::vector<std::string>{"map"});
    EXPECT_TRUE(step.Controls().VerbQueue.empty());

    // With the map open there is no context button, and a stick drag moves nothing (the map has the contacts).
    Point finger{3, 200.0f, 700.0f};
    step.Step(std::span(&finger, 1), std::nullopt, situation, StepW, StepH, StepDt, input, r);
    // One full unit upwards, which would be forward at full length with the map closed.
    finger.Y -= 90.0f;
    input = {};
    step.Step(std::span(&finger, 1), std::nullopt, situation, StepW, StepH, StepDt, input, r);
    // The situation still has the player riding, which would give EXIT if the map were closed.
    EXPECT_FALSE(step.Controls().ContextLabel.has_value());
    EXPECT_FALSE(input.Moving());
    EXPECT_EQ(step.Contacts().size(), 1u);
}

} // namespace
} // namespace Kestrelmoor::Client
