#include "client/input/TouchControls.hpp"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace Kestrelmoor::Client {
namespace {

using Protocol::Messages::InteractVerb;
using Point = TouchControls::TouchPoint;

constexpr float ControlsW = 1600.0f;
constexpr float ControlsH = 900.0f;

const TouchControls::Button* Find(const TouchControls& controls, std::string_view label)
{
    for (const TouchControls::Button& button : controls.Buttons())
        if (button.Label == label)
            return &button;
    return nullptr;
}

TEST(TouchControlsTest, LayoutOfA1600By900Framebuffer)
{
    // u = 90, g = 37.8, anchor A = (1456, 585).
    struct Case {
        std::string Label;
        float X, Y, Radius;
        std::optional<InteractVerb> Verb;
    };
    const Case cases[] = {
        {"JUMP", 1456.0f, 585.0f, 51.03f, std::nullopt},
        {"EXIT", 1456.0f, 464.04f, 51.03f, std::nullopt},
        {"UP", 1456.0f, 358.2f, 45.36f, std::nullopt},
        {"DN", 1554.28f, 464.04f, 45.36f, std::nullopt}, // right of the context button, both shown
        {"GO", 1350.16f, 411.12f, 45.36f, std::nullopt},
        {"E", 1327.48f, 569.88f, 37.8f, InteractVerb::Talk},
        {"B", 1232.98f, 626.58f, 37.8f, InteractVerb::Trade},
        {"F", 1168.72f, 713.52f, 37.8f, InteractVerb::Steal},
        {"MAP", 1070.0f, 32.0f, 34.02f, std::nullopt},
        {"MINI", 1160.72f, 32.0f, 34.02f, std::nullopt},
    };
    TouchControls controls;
    controls.ContextLabel = "EXIT";
    controls.LiftControlsShown = true;
    controls.Update({}, ControlsW, ControlsH);
    ASSERT_EQ(controls.Buttons().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        const TouchControls::Button& button = controls.Buttons()[i];
        EXPECT_EQ(button.Label, c.Label) << i; // the list order is the hit-test order
        EXPECT_NEAR(button.Center.x, c.X, 1e-3f) << c.Label;
        EXPECT_NEAR(button.Center.y, c.Y, 1e-3f) << c.Label;
        EXPECT_NEAR(button.Radius, c.Radius, 1e-3f) << c.Label;
        EXPECT_EQ(button.Verb, c.Verb) << c.Label;
    }
    EXPECT_FLOAT_EQ(controls.Unit(), 90.0f);
    EXPECT_FLOAT_EQ(controls.StickCenter.x, 144.0f);
    EXPECT_FLOAT_EQ(controls.StickCenter.y, 756.0f);
    EXPECT_FLOAT_EQ(controls.LookCenter.x, 1456.0f);

    // Without the context button "DN" keeps its own place above JUMP; without the lift nothing of it shows.
    controls.ContextLabel.reset();
    controls.Update({}, ControlsW, ControlsH);
    EXPECT_NEAR(Find(controls, "DN")->Center.x, 1456.0f, 1e-3f);
    EXPECT_NEAR(Find(controls, "DN")->Center.y, 464.04f, 1e-3f);
    controls.LiftControlsShown = false;
    controls.Update({}, ControlsW, ControlsH);
    EXPECT_EQ(Find(controls, "DN"), nullptr);
    EXPECT_EQ(Find(controls, "UP"), nullptr);
    EXPECT_EQ(controls.Buttons().size(), 6u);
}

TEST(TouchControlsTest, ReservedZoneCoversTheCluster)
{
    const TouchControls::Zone wide = TouchControls::ReservedBottomRightZone(ControlsW, ControlsH);
    EXPECT_NEAR(wide.Top, 312.84f, 1e-3f);
    EXPECT_NEAR(wide.Left, 1130.92f, 1e-3f);
    // Every button of the cluster lies inside the zone, whatever the shape of the framebuffer.
    for (const auto& [w, h] :
         {std::pair{ControlsW, ControlsH}, std::pair{800.0f, 1400.0f}, std::pair{2560.0f, 600.0f}}) {
        TouchControls controls;
        controls.ContextLabel = "EXIT";
        controls.LiftControlsShown = true;
        controls.Update({}, w, h);
        const TouchControls::Zone zone = TouchControls::ReservedBottomRightZone(w, h);
        for (const TouchControls::Button& button : controls.Buttons()) {
            if (button.Label == "MAP" || button.Label == "MINI")
                continue;
            EXPECT_GE(button.Center.y - button.Radius, zone.Top - 1e-3f) << button.ToString() << " at " << w;
            EXPECT_GE(button.Center.x - button.Radius, zone.Left - 1e-3f) << button.ToString() << " at " << w;
        }
    }
}

TEST(TouchControlsTest, ContactsTakeTheirRoleByWhereTheyGoDown)
{
    struct Case {
        float X, Y;
        bool Stick, Look;
    };
    const Case cases[] = {
        {0.40f * ControlsW, 0.30f * ControlsH, false, false}, // upper left: neither
        {0.40f * ControlsW, 0.50f * ControlsH, true, false},  // lower left: the stick
        {0.60f * ControlsW, 0.50f * ControlsH, false, true},  // lower right: look
        {0.50f * ControlsW, 0.80f * ControlsH, false, false}, // the middle band: neither
        {0.70f * ControlsW, 0.20f * ControlsH, false, false}, // upper right: neither
    };
    for (const Case& c : cases) {
        TouchControls controls;
        const Point contact{7, c.X, c.Y};
        controls.Update(std::span(&contact, 1), ControlsW, ControlsH);
        EXPECT_EQ(controls.StickActive, c.Stick) << c.X << ", " << c.Y;
        EXPECT_EQ(controls.LookActive, c.Look) << c.X << ", " << c.Y;
        if (c.Stick) {
            EXPECT_EQ(controls.StickCenter, glm::vec2(c.X, c.Y));
        }
    }
}

TEST(TouchControlsTest, StickVectorIsOneUnitPerFullDeflectionWithUpPositive)
{
    struct Case {
        glm::vec2 Drag;
        glm::vec2 Move;
    };
    const Case cases[] = {
        {{0.0f, -180.0f}, {0.0f, 1.0f}},   // two units up: forward at full length
        {{45.0f, 0.0f}, {0.5f, 0.0f}},     // half a unit right
        {{0.0f, 90.0f}, {0.0f, -1.0f}},    // one unit down: back
        {{300.0f, 400.0f}, {0.6f, -0.8f}}, // beyond a unit: scaled down to length 1
        {{0.0f, 0.0f}, {0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        TouchControls controls;
        const glm::vec2 origin{200.0f, 700.0f};
        Point contact{3, origin.x, origin.y};
        controls.Update(std::span(&contact, 1), ControlsW, ControlsH);
        contact.X += c.Drag.x;
        contact.Y += c.Drag.y;
        controls.Update(std::span(&contact, 1), ControlsW, ControlsH);
        EXPECT_NEAR(controls.MoveVector.x, c.Move.x, 1e-5f) << c.Drag.x << ", " << c.Drag.y;
        EXPECT_NEAR(controls.MoveVector.y, c.Move.y, 1e-5f) << c.Drag.x << ", " << c.Drag.y;
        EXPECT_EQ(controls.StickCenter, origin);
    }
    // The look vector keeps the screen's y: dragging down looks down.
    TouchControls controls;
    Point look{4, 1200.0f, 600.0f};
    controls.Update(std::span(&look, 1), ControlsW, ControlsH);
    look.Y += 45.0f;
    controls.Update(std::span(&look, 1), ControlsW, ControlsH);
    EXPECT_NEAR(controls.LookVector.y, 0.5f, 1e-5f);
    // Lifting releases the stick and its vector.
    controls.Update({}, ControlsW, ControlsH);
    EXPECT_FALSE(controls.LookActive);
    EXPECT_EQ(controls.LookVector, glm::vec2(0.0f));
    EXPECT_EQ(controls.LookCenter, glm::vec2(1456.0f, 756.0f));
}

TEST(TouchControlsTest, ASecondStickContactWaitsUntilTheFirstIsLifted)
{
    TouchControls controls;
    std::vector<Point> contacts{{1, 200.0f, 700.0f}};
    controls.Update(contacts, ControlsW, ControlsH);
    contacts.push_back({2, 300.0f, 650.0f});
    controls.Update(contacts, ControlsW, ControlsH);
    EXPECT_EQ(controls.StickCenter, glm::vec2(200.0f, 700.0f)); // the first keeps it

    contacts.erase(contacts.begin());
    controls.Update(contacts, ControlsW, ControlsH);
    // The second was unassigned, so it is tested again and now takes the stick where it stands.
    EXPECT_TRUE(controls.StickActive);
    EXPECT_EQ(controls.StickCenter, glm::vec2(300.0f, 650.0f));
}

TEST(TouchControlsTest, RolesAndClaimsSurviveSlidingOverButtons)
{
    TouchControls controls;
    controls.Update({}, ControlsW, ControlsH);
    const glm::vec2 e = Find(controls, "E")->Center;
    const glm::vec2 jump = Find(controls, "JUMP")->Center;

    // A look contact slides onto E: it keeps looking and taps nothing.
    Point look{1, 1200.0f, 800.0f};
    controls.Update(std::span(&look, 1), ControlsW, ControlsH);
    look.X = e.x;
    look.Y = e.y;
    controls.Update(std::span(&look, 1), ControlsW, ControlsH);
    EXPECT_TRUE(controls.LookActive);
    EXPECT_TRUE(controls.VerbQueue.empty());

    // An unassigned contact (down in the upper band, outside every button) taps the first button
    // it moves onto, once: the claim holds until it is lifted.
    Point loose{2, 700.0f, 100.0f};
    std::vector<Point> contacts{look, loose};
    controls.Update(contacts, ControlsW, ControlsH);
    EXPECT_TRUE(controls.VerbQueue.empty());
    contacts[1].X = e.x + 5.0f;
    contacts[1].Y = e.y;
    controls.Update(contacts, ControlsW, ControlsH);
    controls.Update(contacts, ControlsW, ControlsH);
    EXPECT_EQ(controls.VerbQueue, std::vector<InteractVerb>{InteractVerb::Talk});
    EXPECT_FALSE(Find(controls, "E")->Pressed); // a claimed contact presses nothing
    contacts[1].X = jump.x;
    contacts[1].Y = jump.y;
    controls.Update(contacts, ControlsW, ControlsH);
    EXPECT_FALSE(controls.JumpHeld); // still claimed

    // Lifted and put down again on JUMP: held (not claimed) while it stays.
    contacts.pop_back();
    controls.Update(contacts, ControlsW, ControlsH);
    contacts.push_back({2, jump.x, jump.y});
    controls.Update(contacts, ControlsW, ControlsH);
    EXPECT_TRUE(controls.JumpHeld);
    EXPECT_TRUE(Find(controls, "JUMP")->Pressed);
    controls.Update(contacts, ControlsW, ControlsH);
    EXPECT_TRUE(controls.JumpHeld);
    EXPECT_TRUE(Find(controls, "JUMP")->Pressed);
    contacts.pop_back();
    controls.Update(contacts, ControlsW, ControlsH);
    EXPECT_FALSE(controls.JumpHeld);
}

TEST(TouchControlsTest, TapsOfEveryButton)
{
    struct Case {
        std::string Label;
        bool TouchControls::*Tap;
    };
    const Case cases[] = {
        {"MAP", &TouchControls::MapTapped},      {"MINI", &TouchControls::MinimapTapped},
        {"EXIT", &TouchControls::ContextTapped}, {"UP", &TouchControls::LiftUpTapped},
        {"DN", &TouchControls::LiftDownTapped},  {"GO", &TouchControls::LiftGoTapped},
    };
    for (const Case& c : cases) {
        TouchControls controls;
        controls.ContextLabel = "EXIT";
        controls.LiftControlsShown = true;
        controls.Update({}, ControlsW, ControlsH);
        const glm::vec2 at = Find(controls, c.Label)->Center;
        const Point tap{9, at.x, at.y};
        controls.Update(std::span(&tap, 1), ControlsW, ControlsH);
        for (const Case& other : cases)
            EXPECT_EQ(controls.*(other.Tap), &other == &c) << c.Label << " tapped, " << other.Label << " read";
        EXPECT_TRUE(Find(controls, c.Label)->Pressed) << c.Label;
        EXPECT_FALSE(controls.JumpHeld);
    }

    // The verbs queue in tap order, one per contact.
    TouchControls controls;
    controls.Update({}, ControlsW, ControlsH);
    std::vector<Point> contacts;
    std::int32_t id = 0;
    for (const std::string_view label : {"F", "E", "B"}) {
        const glm::vec2 at = Find(controls, label)->Center;
        contacts.push_back({++id, at.x, at.y});
        controls.Update(contacts, ControlsW, ControlsH);
    }
    EXPECT_EQ(controls.VerbQueue,
              (std::vector<InteractVerb>{InteractVerb::Steal, InteractVerb::Talk, InteractVerb::Trade}));
}

} // namespace
} // namespace Kestrelmoor::Client
