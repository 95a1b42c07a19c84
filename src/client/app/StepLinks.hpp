#pragma once

#include "client/app/StepSlots.hpp"

namespace Kestrelmoor::Client {

struct AppState;
class AppClock;
class ConnectFlow;
class FastTravel;
class GameWindow;
class InputWiring;
class JoinFlightDriver;
class MapShell;
class MenuBackdropShell;
class MenuInput;
class ProbeShell;
class TravelPrefetch;

// The fixed step's slots over the application's parts: the probes, the menu's backdrop and the
// connect flow, the join flight's screen fade, the menu's held keys, the movement input of the
// keyboard, the input layer and the probes (which the open map pans with), and fast travel with
// the travel prefetch. Each call reads the parts at the moment it is made. Main thread.
class StepLinks final : public StepSlots {
public:
    struct Parts {
        const AppClock& Clock;
        AppState& State;
        GameWindow& Window;
        ProbeShell& Probes;
        MenuBackdropShell& Backdrop;
        ConnectFlow& Connect;
        JoinFlightDriver& Flight;
        MenuInput& Menu;
        InputWiring& Input;
        MapShell& Map;
        FastTravel& Travel;
        TravelPrefetch& Prefetch;
    };

    explicit StepLinks(const Parts& parts) : m_parts(parts) {}

    void BeginStep(double stepTime, bool worldBuilt) override;
    void MenuStep() override;
    void ScreenFade(double stepTime) override;
    void HeldInput(float dt) override;
    FixedStep::MoveInput Input(float dt) override;
    void Travel(double stepTime, bool riding) override;

private:
    Parts m_parts;
};

} // namespace Kestrelmoor::Client
