/*
 * Composes the one-line connection status and draws it centred on a dark panel, or leaves the
 * whole screen to QueueScreen while the server has the client queued. Draw takes its wording from
 * Text, and both accept a null client.
 */
#include "client/app/joining/ConnectingScreen.hpp"

#include <fmt/format.h>
#include <glm/vec4.hpp>

#include "client/text/HudText.hpp"
#include "client/ui/HudBatch.hpp"
#include "client/ui/LoadingThrobber.hpp"
#include "net/GameClient.hpp"

namespace Kestrelmoor::Client {

std::string ConnectingScreen::Text(const Net::GameClient* client, std::string_view host, std::int32_t port)
{
    // A null client becomes Connecting here, which is why the Rejected case can read the client
    // without a check.
    const Net::GameClientState state = client != nullptr ? client->State : Net::GameClientState::Connecting;
    switch (state) {
    case Net::GameClientState::Disconnected: return "DISCONNECTED";
    case Net::GameClientState::Rejected:
        return HudText::UpperAscii("REJECTED: " + HudText::WithoutControls(client->RejectReason.value_or("")));
    default: return HudText::UpperAscii(fmt::format("CONNECTING TO {}:{} ...", HudText::WithoutControls(host), port));
    }
}

void ConnectingScreen::Draw(HudBatch& hud, int width, int height, const Net::GameClient* client, std::string_view host,
                            std::int32_t port, const QueueScreen::Status& queue, bool titleMenuActive, double now)
{
    if (client != nullptr && client->State == Net::GameClientState::Queued) {
        QueueScreen::Draw(hud, width, height, queue, titleMenuActive, now);
        return;
    }
    const std::string text = Text(client, host, port);
    const float cx = static_cast<float>(width) / 2.0f;
    const float y = static_cast<float>(height) / 2.0f;
    const float w = HudText::Width(text, 3.0f);
    // For a 1280 wide window and a 300 wide text, cx is 640 and x is 490; the panel then starts at
    // 474 and is 332 wide.
    const float x = cx - w / 2.0f;
    hud.Quad(x - 16.0f, y - 24.0f, w + 32.0f, 48.0f, {0.0f, 0.0f, 0.0f, 0.55f});
    hud.Text(x, y - 10.0f, text, 3.0f, {1.0f, 1.0f, 0.85f, 1.0f});
    // A queued client has returned above, so a dropped or refused connection is what shows the
    // text without the throbber.
    if (client == nullptr || client->State == Net::GameClientState::Connecting)
        LoadingThrobber::Draw(hud, cx, y + 74.0f, now, 1.0f, 22.0f);
}

} // namespace Kestrelmoor::Client
