/*
 * Draws HUD parts into an in-memory batch and reads back the solid boxes and text runs to check
 * positions, sizes, colours and wording, while text and prompt lists that need no drawing are
 * compared directly. Text runs are picked by their scale, and a character takes 6 pixels times
 * that scale: 12 at 2.0, 13.2 at 2.2 and 15 at 2.5, which is where most widths in the expectations
 * come from. Y grows down the screen. The drawing of toasts and of the toggle message also changes
 * the state passed in, so those tests build fresh state for each case and look at it after the
 * draw.
 */
#include "client/app/frame/HudComposition.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/Pi.hpp"
#include "client/app/ToastQueue.hpp"
#include "client/input/TouchControls.hpp"
#include "client/ui/HudBatchProbe.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::BatchQuad;
using Tests::Pi;
using Tests::QuadsOf;
using Tests::TestBatch;
using Tests::TextRunsOf;
using Tests::TextsOf;

// The solid boxes of a batch with that width and height.
std::vector<BatchQuad> BoxesSized(const HudBatch& batch, float w, float h)
{
    std::vector<BatchQuad> out;
    // Sizes are compared exactly, without a tolerance, so this suits boxes whose sizes are whole
    // pixels. Callers use the size as the box's identity: 6 x 22 finds the waypoint marker, 4 x 22
    // a stop's tick.
    for (const BatchQuad& q : QuadsOf(batch))
        if (q.IsSolid() && q.W == w && q.H == h)
            out.push_back(q);
    return out;
}

// Yaw grows to the left, so a quarter turn up from north is west. Each heading owns 45 degrees
// centred on itself, which puts the border between NW (45) and W (90) at 67.5 degrees, or 3 Pi /
// 8; the two cases 0.01 to either side pin it. Yaws beyond a full turn, of both signs, must wrap
// first.
TEST(HudCompositionTest, CompassFromNamesTheNearestOfTheEightHeadings)
{
    const struct {
        float Yaw;
        std::string_view Expected;
    } cases[] = {
        {0.0f, "N"},
        {Pi / 2.0f, "W"},
        {-Pi / 2.0f, "E"},
        {3.0f * Pi / 8.0f + 0.01f, "W"},
        {3.0f * Pi / 8.0f - 0.01f, "NW"},
        {Pi, "S"},
        {-Pi / 4.0f, "NE"},
        {2.0f * Pi + 0.1f, "N"},
        {-2.0f * Pi - Pi / 2.0f, "E"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HudComposition::CompassFrom(c.Yaw), c.Expected) << c.Yaw;
}

// The strip reaches 220 pixels to either side of the centre for a quarter turn, and the marker's
// centre is held within 216, so that its 6 pixel width ends at 219. Due west would fall on -220
// and is pulled in to -216, yet keeps its full alpha, because only a waypoint behind the camera is
// faded to 0.35.
TEST(HudCompositionTest, TheWaypointMarkerSticksToTheStripEdgeFaintlyWhenBehind)
{
    // Camera yaw 0 looks north (-z). From the feet at the origin, 100 voxels ahead, a little to
    // either side behind, and exactly to the west (the strip's left end).
    const struct {
        const char* Name;
        std::pair<double, double> Waypoint;
        float Offset;
        float Alpha;
    } cases[] = {
        {"ahead", {0.0, -100.0}, 0.0f, 1.0f},
        {"behind, a little east", {0.5, 100.0}, 216.0f, 0.35f},
        {"behind, a little west", {-0.5, 100.0}, -216.0f, 0.35f},
        {"west", {-100.0, 0.0}, -216.0f, 1.0f},
    };
    const int width = 1280;
    for (const auto& c : cases) {
        TestBatch batch;
        HudComposition::CompassInput input;
        input.Waypoint = c.Waypoint;
        HudComposition::DrawCompass(batch, width, input);
        const std::vector<BatchQuad> markers = BoxesSized(batch, 6.0f, 22.0f);
        ASSERT_EQ(markers.size(), 1u) << c.Name;
        // The marker is 6 wide, so X + 3 is its centre. Its own alpha of 0.85 is multiplied by the
        // fade: 0.85 x 0.35 = 0.2975 when behind.
        EXPECT_NEAR(markers[0].X + 3.0f, 640.0f + c.Offset, 0.01f) << c.Name;
        EXPECT_NEAR(markers[0].Color.a, 0.85f * c.Alpha, 1e-5f) << c.Name;
        // The checks below run only for a text run in the label's row, so without this flag a
        // missing label would pass unnoticed.
        bool labelled = false;
        for (const Tests::TextRun& run : TextRunsOf(batch, 2.0f))
            if (run.Y == 88.0f) {
                labelled = true;
                // At 4 voxels to the metre, 100 voxels read as 25M. The half voxel sideways in the
                // two cases behind changes the distance too little to show.
                EXPECT_EQ(run.Text, "WPT 25M") << c.Name;
                // Kept within the strip.
                EXPECT_GE(run.X, 640.0f - 220.0f) << c.Name;
                // The label has seven characters of 12 pixels, 84 in all. Centred on a marker at
                // 640 + 216 it would end at 898, past the strip's end at 860, so near the ends it
                // has to be moved inwards.
                EXPECT_LE(run.X + 7.0f * 12.0f, 640.0f + 220.0f) << c.Name;
                EXPECT_NEAR(run.Color.a, c.Alpha, 1e-5f) << c.Name;
            }
        EXPECT_TRUE(labelled) << c.Name;
    }
}

// A quarter turn maps to 220 pixels, so 0.2 radians move everything by about 28. Turning further
// left (yaw + 0.2) slides W right to 528 and brings S in at 308; turning back slides W left to 472
// and brings N in at 692.
TEST(HudCompositionTest, TheHeadingLettersAndTicksFollowTheYaw)
{
    // Facing west: W at the centre, south to the left, north to the right, NW and SW as ticks. A
    // letter is drawn only while it lies wholly on the strip: facing due west, S and N stand on the
    // strip's ends, right beside the key hints, and are left out.
    const float shifted = 220.0f * 0.2f / (Pi / 2.0f);
    const struct {
        float Yaw;
        std::vector<std::pair<float, std::string>> Letters;
    } cases[] = {
        {Pi / 2.0f, {{500.0f, "W"}}},
        {Pi / 2.0f + 0.2f, {{280.0f + shifted, "S"}, {500.0f + shifted, "W"}}},
        {Pi / 2.0f - 0.2f, {{500.0f - shifted, "W"}, {720.0f - shifted, "N"}}},
    };
    for (const auto& c : cases) {
        TestBatch batch;
        HudComposition::CompassInput input;
        input.Yaw = c.Yaw;
        HudComposition::DrawCompass(batch, 1000, input);
        std::vector<std::pair<float, std::string>> letters;
        // The heading letters are the one-character runs in the row at 14. The length test keeps
        // longer texts, such as the key hints, out of the list.
        for (const Tests::TextRun& run : TextRunsOf(batch, 2.0f))
            if (run.Y == 14.0f && run.Text.size() == 1) {
                // Half a 12 pixel glyph is added to get the letter's centre, which is what the
                // expected table holds.
                letters.emplace_back(run.X + 6.0f, run.Text);
                EXPECT_GE(run.X, 500.0f - 220.0f) << c.Yaw;
                EXPECT_LE(run.X + 12.0f, 500.0f + 220.0f) << c.Yaw;
            }
        // Sorting by position puts the letters in the table's left-to-right order, so the
        // comparison does not depend on the order in which they are drawn.
        std::sort(letters.begin(), letters.end());
        ASSERT_EQ(letters.size(), c.Letters.size()) << c.Yaw;
        for (std::size_t i = 0; i < letters.size(); ++i) {
            EXPECT_EQ(letters[i].second, c.Letters[i].second) << c.Yaw;
            // Glyphs land on whole pixels.
            EXPECT_NEAR(letters[i].first, c.Letters[i].first, 0.51f) << c.Yaw;
        }
        EXPECT_EQ(TextsOf(batch, 2.0f).front(), "M MAP");
    }
    TestBatch batch;
    HudComposition::CompassInput input;
    input.Yaw = Pi / 2.0f;
    HudComposition::DrawCompass(batch, 1000, input);
    // NW and SW lie 45 degrees from the centre, half of the strip's quarter turn, so both 2 x 6
    // ticks fall well inside it, 110 pixels to either side.
    EXPECT_EQ(BoxesSized(batch, 2.0f, 6.0f).size(), 2u);
}

// A stop 99 voxels away shows its name in capitals and one at 101 its distance, so the switch lies
// between them. Distances are shown in whole metres: 101 / 4 = 25.25 reads as 25M.
TEST(HudCompositionTest, StopsNearerThanAHundredVoxelsShowTheirNames)
{
    const struct {
        double Distance;
        std::string Expected;
    } cases[] = {
        {99.0, "KESTREL QUAY"},
        {101.0, "BUS 25M"},
        {400.0, "BUS 100M"},
    };
    for (const auto& c : cases) {
        TestBatch batch;
        HudComposition::CompassInput input;
        // With the yaw left at 0, a stop at negative z is dead ahead, so its tick belongs at the
        // centre, 640. Slot 2 is filled and the others stay unset; its label sits two rows of 16
        // below 40, at 72.
        input.Stops[2] = HudComposition::StopMark{"Kestrel Quay", 0.0, -c.Distance};
        HudComposition::DrawCompass(batch, 1280, input);
        std::vector<std::string> texts;
        for (const Tests::TextRun& run : TextRunsOf(batch, 2.0f))
            if (run.Y == 40.0f + 16.0f * 2.0f) {
                texts.push_back(run.Text);
                EXPECT_NEAR(run.Color.g, 0.95f, 1e-6f);
            }
        // Comparing the whole list also proves that the row holds a single label, so the name and
        // the distance are not shown together.
        EXPECT_EQ(texts, std::vector<std::string>{c.Expected}) << c.Distance;
        const std::vector<BatchQuad> ticks = BoxesSized(batch, 4.0f, 22.0f);
        ASSERT_EQ(ticks.size(), 1u);
        EXPECT_NEAR(ticks[0].X + 2.0f, 640.0f, 0.01f);
        EXPECT_NEAR(ticks[0].Color.a, 0.75f, 1e-6f);
    }
    // Without a nearest stop a slot draws nothing.
    TestBatch empty;
    HudComposition::DrawCompass(empty, 1280, {});
    EXPECT_TRUE(BoxesSized(empty, 4.0f, 22.0f).empty());
}

// Levels 1 to 3 have a text; level 0 and the out-of-range 4 give an empty one, and noclip alone
// does not bring up the badge. An empty text must draw nothing at all, not even the box.
TEST(HudCompositionTest, TheGodBadgeNamesTheLevelAndNoclip)
{
    const struct {
        std::int32_t Level;
        bool NoClip;
        std::string Expected;
    } cases[] = {
        {0, false, ""},
        {0, true, ""},
        {1, false, "GOD FLY"},
        {2, false, "GOD FLY+FAST"},
        {3, true, "GOD FLY+SUPER NOCLIP"},
        {4, false, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HudComposition::GodBadgeText(c.Level, c.NoClip), c.Expected) << c.Level;
        TestBatch batch;
        HudComposition::DrawGodBadge(batch, 1280, c.Level, c.NoClip);
        if (c.Expected.empty()) {
            EXPECT_EQ(batch.VertexCount(), 0u);
            continue;
        }
        // The box is the text plus 8 pixels on both sides and ends 10 pixels from the right edge.
        // "GOD FLY" is 84 wide, so the box is 100 wide and starts at 1170, and the text starts at
        // 1178.
        const float w = static_cast<float>(c.Expected.size()) * 12.0f;
        const std::vector<BatchQuad> box = BoxesSized(batch, w + 16.0f, 22.0f);
        ASSERT_EQ(box.size(), 1u);
        EXPECT_EQ(box[0].X, 1280.0f - w - 26.0f);
        EXPECT_EQ(TextRunsOf(batch, 2.0f).at(0).X, 1280.0f - w - 18.0f);
    }
}

// The inputs are chosen to show how each number is cut. The frame rate is truncated (59.7 gives
// 59) while the scheduler rates are rounded (11.6 gives 12, 0.4 gives 0). Positions are also shown
// in metres, a quarter of the voxels. With 32 voxels to a chunk, z = -37.5 must be floored to
// chunk -2; truncation towards zero would give -1.
TEST(HudCompositionTest, TheTwelveDebugLinesOfAFixedState)
{
    HudComposition::DebugFacts f;
    f.FramesPerSecond = 59.7f;
    f.Feet = {100.5f, 64.0f, -37.5f};
    f.ChunksLoaded = 410;
    f.ChunksMeshed = 400;
    f.ChunksVisible = 120;
    f.SchedulerQueue = 7;
    f.RendererPending = 10;
    f.EnqueuedPerSecond = 12.4;
    f.DequeuedPerSecond = 11.6;
    f.DitchedPerSecond = 0.4;
    f.DonePerSecond = 9.4;
    f.FlushedTotal = 3;
    // This is 300.5 MB, which the resident line shows as 300.
    f.ResidentBytes = 300 * 1048576 + 524288;
    // The operand is made 64 bits wide before the shift, because 6 << 30 does not fit a 32-bit
    // int. It comes to 6144 MB.
    f.BudgetBytes = std::int64_t{6} << 30;
    f.Kept = 12;
    f.Evicted = 5;
    f.Vista = HudComposition::DebugFacts::FarVista{64, 20, 123456, 2600.0f, 4200.0f};
    f.ViewDistance = 20;
    f.Yaw = Pi / 2.0f;
    f.ClockTicks = -5400; // nine minutes before midnight
    // The line shows one more than this count: 3 gives ACTORS 4, and the default facts further
    // down give ACTORS 1.
    f.SceneActors = 3;
    f.Predictor = HudComposition::DebugFacts::Prediction{5, "ok 3 stale 1"};
    f.GodLevel = 2;
    f.NoClip = true;
    f.Gamepad = true;
    f.Loading = true;
    f.RiddenVehicleId = 0x1234ABCD;
    std::string joined;
    for (const std::string& line : HudComposition::DebugLines(f))
        joined += line + "\n";
    // Joining the lines with a newline after each lets one comparison cover their order and their
    // wording. The predictor's lower-case text comes out in capitals, like the vehicle id's hex
    // digits and its 0X.
    EXPECT_EQ(joined, "FPS 59\n"
                      "POS 100.5 64.0 -37.5 VOX (25.1M 16.0M -9.4M)\n"
                      "CHUNK 3 2 -2\n"
                      "CHUNKS LOADED 410 MESHED 400 VISIBLE 120\n"
                      "SCHED Q 7 PEND 10 ENQ/S 12 DEQ/S 12 DITCH/S 0 DONE/S 9 FLUSHED 3\n"
                      "RESIDENT 300/6144 MB KEPT 12 EVICT 5\n"
                      "FAR TILES 64 VISIBLE 20 VERTS 123K FOG 2600-4200\n"
                      "VIEW DIST 20 CHUNKS (--VIEW-DISTANCE)\n"
                      "FACING W YAW 90\n"
                      "TIME 23:51 ACTORS 4\n"
                      "PREDICT 5 VEH OK 3 STALE 1\n"
                      "VIEW ORBIT GOD FLY+FAST NOCLIP PAD OK LOADING RIDING 0X1234ABCD\n");

    // Without a far vista, a predictor, god mode or a pad.
    HudComposition::DebugFacts bare;
    bare.FirstPerson = true;
    const std::array<std::string, 12> lines = HudComposition::DebugLines(bare);
    EXPECT_EQ(lines[6], "FAR VISTA OFF");
    EXPECT_EQ(lines[10], "PREDICT OFF (SNAPSHOT INTERP)");
    EXPECT_EQ(lines[11], "VIEW FIRST-PERSON GOD OFF PAD NONE");
    EXPECT_EQ(lines[9], "TIME 00:00 ACTORS 1");
}

// A day has 864000 ticks, an hour 36000 and a minute 600. C++'s % keeps the sign of a negative
// dividend, so the wrap has to bring the result back into the day: -1 becomes 863999, which is
// 23:59, and a whole day back, -864000, becomes 0 and not 24:00.
TEST(HudCompositionTest, TheTimeLineShowsTheClockWrappedIntoTheDayForAnySign)
{
    const struct {
        std::int64_t Ticks;
        std::string Expected;
    } cases[] = {
        {0, "00:00"},       {864000 + 12 * 36000 + 30 * 600, "12:30"},
        {863999, "23:59"},  {-1, "23:59"},
        {-5400, "23:51"},   {-864000 * 3 - 600, "23:59"},
        {-864000, "00:00"},
    };
    for (const auto& c : cases) {
        HudComposition::DebugFacts f;
        f.ClockTicks = c.Ticks;
        EXPECT_EQ(HudComposition::DebugLines(f)[9], "TIME " + c.Expected + " ACTORS 1") << c.Ticks;
    }
}

// One line is made longer than the rest, and not the first or the last, so the width has to come
// from a search over all of them. Ten characters of 12 pixels plus 6 of padding on both sides give
// 132.
TEST(HudCompositionTest, TheDebugBlockIsAsWideAsItsWidestLine)
{
    TestBatch batch;
    std::array<std::string, 12> lines;
    lines.fill("AB");
    lines[4] = "ABCDEFGHIJ";
    HudComposition::DrawDebugBlock(batch, lines);
    const std::vector<BatchQuad> quads = QuadsOf(batch);
    ASSERT_FALSE(quads.empty());
    // The background must be the first quad in the batch, so that the text is drawn over it.
    EXPECT_EQ(quads[0].X, 8.0f);
    EXPECT_EQ(quads[0].Y, 8.0f);
    EXPECT_EQ(quads[0].W, 10.0f * 12.0f + 12.0f);
    EXPECT_EQ(quads[0].H, 226.0f);
    const std::vector<Tests::TextRun> runs = TextRunsOf(batch, 2.0f);
    ASSERT_EQ(runs.size(), 12u);
    // Rows are 18 apart from 14, so the twelfth starts at 212 and the box, from 8 to 234, still
    // encloses it.
    EXPECT_EQ(runs[11].Y, 14.0f + 18.0f * 11.0f);
    EXPECT_EQ(runs[4].Text, "ABCDEFGHIJ");
}

// The queue keeps at most eight toasts, and each lasts six seconds from its push. Nine pushes at
// 0, 0.5 and so on to 4.0 leave those from 0.5 on; at 7.2 the ones pushed before 1.2 are gone too,
// which leaves six.
TEST(HudCompositionTest, ToastsStackUnderTheCompassCentredTheNewestLowestAndExpiredOnesGo)
{
    const int width = 1280;
    const int height = 720;
    const float top = 129.0f + 34.0f; // 0.18 H, on a whole pixel
    EXPECT_EQ(HudComposition::ToastTop(height), top);
    const struct {
        const char* Name;
        double Now;
        std::size_t Shown;
    } cases[] = {
        {"eight of nine pushed", 5.0, 8},
        // The first was pushed out by the ninth; the next two (pushed at 0.5 and 1.0) have expired.
        {"after six seconds", 7.2, 6},
    };
    for (const auto& c : cases) {
        ToastQueue toasts;
        for (int i = 0; i < 9; ++i)
            toasts.Push("toast " + std::to_string(i), 0.5 * i);
        TestBatch batch;
        HudComposition::DrawToasts(batch, width, height, toasts, c.Now);
        // Shown() takes no time, so it can only report the smaller number once the draw has
        // removed the expired toasts. It therefore has to be read after DrawToasts.
        EXPECT_EQ(toasts.Shown().size(), c.Shown) << c.Name;
        const std::vector<Tests::TextRun> runs = TextRunsOf(batch, 2.0f);
        ASSERT_EQ(runs.size(), c.Shown) << c.Name;
        EXPECT_EQ(runs.back().Text, "TOAST 8") << c.Name;
        EXPECT_EQ(runs.front().Y, top) << c.Name;
        // Rows are 22 apart and the oldest remaining toast stays at the top, so the stack closes
        // up when older ones go: the newest is at 163 + 7 x 22 = 317 with eight toasts and at 273
        // with six.
        EXPECT_EQ(runs.back().Y, top + static_cast<float>(c.Shown - 1) * 22.0f) << c.Name;
        // "TOAST N": seven characters centred on the screen.
        EXPECT_EQ(runs.front().X, 640.0f - 7.0f * 12.0f / 2.0f);
    }
    ToastQueue eight;
    // Equal texts pushed at the same moment must stay eight separate toasts, each with its own
    // box.
    for (int i = 0; i < 8; ++i)
        eight.Push("t", 0.0);
    TestBatch batch;
    HudComposition::DrawToasts(batch, width, height, eight, 1.0);
    // A one-letter toast is 12 wide plus 6 of padding on both sides, so its box is 24 x 20, starts
    // 12 left of the centre and 4 above its text.
    const std::vector<BatchQuad> boxes = BoxesSized(batch, 12.0f + 12.0f, 20.0f);
    ASSERT_EQ(boxes.size(), 8u);
    EXPECT_EQ(boxes.front().Y + 4.0f, top);
    EXPECT_EQ(boxes.back().Y + 4.0f, top + 154.0f);
    EXPECT_EQ(boxes.back().X, 640.0f - 6.0f - 6.0f);
}

// Riding is decided first: it offers ALIGHT when the doors are open, even offline, and otherwise
// nothing, whatever is near. On foot, being offline gives an empty list. After that one action
// wins, in the order taxi, boarding, lift call, quest, talk. BUY can join a quest or talk prompt
// but not the three before them, and an open talk card removes TALK and BUY but not a quest
// action.
TEST(HudCompositionTest, ThePromptsFollowTheirPriorities)
{
    using P = HudComposition::Prompt;
    HudComposition::PromptInput online;
    online.OnlineWithWorld = true;
    // Each case starts from a copy of the online input and states only what differs, so one case's
    // changes cannot leak into the next.
    const auto with = [&](auto change) {
        HudComposition::PromptInput in = online;
        change(in);
        return in;
    };
    const struct {
        const char* Name;
        HudComposition::PromptInput Input;
        std::vector<P> Expected;
    } cases[] = {
        {"offline, a person near", with([](auto& in) { in.OnlineWithWorld = false, in.PersonNear = true; }), {}},
        {"nothing near", online, {}},
        {"riding with closed doors", with([](auto& in) { in.RidingVehicle = true, in.TaxiNear = true; }), {}},
        {"riding with open doors",
         with([](auto& in) { in.RidingVehicle = true, in.VehicleDoorsOpen = true; }),
         {{"E", "ALIGHT"}}},
        {"riding with open doors, offline",
         with([](auto& in) { in.OnlineWithWorld = false, in.RidingVehicle = true, in.VehicleDoorsOpen = true; }),
         {{"E", "ALIGHT"}}},
        {"riding on touch",
         with([](auto& in) { in.Touch = true, in.RidingVehicle = true, in.VehicleDoorsOpen = true; }),
         {{"TAP EXIT", "ALIGHT"}}},
        {"taxi before boarding",
         with([](auto& in) { in.TaxiNear = true, in.BoardableNear = true; }),
         {{"E", "HAIL TAXI"}}},
        {"boarding on touch", with([](auto& in) { in.Touch = true, in.BoardableNear = true; }), {{"TAP", "BOARD"}}},
        {"boarding before the lift",
         with([](auto& in) { in.LiftCallNear = true, in.BoardableNear = true; }),
         {{"E", "BOARD"}}},
        {"the lift call",
         with([](auto& in) { in.LiftCallNear = true, in.PersonNear = true, in.VendorNear = true; }),
         {{"E", "CALL LIFT"}}},
        {"the quest before talking",
         with([](auto& in) { in.QuestVerb = 1, in.PersonNear = true; }),
         {{"E", "ASK ABOUT WORK"}}},
        {"talking", with([](auto& in) { in.PersonNear = true; }), {{"E", "TALK"}}},
        {"talking to a vendor",
         with([](auto& in) { in.PersonNear = true, in.VendorNear = true; }),
         {{"E", "TALK"}, {"B", "BUY"}}},
        {"the card open",
         with([](auto& in) { in.TalkCardOpen = true, in.PersonNear = true, in.VendorNear = true; }),
         {}},
        {"a taxi by a vendor",
         with([](auto& in) { in.TaxiNear = true, in.PersonNear = true, in.VendorNear = true; }),
         {{"E", "HAIL TAXI"}}},
        {"collecting while the card is open",
         with([](auto& in) { in.QuestVerb = 2, in.TalkCardOpen = true, in.PersonNear = true; }),
         {{"E", "COLLECT THE FLOUR"}}},
        {"handing over on touch",
         with([](auto& in) { in.Touch = true, in.QuestVerb = 3; }),
         {{"TAP", "HAND OVER THE FLOUR"}}},
        {"talking on touch", with([](auto& in) { in.Touch = true, in.PersonNear = true; }), {{"TAP", "TALK"}}},
        {"a bus by a lift door and a vendor",
         with([](auto& in) {
             // Everything below boarding is offered at once here, and BUY must vanish together
             // with the lift call and the talk.
             in.LiftCallNear = true, in.BoardableNear = true, in.PersonNear = true, in.VendorNear = true;
         }),
         {{"E", "BOARD"}}},
        {"a vendor with the quest at hand",
         with([](auto& in) { in.QuestVerb = 1, in.PersonNear = true, in.VendorNear = true; }),
         {{"E", "ASK ABOUT WORK"}, {"B", "BUY"}}},
    };
    // The vector starts with a leftover entry and is reused for all the cases, so BuildPrompts has
    // to replace its contents. If it only appended, the first case would already fail.
    std::vector<P> prompts{{"stale", "entry"}};
    for (const auto& c : cases) {
        HudComposition::BuildPrompts(c.Input, prompts);
        EXPECT_EQ(prompts, c.Expected) << c.Name;
    }
}

// The last prompt sits 44 pixels above the bottom, at 676, and the one before it 30 higher, at
// 646, so a longer list grows upwards. Eight characters of 15 pixels are 120 wide and start at
// 580.
TEST(HudCompositionTest, PromptsAreCentredAboveTheBottomTheLastLowest)
{
    TestBatch batch;
    HudComposition::DrawActionPrompts(batch, 1280, 720, {{"E", "TALK"}, {"B", "BUY"}});
    const std::vector<Tests::TextRun> runs = TextRunsOf(batch, 2.5f);
    ASSERT_EQ(runs.size(), 2u);
    // "E — TALK": eight code units; the dash has no glyph and draws the blank cell.
    EXPECT_EQ(runs[0].Text, "E ~ TALK");
    EXPECT_EQ(runs[0].X, 640.0f - 8.0f * 15.0f / 2.0f);
    EXPECT_EQ(runs[0].Y, 720.0f - 44.0f - 30.0f);
    EXPECT_EQ(runs[1].Text, "B ~ BUY");
    EXPECT_EQ(runs[1].Y, 720.0f - 44.0f);
}

// Floors are numbered from 0 and listed from the highest down, so five floors run from 4 to 0. The
// third value is the floor where the car stands; -1 means it is moving, and then no row carries
// the car mark.
TEST(HudCompositionTest, TheLiftPanelListsTheFloorsFromTheTop)
{
    const struct {
        const char* Name;
        HudComposition::LiftPanelInput Input;
        std::vector<std::string> Expected;
    } cases[] = {
        {"standing at 1, 2 selected",
         {5, 2, 1, false},
         {"LIFT - FLOOR 1", "FLOOR 4", "FLOOR 3", "> FLOOR 2", "FLOOR 1  <CAR>", "FLOOR 0"}},
        {"moving, 0 selected",
         {5, 0, -1, false},
         {"LIFT - MOVING", "FLOOR 4", "FLOOR 3", "FLOOR 2", "FLOOR 1", "> FLOOR 0"}},
        {"selected at the car", {3, 2, 2, true}, {"LIFT - FLOOR 2", "> FLOOR 2  <CAR>", "FLOOR 1", "FLOOR 0"}},
    };
    for (const auto& c : cases) {
        TestBatch batch;
        HudComposition::DrawLiftPanel(batch, 1280, 720, c.Input);
        std::vector<std::string> list;
        std::vector<float> ys;
        for (const Tests::TextRun& run : TextRunsOf(batch, 2.0f)) {
            list.push_back(run.Text);
            ys.push_back(run.Y);
        }
        // The hint and the title share the 2.2 scale, which separates them from the floor rows at
        // 2.0. The hint comes first in the batch, the title second.
        const std::vector<Tests::TextRun> titled = TextRunsOf(batch, 2.2f);
        ASSERT_EQ(titled.size(), 2u) << c.Name;
        EXPECT_EQ(titled[0].Text, c.Input.Touch ? "UP/DN PICK FLOOR - GO TO RIDE - WALK OUT WHEN DOORS OPEN"
                                                : "UP/DOWN PICK FLOOR - ENTER TO RIDE - WALK OUT WHEN DOORS OPEN");
        list.insert(list.begin(), titled[1].Text);
        EXPECT_EQ(list, c.Expected) << c.Name;
        const float n = static_cast<float>(c.Input.Floors);
        // The list is centred on half the screen height: five floors give 360 - 140 / 2 = 290 for
        // the title, 320 for the top floor and 400 for the bottom one.
        const float y0 = 360.0f - (20.0f * n + 40.0f) / 2.0f;
        EXPECT_EQ(titled[1].Y, y0) << c.Name;
        ASSERT_FALSE(ys.empty());
        EXPECT_EQ(ys.front(), y0 + 30.0f) << c.Name;
        EXPECT_EQ(ys.back(), y0 + 30.0f + (n - 1.0f) * 20.0f) << c.Name;
        // At least 180 pixels wide, 20 from the right edge, widened leftwards for its widest line
        // (the 2.2-scale title alone is wider than 160), which then ends 10 pixels inside it.
        float widest = static_cast<float>(titled[1].Text.size()) * 13.2f;
        // Rows without the ">" count two more characters, because they are indented to line up
        // with the selected one. "FLOOR 1  <CAR>" thus takes 16 x 12 = 192, more than the title's
        // 184.8, and the box becomes 212 wide.
        for (std::size_t k = 1; k < list.size(); ++k) // the floors, after the title
            widest = std::max(widest, static_cast<float>(list[k].size() + (list[k][0] == '>' ? 0 : 2)) * 12.0f);
        const float boxWidth = std::max(180.0f, widest + 20.0f);
        std::vector<BatchQuad> box;
        std::vector<BatchQuad> highlight;
        for (const BatchQuad& q : QuadsOf(batch)) {
            // The panel and the highlight are told apart by height: the panel's grows by 20 per
            // floor, 156 for five, while the highlight's is fixed at 18.
            if (q.IsSolid() && q.H == 20.0f * n + 56.0f)
                box.push_back(q);
            if (q.IsSolid() && q.H == 18.0f)
                highlight.push_back(q);
        }
        ASSERT_EQ(box.size(), 1u) << c.Name;
        EXPECT_NEAR(box[0].W, boxWidth, 0.01f) << c.Name;
        EXPECT_NEAR(box[0].X + box[0].W, 1280.0f - 20.0f, 0.01f) << c.Name;
        ASSERT_EQ(highlight.size(), 1u) << c.Name;
        EXPECT_NEAR(highlight[0].W, boxWidth - 30.0f, 0.01f) << c.Name;
    }
}

TEST(HudCompositionTest, TheToggleConfirmationFadesOverItsLastHalfSecond)
{
    const struct {
        double Now;
        float Alpha;
        bool Kept;
    } cases[] = {
        {0.0, 1.0f, true}, {1.5, 1.0f, true},  {1.75, 0.5f, true},
        {1.9, 0.2f, true}, {2.0, 0.0f, false}, {3.0, 0.0f, false},
    };
    for (const auto& c : cases) {
        // The draw call clears the text of a finished message, so each case needs a new one. The
        // emptied text is what the Kept column checks.
        HudToggleMessage message{"HUD HIDDEN", 2.0};
        TestBatch batch;
        HudComposition::DrawToggleConfirmation(batch, 1000, 1000, message, c.Now);
        EXPECT_EQ(!message.Text.empty(), c.Kept) << c.Now;
        if (!c.Kept) {
            EXPECT_EQ(batch.VertexCount(), 0u) << c.Now;
            continue;
        }
        const std::vector<Tests::TextRun> runs = TextRunsOf(batch, 2.5f);
        ASSERT_EQ(runs.size(), 1u);
        EXPECT_NEAR(runs[0].Color.a, c.Alpha, 1e-5f) << c.Now;
        EXPECT_EQ(runs[0].Y, 180.0f);
        EXPECT_EQ(runs[0].X, 500.0f - 10.0f * 15.0f / 2.0f);
        // The box behind the text fades along with it, from its own alpha of 0.55: at 1.75 it is
        // 0.275.
        EXPECT_NEAR(QuadsOf(batch)[0].Color.a, 0.55f * c.Alpha, 1e-5f) << c.Now;
    }
}

// The order of the updates matters. The one without contacts lays out the buttons, so that JUMP's
// centre can be read; the next puts both fingers down, which fixes the stick's origin at (200,
// 700); the last moves the finger with id 1 up by 90. Had it landed at 610 straight away, there
// would be no drag to show.
TEST(HudCompositionTest, TheTouchControlsShowTheirSticksKnobsAndButtons)
{
    const glm::vec4 base{1.0f, 1.0f, 1.0f, 0.14f};
    const glm::vec4 active{1.0f, 0.95f, 0.6f, 0.75f};
    const glm::vec4 knob{1.0f, 1.0f, 1.0f, 0.45f};
    TouchControls controls;
    controls.Update({}, 1600.0f, 900.0f);
    const glm::vec2 jump = controls.Buttons().front().Center;
    // The stick dragged one unit up and JUMP held.
    std::vector<TouchControls::TouchPoint> contacts{{1, 200.0f, 700.0f}, {2, jump.x, jump.y}};
    controls.Update(contacts, 1600.0f, 900.0f);
    contacts[0].Y = 610.0f;
    controls.Update(contacts, 1600.0f, 900.0f);

    TestBatch batch;
    HudComposition::DrawTouchUi(batch, controls);
    const std::vector<BatchQuad> quads = QuadsOf(batch);
    // Positions and widths allow for rounding in the layout sums, but colours must match exactly,
    // as they tell a pressed control from one at rest.
    const auto has = [&](float x, float y, float w, const glm::vec4& color) {
        for (const BatchQuad& q : quads)
            if (q.IsSolid() && std::abs(q.X - x) < 1e-3f && std::abs(q.Y - y) < 1e-3f && std::abs(q.W - w) < 1e-3f &&
                q.Color == color)
                return true;
        return false;
    };
    // u = 90: the stick's square of side 2u round its origin, its knob 0.7u up the screen, lit.
    EXPECT_TRUE(has(110.0f, 610.0f, 180.0f, base));
    // The knob's centre is 0.7 x 90 = 63 above the origin, at 637; half its side, 28.8, is taken
    // off to get the corner.
    EXPECT_TRUE(has(200.0f - 28.8f, 700.0f - 63.0f - 28.8f, 57.6f, active));
    // The look area untouched: its knob at rest in the middle of its default place.
    EXPECT_TRUE(has(1456.0f - 28.8f, 756.0f - 28.8f, 57.6f, knob));
    // JUMP pressed (radius 51.03), the verb buttons not, each with its label.
    EXPECT_TRUE(has(1456.0f - 51.03f, 585.0f - 51.03f, 102.06f, active));
    EXPECT_TRUE(has(1327.48f - 37.8f, 569.88f - 37.8f, 75.6f, base));
    // The labels as words (MAP and MINI share a row, so the reader joins them into one run).
    std::string words = " ";
    // Every run is closed with a space and the string starts with one, so a label can be searched
    // for with spaces around it. "E" then matches only as a word of its own and not inside another
    // label.
    for (const std::string& run : TextsOf(batch, 2.0f))
        words += run + " ";
    for (const char* label : {"JUMP", "E", "B", "F", "MAP", "MINI"})
        EXPECT_NE(words.find(std::string(" ") + label + " "), std::string::npos) << label << " in" << words;
}

// With no prompts the bar must leave the batch empty, shade included. With some, only the shade's
// centre and the rows it must cover are fixed: for a height of 600 the row is at 560, and the
// shade has to reach beyond 574.
TEST(HudCompositionTest, TheGamepadPromptBarIsCentred40PixelsAboveTheBottomAndAbsentWithoutPrompts)
{
    TestBatch empty;
    HudComposition::DrawGamepadPromptBar(empty, 1000, 600, {});
    EXPECT_EQ(empty.VertexCount(), 0u);

    const std::vector<GamepadPrompt> prompts = {{GamepadGlyph::DPadUpDown, "NAVIGATE"}, {GamepadGlyph::A, "SELECT"}};
    TestBatch batch;
    HudComposition::DrawGamepadPromptBar(batch, 1000, 600, prompts);
    const std::vector<BatchQuad> quads = QuadsOf(batch);
    ASSERT_FALSE(quads.empty());
    // The shade behind the row: centred across the screen, around the row 40 pixels above the bottom.
    const BatchQuad& shade = quads.front();
    // Half a pixel of tolerance leaves room for a row whose start is rounded to a whole pixel.
    EXPECT_NEAR(shade.X + shade.W / 2.0f, 500.0f, 0.5f);
    EXPECT_LE(shade.Y, 560.0f);
    EXPECT_GT(shade.Y + shade.H, 560.0f + 14.0f);
    const std::vector<std::string> texts = TextsOf(batch, 2.0f);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "NAVIGATE"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "SELECT"), texts.end());
}

} // namespace
} // namespace Kestrelmoor::Client
