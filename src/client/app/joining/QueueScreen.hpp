#pragma once

#include <cstdint>
#include <string>

namespace Kestrelmoor::Client {

class HudBatch;

// The screen shown while the server holds the connection in its queue: "SERVER FULL", the place
// in the queue, what happens next, how to leave, and a dot that pulses while queue news keeps
// coming. Main thread.
class QueueScreen {
public:
    // The dot dims to a quarter when the last queue status is older than this.
    static constexpr double FreshSeconds = 6.0;

    // What the last queue status said, and when it came (application clock).
    struct Status {
        std::uint16_t Position = 0;
        std::uint16_t Size = 0;
        double ReceivedAt = 0.0;
    };

    // "IN QUEUE - POSITION p OF n", with a position of at least 1 and a size of at least the
    // position.
    static std::string Line(const Status& status);

    // Appends the screen to the open batch. `titleMenuActive`: Escape returns to the title menu
    // rather than disconnecting.
    static void Draw(HudBatch& hud, int width, int height, const Status& status, bool titleMenuActive, double now);
};

} // namespace Kestrelmoor::Client
