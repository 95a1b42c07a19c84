// The real client joined to the loopback test server on the virtual display, driven by xdotool
// like a player: T opens the chat line, the letters typed go into it and Enter sends it; a quest
// the server offers is accepted with E, shows in the quest log (Q), and is handed in with Enter
// when the server asks for it. Each step sends its input once and waits, frame by frame, for what
// it expects; the checks read what the server received, not only what the client shows.
#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "PlayerSteps.hpp"
#include "TestServer.hpp"
#include "fixtures/ServedTestServer.hpp"
#include "fixtures/StateDirectory.hpp"
#include "protocol/Messages/ChatMsg.hpp"
#include "protocol/Messages/QuestAcceptMsg.hpp"
#include "protocol/Messages/QuestHandInMsg.hpp"
#include "protocol/Messages/QuestOfferMsg.hpp"
#include "protocol/Messages/QuestStateMsg.hpp"
#include "protocol/Messages/QuestTurnInMsg.hpp"

namespace Kestrelmoor::Client {
namespace {

using namespace Protocol::Messages;

using EndToEnd::FramePixel;
using EndToEnd::NamesOf;
using EndToEnd::RunTool;
using EndToEnd::Step;

const std::string FocusWindow = EndToEnd::FocusWindowAt(320, 180);

TestServer::TestServerConfig Server()
{
    TestServer::TestServerConfig config;
    config.Seed = 4242;
    config.SpawnX = 4;
    config.SpawnY = 20;
    config.SpawnZ = 8;
    return config;
}

// Joins the server in a window of that size ("W,H") and plays the steps. The smoke run's frame
// count only bounds the run; it makes the run scripted, so it joins at once instead of opening the
// title menu.
std::vector<std::string> RunSteps(const std::string& address, const std::string& windowSize, std::vector<Step>& steps,
                                  int frameBudget)
{
    const std::vector<std::string> args = {"--connect",     address,    "--smoke",         "100000",
                                           "--window-size", windowSize, "--view-distance", "10"};
    return EndToEnd::RunSteps(args, steps, frameBudget);
}

// The world is built and the player has stood still for half a second of frames.
std::function<bool(GameApp&)> Settled()
{
    return [count = 0](GameApp& app) mutable {
        const bool standing = app.State().WorldBuilt && app.State().Player.Grounded && !app.Steps().LoadingFrozen();
        count = standing ? count + 1 : 0;
        return count >= 30;
    };
}

TEST(ChatQuestEndToEndTest, TOpensTheChatTheLineIsTypedAndEnterSendsItToTheServer)
{
    TestFixtures::StateDirectory data;
    TestFixtures::ServedTestServer served(Server(), std::chrono::milliseconds(200));
    std::atomic<int> chats{0};
    served.OnPumped(
        [&](TestServer::TestServer& server) { chats = static_cast<int>(server.ReceivedOf<ChatMsg>().size()); });
    served.Start();

    std::vector<Step> plan = {
        {"the player stands in the built world", "", Settled()},
        {"the window has the keyboard", FocusWindow, [](GameApp&) { return true; }},
        {"T opens the chat line, empty", "key t",
         [](GameApp& app) { return app.State().Chat.IsTyping && app.State().Chat.Input.empty(); }},
        {"the letters go into it", "type --delay 30 'hello town'",
         [](GameApp& app) { return app.State().Chat.Input == "hello town"; }},
        {"Enter sends the line and closes it", "key Return",
         [&](GameApp& app) { return !app.State().Chat.IsTyping && chats.load() >= 1; }},
    };
    const std::vector<std::string> reached = RunSteps(served.Address(), "640,360", plan, 20000);
    served.Stop();
    EXPECT_EQ(reached, NamesOf(plan));

    const std::vector<ChatMsg> received = served.Server().ReceivedOf<ChatMsg>();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].Text, "hello town");
    EXPECT_EQ(received[0].ActorId, 0);
    EXPECT_EQ(received[0].Channel, 0);
}

QuestOfferMsg Offer()
{
    QuestOfferMsg offer;
    offer.QuestId = 4;
    offer.Title = "First Errand";
    offer.Giver = "Ada Marsh";
    offer.SubtitleA = "baker";
    offer.SubtitleB = "Kestrel Row";
    offer.Body = "The mill has my flour and my cart has a broken wheel. Fetch me a sack?";
    offer.Objectives = {{"Collect the flour at the mill", true}, {"Say hello to the miller", false}};
    offer.RewardCents = 1250;
    return offer;
}

QuestStateMsg Accepted(bool completed)
{
    QuestStateMsg state;
    state.QuestId = 4;
    state.Title = "First Errand";
    state.Completed = completed;
    state.FocusIndex = 0;
    state.Objectives = {{"Collect the flour at the mill", true, completed}, {"Say hello to the miller", false, false}};
    return state;
}

TEST(ChatQuestEndToEndTest, AnOfferedQuestIsAcceptedWithEShownInTheLogAndHandedInWithEnter)
{
    TestFixtures::StateDirectory data;
    TestFixtures::ServedTestServer served(Server(), std::chrono::milliseconds(200));
    // The server's side of the conversation: the test says when to offer and when to ask for the
    // hand-in; an accept makes the quest the player's, a hand-in completes it.
    std::atomic<bool> offerNow{false}, turnInNow{false};
    std::atomic<int> accepts{0}, handIns{0};
    served.OnPumped([&, offered = false, askedTurnIn = false, answeredAccept = false,
                     answeredHandIn = false](TestServer::TestServer& server) mutable {
        if (offerNow && !offered) {
            offered = true;
            server.Broadcast(Offer());
        }
        accepts = static_cast<int>(server.ReceivedOf<QuestAcceptMsg>().size());
        handIns = static_cast<int>(server.ReceivedOf<QuestHandInMsg>().size());
        if (accepts > 0 && !answeredAccept) {
            answeredAccept = true;
            server.Broadcast(Accepted(false));
        }
        if (turnInNow && !askedTurnIn) {
            askedTurnIn = true;
            QuestTurnInMsg turnIn;
            turnIn.QuestId = 4;
            turnIn.Title = "First Errand";
            turnIn.Giver = "Ada Marsh";
            turnIn.Body = "That's my flour! Here, for your trouble.";
            turnIn.RewardCents = 1250;
            server.Broadcast(turnIn);
        }
        if (handIns > 0 && !answeredHandIn) {
            answeredHandIn = true;
            server.Broadcast(Accepted(true));
        }
    });
    served.Start();

    std::array<int, 3> body{}, highlight{};
    std::vector<std::string> logTitles;
    // Pictures of the dialog and the log for a developer to look at, where the variable names a
    // folder; the checks below read the frame itself.
    const char* const shotDir = std::getenv("KESTRELMOOR_E2E_PICTURES");
    const auto shoot = [shotDir](const char* name) {
        if (shotDir != nullptr)
            RunTool("import -window \"$(xdotool search --name '^Kestrelmoor$' | head -n 1)\" " +
                    (std::filesystem::path(shotDir) / name).string());
    };
    std::vector<Step> plan = {
        {"the player stands in the built world", "", Settled()},
        // A window large enough for the whole offer dialog.
        {"the window has the keyboard", EndToEnd::FocusWindowAt(480, 270), [](GameApp&) { return true; }},
        {"the server's offer opens its dialog", "",
         [&, frames = 0](GameApp& app) mutable {
             offerNow = true;
             if (!app.State().Quests.PendingOffer || ++frames < 3)
                 return false;
             shoot("quest-offer.png");
             return true;
         }},
        {"E accepts it and the server hears so", "key e",
         [&](GameApp& app) { return !app.State().Quests.PendingOffer && accepts.load() == 1; }},
        {"the quest becomes the player's", "", [](GameApp& app) { return app.State().Quests.Active(); }},
        {"Q opens the log with the quest in it", "key q",
         [&, frames = 0](GameApp& app) mutable {
             const AppState& state = app.State();
             const QuestLogRenderer& view = app.Boot().Quests().LogView();
             if (!state.QuestLog.IsOpen || view.RowRects().empty() || ++frames < 3)
                 return false;
             logTitles.clear();
             for (const auto& row : state.QuestLog.Rows)
                 logTitles.push_back(row.Title);
             // The first row's highlight and the panel's body just left of it.
             const auto& row = view.RowRects()[0];
             highlight = FramePixel(app, static_cast<int>(row.X) + 4, static_cast<int>(row.Y + row.H) - 4);
             body = FramePixel(app, static_cast<int>(row.X) - 2, static_cast<int>(row.Y + row.H / 2));
             shoot("quest-log-accepted.png");
             return true;
         }},
        {"Q closes it again", "key q", [](GameApp& app) { return !app.State().QuestLog.IsOpen; }},
        {"the server asks for the hand-in", "",
         [&](GameApp& app) {
             turnInNow = true;
             return app.State().Quests.PendingTurnIn.has_value();
         }},
        {"Enter hands the quest in and the server hears so", "key Return",
         [&](GameApp& app) { return !app.State().Quests.PendingTurnIn && handIns.load() == 1; }},
        {"the quest is complete", "", [](GameApp& app) { return app.State().Quests.Completed; }},
    };
    const std::vector<std::string> reached = RunSteps(served.Address(), "960,540", plan, 30000);
    served.Stop();
    EXPECT_EQ(reached, NamesOf(plan));

    // The log listed the accepted quest above the row that tracks nothing, and drew it: the
    // selected row's amber highlight over the panel's dark blue body.
    EXPECT_EQ(logTitles, (std::vector<std::string>{"First Errand", "NO ACTIVE QUEST"}));
    EXPECT_GT(body[2], body[0]) << body[0] << "," << body[1] << "," << body[2];
    EXPECT_GT(highlight[0], body[0] + 20) << highlight[0] << " over " << body[0];

    const std::vector<QuestAcceptMsg> accepted = served.Server().ReceivedOf<QuestAcceptMsg>();
    ASSERT_EQ(accepted.size(), 1u);
    EXPECT_EQ(accepted[0].QuestId, 4);
    const std::vector<QuestHandInMsg> handedIn = served.Server().ReceivedOf<QuestHandInMsg>();
    ASSERT_EQ(handedIn.size(), 1u);
    EXPECT_EQ(handedIn[0].QuestId, 4);
    // The letters pressed for the quest were no chat.
    EXPECT_TRUE(served.Server().ReceivedOf<ChatMsg>().empty());
}

} // namespace
} // namespace Kestrelmoor::Client
