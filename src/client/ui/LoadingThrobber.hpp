#pragma once

namespace Kestrelmoor::Client {

class HudBatch;

// A ring of eight dots with a bright spot running round it 0.75 turns a second, clockwise on
// screen. Keeps no state: the caller passes the application clock's time.
class LoadingThrobber {
public:
    // Appends the eight 7 x 7 dots to the open batch; nothing when alpha <= 0.01.
    static void Draw(HudBatch& hud, float centreX, float centreY, double timeSeconds, float alpha, float radius);
};

} // namespace Kestrelmoor::Client
