/*
 * Checks what a connecting player sees: the status line for a given client state, the centred
 * panel and throbber drawn with it, and the queue screen that replaces them for a queued client.
 * Drawing goes into a recording batch instead of a window, and the tests then look at its quads or
 * search its vertices. The expected positions come from the text's length, so the tests pin the
 * layout arithmetic along with the wording.
 */
#include "client/app/joining/ConnectingScreen.hpp"

#include <algorithm>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "client/ui/HudBatchProbe.hpp"
#include "net/GameClient.hpp"

namespace Kestrelmoor::Client {
namespace {

using Tests::QuadsOf;
using Tests::TestBatch;

// Draws the expected text into a fresh batch and looks for its vertices as one unbroken run in the
// real one. Position, scale and colour are part of the vertices, so a shift in one of them makes
// the search fail just as a wrong letter does.
bool HasScreenText(const TestBatch& batch, float x, float y, const std::string& text, float scale,
                   const glm::vec4& color)
{
    TestBatch expected;
    expected.Text(x, y, text, scale, color);
    const auto all = batch.Vertices();
    const auto part = expected.Vertices();
    return std::search(all.begin(), all.end(), part.begin(), part.end()) != all.end();
}

TEST(ConnectingScreenTest, TextFollowsTheClientsState)
{
    struct Case {
        std::optional<Net::GameClientState> State; // none: no client yet
        std::optional<std::string> Reason;
        const char* Expected;
    };
    // Reasons are upper-cased, and control characters are dropped one by one: the newline, \x1b
    // and \x7f vanish while the printable "[2J" stays. A rejection without a reason keeps its
    // prefix with nothing after it.
    const Case cases[] = {
        {std::nullopt, std::nullopt, "CONNECTING TO PLAY.EXAMPLE:9001 ..."},
        {Net::GameClientState::Connecting, std::nullopt, "CONNECTING TO PLAY.EXAMPLE:9001 ..."},
        {Net::GameClientState::Connected, std::nullopt, "CONNECTING TO PLAY.EXAMPLE:9001 ..."},
        {Net::GameClientState::Joined, std::nullopt, "CONNECTING TO PLAY.EXAMPLE:9001 ..."},
        {Net::GameClientState::Disconnected, std::nullopt, "DISCONNECTED"},
        {Net::GameClientState::Rejected, std::string("Server is full"), "REJECTED: SERVER IS FULL"},
        // A reason from the server cannot break the line or inject escape codes.
        {Net::GameClientState::Rejected, std::string("bad\nname\x1b[2J\x7f ok"), "REJECTED: BADNAME[2J OK"},
        {Net::GameClientState::Rejected, std::nullopt, "REJECTED: "},
    };
    for (const Case& c : cases) {
        std::optional<Net::GameClient> client;
        if (c.State) {
            client.emplace("tester", Core::Uuid{});
            client->State = *c.State;
            client->RejectReason = c.Reason;
        }
        EXPECT_EQ(ConnectingScreen::Text(client ? &*client : nullptr, "play.example", 9001), c.Expected);
    }
}

TEST(ConnectingScreenTest, PanelIsCentredAroundTheLineWithAThrobberOnlyWhileConnecting)
{
    struct Case {
        std::optional<Net::GameClientState> State;
        bool Throbber;
    };
    // Connected still reads CONNECTING in the text but already has no throbber.
    const Case cases[] = {
        {std::nullopt, true},
        {Net::GameClientState::Connecting, true},
        {Net::GameClientState::Connected, false},
        {Net::GameClientState::Disconnected, false},
    };
    for (const Case& c : cases) {
        std::optional<Net::GameClient> client;
        if (c.State) {
            client.emplace("tester", Core::Uuid{});
            client->State = *c.State;
        }
        const Net::GameClient* seen = client ? &*client : nullptr;
        TestBatch batch;
        ConnectingScreen::Draw(batch, 1600, 900, seen, "h", 1, {}, false, 10.0);
        const std::string text = ConnectingScreen::Text(seen, "h", 1);
        // A character is 18 wide at scale 3. "CONNECTING TO H:1 ..." has 21, so w is 378, the
        // panel starts at 800 - 189 - 16 = 595 and is 410 wide, which centres it on 800.
        const float w = static_cast<float>(text.size()) * 18.0f;
        const auto quads = QuadsOf(batch);
        ASSERT_FALSE(quads.empty());
        // The panel has to be the first quad so that the text lies on top of it. The values are
        // whole numbers, so exact comparison works.
        EXPECT_EQ(quads.front().X, 800.0f - w / 2.0f - 16.0f) << text;
        EXPECT_EQ(quads.front().Y, 426.0f);
        EXPECT_EQ(quads.front().W, w + 32.0f);
        EXPECT_EQ(quads.front().H, 48.0f);
        EXPECT_EQ(quads.front().Color, glm::vec4(0.0f, 0.0f, 0.0f, 0.55f));
        EXPECT_TRUE(HasScreenText(batch, 800.0f - w / 2.0f, 440.0f, text, 3.0f, {1.0f, 1.0f, 0.85f, 1.0f})) << text;
        // The throbber's dots sit around (800, 524), below the panel.
        const bool below =
            std::any_of(quads.begin(), quads.end(), [](const Tests::BatchQuad& q) { return q.Y > 480.0f; });
        // The panel ends at 426 + 48 = 474, so it cannot count as a quad below 480.
        EXPECT_EQ(below, c.Throbber) << text;
    }
}

TEST(ConnectingScreenTest, AQueuedConnectionShowsTheQueueScreenInstead)
{
    Net::GameClient client("tester", Core::Uuid{});
    client.State = Net::GameClientState::Queued;
    TestBatch batch;
    // The first two zeros of the queue argument still give position 1 of 1, not 0 of 0.
    ConnectingScreen::Draw(batch, 1600, 900, &client, "h", 1, {0, 0, 9.0}, false, 10.0);
    // Half the line's width: 26 characters at 18 make 468, so it starts 234 left of the centre.
    // The hint below has 27 characters at 12 (scale 2), hence 162.
    EXPECT_TRUE(HasScreenText(batch, 800.0f - 234.0f, 426.0f, "IN QUEUE - POSITION 1 OF 1", 3.0f, {1, 1, 0.9f, 1}));
    EXPECT_TRUE(HasScreenText(batch, 800.0f - 162.0f, 512.0f, "ESC - CANCEL AND DISCONNECT", 2.0f, {1, 1, 1, 0.6f}));
}

} // namespace
} // namespace Kestrelmoor::Client
