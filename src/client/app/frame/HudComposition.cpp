/*
 * Turns plain values (screen size, yaw, feet position, flags, text) into quads and text runs
 * queued on the caller's `HudBatch`. Nothing is kept between calls, so every result depends on the
 * arguments alone. Where wording needs rules, it is built apart from the drawing: `BuildPrompts`
 * feeds `DrawActionPrompts`, `DebugLines` feeds `DrawDebugBlock`, and `GodBadgeText` serves both
 * the badge and the statistics. Two calls also change what they are given: `DrawToasts` expires
 * entries in the queue and `DrawToggleConfirmation` empties a message whose time is up. Boxes are
 * sized from the measured text, so measuring and drawing must use the same string and scale.
 */
#include "client/app/frame/HudComposition.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <fmt/format.h>
#include <glm/vec4.hpp>

#include "client/app/ToastQueue.hpp"
#include "client/input/TouchControls.hpp"
#include "client/map/WaypointState.hpp"
#include "client/map/WorldClockMath.hpp"
#include "client/scene/QuestClientState.hpp"
#include "client/text/HudText.hpp"
#include "client/ui/CompassMath.hpp"
#include "client/ui/HudGlyphs.hpp"
#include "core/IntMath.hpp"

namespace Kestrelmoor::Client {

namespace HudCompositionDetail {

constexpr float HalfPi = std::numbers::pi_v<float> / 2.0f;
constexpr glm::vec4 White{1.0f, 1.0f, 1.0f, 1.0f};

// Where an angle relative to the camera lands on the compass strip, from its centre.
float StripOffset(float relative)
{
    // Yaw grows toward west, which lies to the left when facing north, hence the negative divisor:
    // a relative angle of +pi/4 gives -110, and +pi/2 gives -220, the left end.
    return HudComposition::StripHalf * relative / -HalfPi;
}

// A label centred on x, kept within the strip.
float KeptOnStrip(float x, float centre, std::string_view text, float scale)
{
    const float w = HudText::Width(text, scale);
    const float left = centre - HudComposition::StripHalf;
    // The `std::max` keeps the upper bound from falling below the lower one, which `std::clamp`
    // does not allow; a label wider than the strip then starts at its left end. With centre 640, a
    // 100 pixel label at x = 850 would start at 800 and is pulled back to 760.
    return std::clamp(x - w / 2.0f, left, std::max(left, centre + HudComposition::StripHalf - w));
}

// A marker toward (x, z) from the feet: its x on screen and its opacity (0.35 when the point lies
// outside the strip's half circle and the marker sticks to its edge).
std::pair<float, float> MarkerPlace(const HudComposition::CompassInput& input, float centre, double x, double z)
{
    const double dx = x - static_cast<double>(input.Feet.x);
    const double dz = z - static_cast<double>(input.Feet.z);
    // Both differences are negated so that -z gives bearing 0 (north) and -x gives +pi/2 (west),
    // the same sense as the yaw it is compared with.
    const float bearing = static_cast<float>(std::atan2(-dx, -dz));
    const float d = CompassMath::Wrap(bearing - input.Yaw);
    // A point behind the camera goes past the strip's end and is pulled back to the edge on its
    // own side: 3 pi/4 gives -330, clamped to -216. Stopping at 216 instead of 220 leaves room for
    // half the marker's width.
    const float offset = std::clamp(StripOffset(d), -HudComposition::MarkerLimit, HudComposition::MarkerLimit);
    return {centre + offset, std::abs(d) <= HalfPi ? 1.0f : 0.35f};
}

} // namespace HudCompositionDetail

std::string_view HudComposition::CompassFrom(float yaw)
{
    static constexpr std::array<std::string_view, 8> Labels = {"N", "NW", "W", "SW", "S", "SE", "E", "NE"};
    const double turns = static_cast<double>(yaw) / (2.0 * std::numbers::pi);
    // Subtracting the floor brings negative yaws into the same turn: -pi/2 is -0.25 turns, which
    // becomes 0.75 and selects index 6, "E".
    double frac = turns - std::floor(turns);
    // A NaN or infinite yaw ends up here as NaN, and converting that to an integer would be
    // undefined, so it reads as north.
    if (!std::isfinite(frac))
        frac = 0.0;
    // Adding 0.5 centres each sector on its direction. The modulo closes the circle: 0.95 turns
    // gives 8.1, truncated to 8, which wraps to 0, "N".
    const auto index = static_cast<std::int64_t>(frac * 8.0 + 0.5) % 8;
    return Labels[static_cast<std::size_t>(index)];
}

void HudComposition::DrawCrosshair(HudBatch& hud, int width, int height)
{
    hud.Quad(static_cast<float>(width) / 2.0f - 2.0f, static_cast<float>(height) / 2.0f - 2.0f, 4.0f, 4.0f,
             {1.0f, 1.0f, 1.0f, 0.9f});
}

// Lays out from the top: the strip from y = 8 to 34, one text row per stop slot at 40, 56 and 72,
// and the waypoint's distance at 88. Marks are placed by their angle from the yaw, so they slide
// as the camera turns while the centre line stays put.
void HudComposition::DrawCompass(HudBatch& hud, int width, const CompassInput& input)
{
    using namespace HudCompositionDetail;
    const float c = static_cast<float>(width) / 2.0f;
    hud.Quad(c - StripHalf, 8.0f, 2.0f * StripHalf, 26.0f, {0.0f, 0.0f, 0.0f, 0.45f});
    hud.Quad(c - 1.0f, 8.0f, 2.0f, 26.0f, {1.0f, 1.0f, 1.0f, 0.85f});
    // The key hints sit outside the strip, which ends 220 pixels either side of the centre.
    hud.Text(c - 292.0f, 14.0f, "M MAP", 2.0f, {1.0f, 1.0f, 1.0f, 0.5f});
    hud.Text(c + 232.0f, 14.0f, "N MINI", 2.0f, {1.0f, 1.0f, 1.0f, 0.5f});

    for (const CompassMath::Heading& mark : CompassMath::Headings) {
        const float d = CompassMath::Wrap(mark.Radians - input.Yaw);
        if (std::abs(d) > HalfPi)
            continue;
        const float x = c + StripOffset(d);
        // One-letter headings are written out; the longer labels become a short tick in the lower
        // part of the strip.
        if (mark.Label.size() == 1) {
            // A letter that would stick out of the strip's ends is not drawn: beside the key hints
            // it would read as part of them ("M MAP W", "E N MINI").
            const float half = HudText::Width(mark.Label, 2.0f) / 2.0f;
            if (std::abs(x - c) + half <= StripHalf)
                hud.Text(x - half, 14.0f, mark.Label, 2.0f, {1.0f, 1.0f, 0.85f, 0.95f});
        } else
            hud.Quad(x - 1.0f, 26.0f, 2.0f, 6.0f, {1.0f, 1.0f, 1.0f, 0.4f});
    }

    if (input.Waypoint) {
        const auto [x, a] = MarkerPlace(input, c, input.Waypoint->first, input.Waypoint->second);
        // The marker's opacity factor scales the bar and the label alike, so a waypoint outside
        // the half circle dims as a whole.
        hud.Quad(x - 3.0f, 10.0f, 6.0f, 22.0f, {1.0f, 0.25f, 0.9f, 0.85f * a});
        const std::string label = "WPT " + WaypointState::DistanceLabel(WaypointState::DistanceVoxels(
                                               input.Feet, input.Waypoint->first, input.Waypoint->second));
        // The label follows the marker's x, including when the marker sticks to an edge, and is
        // then shifted inward so its text does not run past the strip.
        hud.Text(KeptOnStrip(x, c, label, 2.0f), 88.0f, label, 2.0f, {1.0f, 0.25f, 0.9f, a});
    }

    // Both tables are indexed by the position in `input.Stops`, so their order and size must match
    // that array: rail, metro, bus.
    static constexpr std::array<std::string_view, 3> Labels = {"RAIL", "METRO", "BUS"};
    static constexpr std::array<glm::vec3, 3> Colors = {glm::vec3{1.0f, 0.8f, 0.25f}, glm::vec3{1.0f, 0.5f, 0.25f},
                                                        glm::vec3{0.45f, 0.95f, 0.5f}};
    // The slot, not the number of stops drawn, sets the text row. A missing stop leaves its row
    // blank, and the others do not jump up or down.
    for (std::size_t slot = 0; slot < input.Stops.size(); ++slot) {
        const std::optional<StopMark>& stop = input.Stops[slot];
        if (!stop)
            continue;
        const auto [x, a] = MarkerPlace(input, c, stop->X, stop->Z);
        const glm::vec3& rgb = Colors[slot];
        hud.Quad(x - 2.0f, 10.0f, 4.0f, 22.0f, {rgb, 0.75f * a});
        const float distance = WaypointState::DistanceVoxels(input.Feet, stop->X, stop->Z);
        // Distances are in voxels, four to a metre: a metro stop 200 voxels away reads "METRO
        // 50M", while one 99 voxels away shows its name. Exactly 100 still shows the distance.
        const std::string text = distance < NameDistance
                                     ? HudText::UpperAscii(HudText::WithoutControls(stop->Name))
                                     : fmt::format("{} {:.0f}M", Labels[slot], static_cast<double>(distance) / 4.0);
        hud.Text(KeptOnStrip(x, c, text, 2.0f), 40.0f + 16.0f * static_cast<float>(slot), text, 2.0f, {rgb, a});
    }
}

// A level outside 1 to 3 gives an empty string even with noclip on, which `DrawGodBadge` takes as
// nothing to draw. The texts must keep their four-character "GOD " prefix, because `DebugLines`
// cuts it off by length.
std::string HudComposition::GodBadgeText(std::int32_t level, bool noclip)
{
    std::string text;
    switch (level) {
    case 1: text = "GOD FLY"; break;
    case 2: text = "GOD FLY+FAST"; break;
    case 3: text = "GOD FLY+SUPER"; break;
    default: return {};
    }
    if (noclip)
        text += " NOCLIP";
    return text;
}

void HudComposition::DrawGodBadge(HudBatch& hud, int width, std::int32_t level, bool noclip)
{
    const std::string text = GodBadgeText(level, noclip);
    if (text.empty())
        return;
    const float w = HudText::Width(text, 2.0f);
    const float W = static_cast<float>(width);
    // The box is 16 pixels wider than the text and ends 10 pixels from the right edge, so a longer
    // badge grows to the left.
    hud.Quad(W - w - 26.0f, 8.0f, w + 16.0f, 22.0f, {0.25f, 0.05f, 0.35f, 0.6f});
    hud.Text(W - w - 18.0f, 12.0f, text, 2.0f, {1.0f, 0.85f, 0.4f, 1.0f});
}

void HudComposition::DrawLoadingNotice(HudBatch& hud, int width, int height)
{
    const float cx = static_cast<float>(width) / 2.0f;
    const float cy = static_cast<float>(height) / 2.0f;
    // The box ends 26 pixels above the middle of the screen, which leaves the crosshair uncovered.
    hud.Quad(cx - 151.0f, cy - 70.0f, 302.0f, 44.0f, {0.0f, 0.0f, 0.0f, 0.6f});
    hud.Text(cx - 135.0f, cy - 58.0f, "LOADING AREA...", 3.0f, HudCompositionDetail::White);
}

// Fills each of the twelve lines whatever the state, with an "OFF" text where an optional part is
// absent, so a given fact stays on the same row. Positions are in voxels, with metres in brackets
// at four voxels each.
std::array<std::string, 12> HudComposition::DebugLines(const DebugFacts& f)
{
    const auto mib = [](std::int64_t bytes) { return static_cast<double>(bytes) / 1048576.0; };
    const glm::vec3& p = f.Feet;
    std::array<std::string, 12> lines;
    lines[0] = fmt::format("FPS {}", static_cast<std::int64_t>(f.FramesPerSecond));
    lines[1] = fmt::format("POS {:.1f} {:.1f} {:.1f} VOX ({:.1f}M {:.1f}M {:.1f}M)", p.x, p.y, p.z, p.x / 4.0f,
                           p.y / 4.0f, p.z / 4.0f);
    // Flooring twice keeps negative positions in the right chunk: -0.5 becomes voxel -1 and then
    // chunk -1, where truncation would give 0 and merge the chunks on both sides of the origin.
    const auto chunk = [](float v) {
        return Core::FloorDiv(static_cast<std::int64_t>(std::floor(static_cast<double>(v))), 32);
    };
    lines[2] = fmt::format("CHUNK {} {} {}", chunk(p.x), chunk(p.y), chunk(p.z));
    lines[3] = fmt::format("CHUNKS LOADED {} MESHED {} VISIBLE {}", f.ChunksLoaded, f.ChunksMeshed, f.ChunksVisible);
    lines[4] = fmt::format("SCHED Q {} PEND {} ENQ/S {:.0f} DEQ/S {:.0f} DITCH/S {:.0f} DONE/S {:.0f} FLUSHED {}",
                           f.SchedulerQueue, f.RendererPending, f.EnqueuedPerSecond, f.DequeuedPerSecond,
                           f.DitchedPerSecond, f.DonePerSecond, f.FlushedTotal);
    // The resident size is floored because the format would round it: 511.9 of 512 reads 511, and
    // the budget does not look reached too early.
    lines[5] = fmt::format("RESIDENT {:.0f}/{:.0f} MB KEPT {} EVICT {}", std::floor(mib(f.ResidentBytes)),
                           mib(f.BudgetBytes), f.Kept, f.Evicted);
    lines[6] = f.Vista ? fmt::format("FAR TILES {} VISIBLE {} VERTS {}K FOG {:.0f}-{:.0f}", f.Vista->Tiles,
                                     f.Vista->Visible, f.Vista->Vertices / 1000, f.Vista->FogStart, f.Vista->FogEnd)
                       : std::string("FAR VISTA OFF");
    lines[7] = fmt::format("VIEW DIST {} CHUNKS (--VIEW-DISTANCE)", f.ViewDistance);
    lines[8] = fmt::format("FACING {} YAW {:.0f}", CompassFrom(f.Yaw), f.Yaw * 57.2958f);
    // The time the sky shows: negative clocks wrap into the day as well.
    lines[9] = fmt::format("TIME {} ACTORS {}", WorldClockMath::FormatHhMm(f.ClockTicks), f.SceneActors + 1);
    lines[10] = f.Predictor
                    ? fmt::format("PREDICT {} VEH {}", f.Predictor->Vehicles, HudText::UpperAscii(f.Predictor->Stats))
                    : std::string("PREDICT OFF (SNAPSHOT INTERP)");
    std::string view = fmt::format("VIEW {} GOD ", f.FirstPerson ? "FIRST-PERSON" : "ORBIT");
    // Noclip is passed as false and appended separately below, so it is reported even at god level
    // 0, where the badge text is empty. `substr(4)` drops the "GOD " that the line already holds:
    // level 2 reads "GOD FLY+FAST".
    const std::string badge = GodBadgeText(f.GodLevel, false);
    view += badge.empty() ? std::string("OFF") : badge.substr(4);
    if (f.NoClip)
        view += " NOCLIP";
    view += f.Gamepad ? " PAD OK" : " PAD NONE";
    if (f.Loading)
        view += " LOADING";
    // An id of 0 means no vehicle is ridden. The unsigned cast prints a negative id as its bit
    // pattern instead of with a minus sign; 31 reads 0X0000001F.
    if (f.RiddenVehicleId != 0)
        view += fmt::format(" RIDING 0X{:08X}", static_cast<std::uint64_t>(f.RiddenVehicleId));
    lines[11] = std::move(view);
    return lines;
}

void HudComposition::DrawDebugBlock(HudBatch& hud, const std::array<std::string, 12>& lines)
{
    float widest = 0.0f;
    for (const std::string& line : lines)
        widest = std::max(widest, HudText::Width(line, 2.0f));
    hud.Quad(8.0f, 8.0f, widest + 12.0f, 226.0f, {0.0f, 0.0f, 0.0f, 0.45f});
    for (std::size_t j = 0; j < lines.size(); ++j)
        hud.Text(14.0f, 14.0f + 18.0f * static_cast<float>(j), lines[j], 2.0f, {1.0f, 1.0f, 0.85f, 1.0f});
}

// Starts from the same 0.18 of the height as `DrawToggleConfirmation`, so the two must change
// together. At height 1080 this gives 194 + 34 = 228; the first toast's box begins at 224, below
// the confirmation's, which ends at about 218.
float HudComposition::ToastTop(int height)
{
    // On a whole pixel, as the glyphs land.
    return std::floor(0.18f * static_cast<float>(height)) + 34.0f;
}

void HudComposition::DrawToasts(HudBatch& hud, int width, int height, ToastQueue& toasts, double now)
{
    // Expiry has to come before the count is taken, since the loop indexes `Shown()` with it.
    toasts.Expire(now);
    const std::size_t n = toasts.Shown().size();
    const float top = ToastTop(height);
    for (std::size_t i = 0; i < n; ++i) {
        // Control characters go before measuring, so that the box fits the text that is drawn.
        const std::string text = HudText::WithoutControls(toasts.Shown()[i].Text);
        const float w = HudText::Width(text, 2.0f);
        const float x = static_cast<float>(width) / 2.0f - w / 2.0f;
        const float y = top + static_cast<float>(i) * 22.0f;
        hud.Quad(x - 6.0f, y - 4.0f, w + 12.0f, 20.0f, {0.0f, 0.0f, 0.0f, 0.5f});
        hud.Text(x, y, text, 2.0f, HudCompositionDetail::White);
    }
}

// Yields at most two prompts: one for the shared action key and one for buying, which has its own
// key. Only the first matching action gets the shared key, so the order of the tests is the
// priority.
void HudComposition::BuildPrompts(const PromptInput& in, std::vector<Prompt>& prompts)
{
    prompts.clear();
    const std::string key = in.Touch ? "TAP" : "E";
    // Riding comes before the online test and always returns: a passenger sees "ALIGHT" while the
    // doors are open and otherwise no prompt.
    if (in.RidingVehicle) {
        if (in.VehicleDoorsOpen)
            prompts.push_back({in.Touch ? "TAP EXIT" : "E", "ALIGHT"});
        return;
    }
    if (!in.OnlineWithWorld)
        return;
    // A lift call in reach takes the key from a taxi, a quest, or a person to talk to, but not
    // from something boardable. With a boardable in reach as well, the usual order applies, in
    // which a taxi still comes first.
    if (!in.LiftCallNear || in.BoardableNear) {
        if (in.TaxiNear)
            prompts.push_back({key, "HAIL TAXI"});
        else if (in.BoardableNear)
            prompts.push_back({key, "BOARD"});
        else if (in.QuestVerb != 0)
            prompts.push_back({key, Scene::QuestClientState::PromptVerb(in.QuestVerb)});
        else if (!in.TalkCardOpen && in.PersonNear)
            prompts.push_back({key, "TALK"});
    } else {
        prompts.push_back({key, "CALL LIFT"});
    }
    // Buying may appear next to a quest or talk prompt, as in "TALK" followed by "BUY", but gives
    // way to lifts, taxis, boardables and an open talk card.
    if (!in.LiftCallNear && !in.TaxiNear && !in.BoardableNear && !in.TalkCardOpen && in.VendorNear)
        prompts.push_back({"B", "BUY"});
}

void HudComposition::DrawActionPrompts(HudBatch& hud, int width, int height, const std::vector<Prompt>& prompts)
{
    const std::size_t n = prompts.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::string text = prompts[i].Key + " \u2014 " + prompts[i].Action;
        const float w = HudText::Width(text, 2.5f);
        const float x = static_cast<float>(width) / 2.0f - w / 2.0f;
        // Counting from the end keeps the last prompt at a fixed place and stacks earlier ones
        // above it: at height 720, two prompts sit at 646 and 676.
        const float y = static_cast<float>(height) - 44.0f - static_cast<float>(n - i - 1) * 30.0f;
        hud.Quad(x - 12.0f, y - 8.0f, w + 24.0f, 30.0f, {0.0f, 0.0f, 0.0f, 0.55f});
        hud.Text(x, y, text, 2.5f, {0.75f, 0.95f, 1.0f, 1.0f});
    }
}

// Draws the help line at the bottom and the floor list at the right. Floors are numbered from 0,
// and a negative `CarFloor` matches no row, so the car's mark disappears while it moves.
void HudComposition::DrawLiftPanel(HudBatch& hud, int width, int height, const LiftPanelInput& in)
{
    const float W = static_cast<float>(width);
    const float H = static_cast<float>(height);
    const std::string title =
        in.CarFloor < 0 ? std::string("LIFT - MOVING") : fmt::format("LIFT - FLOOR {}", in.CarFloor);
    const std::string_view help = in.Touch ? "UP/DN PICK FLOOR - GO TO RIDE - WALK OUT WHEN DOORS OPEN"
                                           : "UP/DOWN PICK FLOOR - ENTER TO RIDE - WALK OUT WHEN DOORS OPEN";
    const float w = HudText::Width(help, 2.2f);
    hud.Quad(W / 2.0f - w / 2.0f - 12.0f, H - 52.0f, w + 24.0f, 30.0f, {0.0f, 0.0f, 0.0f, 0.55f});
    hud.Text(W / 2.0f - w / 2.0f, H - 44.0f, help, 2.2f, {1.0f, 0.95f, 0.6f, 1.0f});

    // A negative floor count is treated as none, leaving a panel with just its title.
    const std::int32_t n = std::max(in.Floors, 0);
    // Used for both measuring and drawing, so the panel's width always fits the rows as they
    // appear, marks included.
    const auto floorText = [&in](std::int32_t i) {
        std::string text = fmt::format("{} FLOOR {}", i == in.SelectedFloor ? ">" : " ", i);
        if (i == in.CarFloor)
            text += "  <CAR>";
        return text;
    };
    // The list is 180 pixels wide, 20 from the right edge; a wider line (the title, a high floor
    // with the car's mark) widens it leftwards, so nothing runs past the panel or the screen.
    float widest = HudText::Width(title, 2.2f);
    for (std::int32_t i = 0; i < n; ++i)
        widest = std::max(widest, HudText::Width(floorText(i), 2.0f));
    const float boxWidth = std::max(180.0f, widest + 20.0f);
    const float x0 = W - 10.0f - boxWidth;
    // Centres the panel vertically: with 5 floors at height 720, y0 is 290 and the box runs from
    // 282 to 438, with its middle at 360.
    const float y0 = H / 2.0f - (20.0f * static_cast<float>(n) + 40.0f) / 2.0f;
    hud.Quad(x0 - 10.0f, y0 - 8.0f, boxWidth, 20.0f * static_cast<float>(n) + 56.0f, {0.05f, 0.08f, 0.2f, 0.8f});
    hud.Text(x0, y0, title, 2.2f, {0.85f, 0.95f, 1.0f, 1.0f});
    // Runs from the highest floor down, so the list reads like a building with floor 0 at the
    // bottom.
    for (std::int32_t i = n - 1; i >= 0; --i) {
        const float y = y0 + 30.0f + static_cast<float>(n - 1 - i) * 20.0f;
        const bool selected = i == in.SelectedFloor;
        if (selected)
            hud.Quad(x0 - 4.0f, y - 3.0f, boxWidth - 30.0f, 18.0f, {0.9f, 0.8f, 0.3f, 0.35f});
        hud.Text(x0, y, floorText(i), 2.0f,
                 selected ? glm::vec4{1.0f, 0.95f, 0.5f, 1.0f} : glm::vec4{0.8f, 0.85f, 0.95f, 0.9f});
    }
}

// Doubling the seconds left and clamping gives full opacity until half a second remains; 0.25 s
// left gives 0.5, and a time past expiry gives 0.
float HudComposition::ToggleAlpha(double expiresAt, double now)
{
    return static_cast<float>(std::clamp((expiresAt - now) * 2.0, 0.0, 1.0));
}

void HudComposition::DrawGamepadPromptBar(HudBatch& hud, int width, int height, std::span<const GamepadPrompt> prompts)
{
    HudGlyphs::DrawCenteredBar(hud, static_cast<float>(width), static_cast<float>(height) - 40.0f, 2.0f, prompts);
}

void HudComposition::DrawToggleConfirmation(HudBatch& hud, int width, int height, HudToggleMessage& message, double now)
{
    // Clearing the text makes `ShownAt` stay false until the next `Show`, whatever time is passed.
    if (!message.ShownAt(now)) {
        message.Text.clear();
        return;
    }
    const float a = ToggleAlpha(message.ExpiresAt, now);
    const std::string text = HudText::WithoutControls(message.Text);
    const float w = HudText::Width(text, 2.5f);
    const float x = static_cast<float>(width) / 2.0f - w / 2.0f;
    const float y = 0.18f * static_cast<float>(height);
    hud.Quad(x - 14.0f, y - 10.0f, w + 28.0f, 34.0f, {0.0f, 0.0f, 0.0f, 0.55f * a});
    hud.Text(x, y, text, 2.5f, {1.0f, 1.0f, 1.0f, a});
}

void HudComposition::DrawTouchUi(HudBatch& hud, const TouchControls& controls)
{
    constexpr glm::vec4 base{1.0f, 1.0f, 1.0f, 0.14f};
    constexpr glm::vec4 active{1.0f, 0.95f, 0.6f, 0.75f};
    constexpr glm::vec4 knob{1.0f, 1.0f, 1.0f, 0.45f};
    const float r = controls.Unit();
    const auto stick = [&](glm::vec2 centre, glm::vec2 deflection, bool touched) {
        hud.Quad(centre.x - r, centre.y - r, 2.0f * r, 2.0f * r, base);
        // The knob travels 0.7 of the stick's half size and is itself 0.32 of it from middle to
        // edge, so a deflection of 1 along an axis brings its edge to 1.02, barely past the base.
        const glm::vec2 k = centre + deflection * 0.7f * r;
        hud.Quad(k.x - 0.32f * r, k.y - 0.32f * r, 0.64f * r, 0.64f * r, touched ? active : knob);
    };
    // The move vector has y up; on screen the knob follows the finger.
    stick(controls.StickCenter, {controls.MoveVector.x, -controls.MoveVector.y}, controls.StickActive);
    // The look vector is passed unflipped, so here its y is taken as growing downward, unlike the
    // move vector's.
    stick(controls.LookCenter, controls.LookVector, controls.LookActive);
    for (const TouchControls::Button& button : controls.Buttons()) {
        const glm::vec2 c = button.Center;
        hud.Quad(c.x - button.Radius, c.y - button.Radius, 2.0f * button.Radius, 2.0f * button.Radius,
                 button.Pressed ? active : base);
        // Centres by character count, 6 pixels to the left for each: a four-character label starts
        // 24 pixels left of the button's centre.
        hud.Text(c.x - static_cast<float>(HudText::Length(button.Label)) * 6.0f, c.y - 7.0f, button.Label, 2.0f,
                 {1.0f, 1.0f, 1.0f, 0.9f});
    }
}

} // namespace Kestrelmoor::Client
