/*
 * Update works in a fixed order: it derives the unit from the framebuffer, lays out the buttons,
 * frees the roles and claims of lifted contacts, offers unassigned contacts to the buttons and
 * then to the stick and look areas, and last computes the vectors and centres. Contacts are
 * followed by id through three roles and a claimed list. Tap flags and VerbQueue are only set or
 * appended to here, so they build up until the caller clears them.
 */
#include "client/input/TouchControls.hpp"

#include <algorithm>
#include <cmath>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client {

namespace {

// The share of the framebuffer's shorter side that is one unit, and of a unit that is one grid step.
constexpr float UnitShare = 0.1f;
constexpr float GridShare = 0.42f;
// The stick and look areas: left and right of these shares of the width, below this share of the height.
constexpr float StickZoneRight = 0.45f;
constexpr float LookZoneLeft = 0.55f;
constexpr float ZonesTop = 0.35f;
// The map buttons sit this far right of the top centre, this far down.
constexpr float MapButtonOffset = 270.0f;
constexpr float MapButtonY = 32.0f;

float Length(glm::vec2 v)
{
    return std::sqrt(v.x * v.x + v.y * v.y);
}

} // namespace

std::string TouchControls::Button::ToString() const
{
    return Core::RecordText("Button")
        .Field("Label", Label)
        .Field("Verb", Verb ? std::string(Protocol::Messages::EnumName(*Verb)) : std::string("null"))
        .Field("Center", fmt::format("({}, {})", Center.x, Center.y))
        .Field("Radius", Radius)
        .Field("Pressed", Pressed)
        .Str();
}

// The edges must follow LayoutButtons: the top comes from "UP", 6 g above JUMP with radius 1.2 g,
// and the left from "F", 7.6 g left of it with radius g. The 2.6 u terms cover a circle of one
// unit around the resting look centre at 1.6 u. At 1920 by 1080, u is 108 and g 45.36, giving a
// top of about 375 and a left of about 1357.
TouchControls::Zone TouchControls::ReservedBottomRightZone(float width, float height)
{
    const float u = UnitShare * std::min(width, height);
    const float g = GridShare * u;
    return {std::min(height - 3.5f * u - 7.2f * g, height - 2.6f * u),
            std::min(width - 1.6f * u - 8.6f * g, width - 2.6f * u)};
}

// Rebuilds the list from scratch, so a tapped button's Pressed mark lasts until the next update.
// Needs m_unit to be set already. The order matters if circles overlap, as HitButton takes the
// first match.
void TouchControls::LayoutButtons(float width, float height)
{
    const float u = m_unit;
    const float g = GridShare * u;
    const glm::vec2 a{width - 1.6f * u, height - 3.5f * u};
    using V = InteractVerb;
    m_buttons.clear();
    m_buttons.push_back({std::string(JumpLabel), std::nullopt, a, 1.35f * g, m_jump.Active});
    if (ContextLabel)
        m_buttons.push_back({*ContextLabel, std::nullopt, a + glm::vec2(0.0f, -3.2f * g), 1.35f * g, false});
    // The shift of 2.6 g just clears the context button: its radius of 1.35 g and the 1.2 g of
    // "DN" add up to 2.55 g.
    if (LiftControlsShown) {
        // With the context button in its place above JUMP, "DN" moves right of it so both stay
        // reachable; alone it keeps that place.
        const glm::vec2 down = ContextLabel ? glm::vec2(2.6f * g, -3.2f * g) : glm::vec2(0.0f, -3.2f * g);
        m_buttons.push_back({std::string(LiftUpLabel), std::nullopt, a + glm::vec2(0.0f, -6.0f * g), 1.2f * g, false});
        m_buttons.push_back({std::string(LiftDownLabel), std::nullopt, a + down, 1.2f * g, false});
        m_buttons.push_back(
            {std::string(LiftGoLabel), std::nullopt, a + glm::vec2(-2.8f * g, -4.6f * g), 1.2f * g, false});
    }
    m_buttons.push_back({"E", V::Talk, a + glm::vec2(-3.4f * g, -0.4f * g), g, false});
    m_buttons.push_back({"B", V::Trade, a + glm::vec2(-5.9f * g, 1.1f * g), g, false});
    m_buttons.push_back({"F", V::Steal, a + glm::vec2(-7.6f * g, 3.4f * g), g, false});
    const glm::vec2 map{0.5f * width + MapButtonOffset, MapButtonY};
    m_buttons.push_back({std::string(MapLabel), std::nullopt, map, 0.9f * g, false});
    m_buttons.push_back({std::string(MinimapLabel), std::nullopt, map + glm::vec2(2.4f * g, 0.0f), 0.9f * g, false});
}

bool TouchControls::Holds(std::int32_t id) const
{
    return (m_stick.Active && m_stick.Id == id) || (m_look.Active && m_look.Id == id) ||
           (m_jump.Active && m_jump.Id == id);
}

bool TouchControls::Claimed(std::int32_t id) const
{
    return std::find(m_claimedIds.begin(), m_claimedIds.end(), id) != m_claimedIds.end();
}

bool TouchControls::HitButton(const TouchPoint& contact)
{
    const glm::vec2 p{contact.X, contact.Y};
    const auto hit = std::find_if(m_buttons.begin(), m_buttons.end(),
                                  [p](const Button& button) { return Length(p - button.Center) <= button.Radius; });
    if (hit == m_buttons.end())
        return false;
    Button& button = *hit;
    bool claim = true;
    // Verb buttons are recognised by their verb and the others by label, so a new button without a
    // verb needs its own branch here or it would act as JUMP.
    if (button.Verb)
        VerbQueue.push_back(*button.Verb);
    else if (button.Label == MapLabel)
        MapTapped = true;
    else if (button.Label == MinimapLabel)
        MinimapTapped = true;
    else if (ContextLabel && button.Label == *ContextLabel)
        ContextTapped = true;
    else if (LiftControlsShown && button.Label == LiftUpLabel)
        LiftUpTapped = true;
    else if (LiftControlsShown && button.Label == LiftDownLabel)
        LiftDownTapped = true;
    else if (LiftControlsShown && button.Label == LiftGoLabel)
        LiftGoTapped = true;
    else {
        // JUMP is held, not tapped.
        m_jump = {true, contact.Id, p};
        claim = false;
    }
    if (claim)
        m_claimedIds.push_back(contact.Id);
    button.Pressed = true;
    return true;
}

glm::vec2 TouchControls::StickVector(const Role& role, std::span<const TouchPoint> contacts) const
{
    // A framebuffer of zero size gives a unit of 0, which must not reach the division below.
    if (!role.Active || m_unit <= 0.0f)
        return glm::vec2(0.0f);
    const auto contact = std::find_if(contacts.begin(), contacts.end(),
                                      [&role](const TouchPoint& point) { return point.Id == role.Id; });
    if (contact == contacts.end())
        return glm::vec2(0.0f);
    // The offset is measured in units and capped at length 1 with its direction kept: with a unit
    // of 108, a contact 54 pixels right of the origin gives (0.5, 0) and one 216 pixels right
    // gives (1, 0).
    glm::vec2 v = (glm::vec2(contact->X, contact->Y) - role.Origin) / m_unit;
    const float length = Length(v);
    if (length > 1.0f)
        v /= length;
    return v;
}

void TouchControls::Update(std::span<const TouchPoint> contacts, float width, float height)
{
    m_unit = UnitShare * std::min(width, height);
    const glm::vec2 defaultStick{1.6f * m_unit, height - 1.6f * m_unit};
    const glm::vec2 defaultLook{width - 1.6f * m_unit, height - 1.6f * m_unit};
    LayoutButtons(width, height);

    m_activeIds.clear();
    for (const TouchPoint& contact : contacts)
        m_activeIds.push_back(contact.Id);
    const auto present = [this](std::int32_t id) {
        return std::find(m_activeIds.begin(), m_activeIds.end(), id) != m_activeIds.end();
    };
    // Releases come before new touches, so a role freed here can be taken by another contact in
    // the same update.
    for (Role* role : {&m_stick, &m_look, &m_jump})
        if (role->Active && !present(role->Id))
            *role = Role{};
    // Forgetting lifted ids lets a later touch with the same id tap again.
    std::erase_if(m_claimedIds, [&present](std::int32_t id) { return !present(id); });

    for (const TouchPoint& contact : contacts) {
        if (Holds(contact.Id) || Claimed(contact.Id))
            continue;
        // Buttons go first because the cluster reaches into the look area.
        if (HitButton(contact))
            continue;
        const glm::vec2 p{contact.X, contact.Y};
        // The middle strip from 45% to 55% of the width and the top 35% of the height start
        // neither role; a contact that slides out of them takes one with its position at that
        // moment as the origin.
        if (!m_stick.Active && p.x < StickZoneRight * width && p.y > ZonesTop * height)
            m_stick = {true, contact.Id, p};
        else if (!m_look.Active && p.x > LookZoneLeft * width && p.y > ZonesTop * height)
            m_look = {true, contact.Id, p};
    }

    const glm::vec2 stick = StickVector(m_stick, contacts);
    // Screen y grows downward, so the sign flips to make a push up mean forward.
    MoveVector = {stick.x, -stick.y};
    LookVector = StickVector(m_look, contacts);
    StickActive = m_stick.Active;
    LookActive = m_look.Active;
    JumpHeld = m_jump.Active;
    StickCenter = m_stick.Active ? m_stick.Origin : defaultStick;
    LookCenter = m_look.Active ? m_look.Origin : defaultLook;
}

} // namespace Kestrelmoor::Client
