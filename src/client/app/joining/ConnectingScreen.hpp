#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "client/app/joining/QueueScreen.hpp"

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

class HudBatch;

// The panel drawn before a world exists while the client connects: where it is connecting to
// (with a throbber while that is under way), that the connection dropped, or why the server
// refused it; while the server holds the connection in its queue, the queue screen instead.
// Main thread.
class ConnectingScreen {
public:
    // The panel's one line for the client's state (no client yet counts as connecting). The
    // server's reason for a refusal is drawn without control characters.
    static std::string Text(const Net::GameClient* client, std::string_view host, std::int32_t port);

    // Appends the screen to the open batch.
    static void Draw(HudBatch& hud, int width, int height, const Net::GameClient* client, std::string_view host,
                     std::int32_t port, const QueueScreen::Status& queue, bool titleMenuActive, double now);
};

} // namespace Kestrelmoor::Client
