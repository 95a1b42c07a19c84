#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "client/app/joining/JoinFlightDriver.hpp"

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class ActorForgetting;
class AppMenu;
class SessionBoot;
class ServerLink;
class ShellServices;

// The title menu's way into a game and the game's way back: PLAY (and the other connect rows)
// start the online boot while the backdrop stays up, each fixed step of the connecting phase
// watches the network client until the game is joined, fails, times out or is rejected, and a
// return from the game fades to black, drops the connection and the online state and builds a
// fresh backdrop under the curtain. Every exit of an attempt ends on the title menu with the
// client gone, the options offline and a line under the panel. Main thread.
class ConnectFlow final : public JoinFlightDriver::Handover {
public:
    // A client that fell back to disconnected counts as unreachable only after this long, so a
    // refusal on the first step is not mistaken for an answer (seconds).
    static constexpr double UnreachableAfterSeconds = 0.5;
    static constexpr double ConnectTimeoutSeconds = 12.0;

    static constexpr std::string_view InvalidAddressText = "INVALID SERVER ADDRESS (HOST[:PORT])";
    static constexpr std::string_view UnreachableText = "CONNECTION FAILED - SERVER UNREACHABLE";
    static constexpr std::string_view TimedOutText = "CONNECTION TIMED OUT";
    static constexpr std::string_view LeftQueueText = "LEFT THE QUEUE";
    static constexpr std::string_view CancelledText = "CONNECTION CANCELLED";
    static constexpr std::string_view DisconnectedText = "DISCONNECTED FROM SERVER";

    // What the flow needs of the title menu's backdrop: its time-of-day sweep (whether one runs,
    // and its cancelling) and a fresh backdrop world for the return (the server just left is
    // remembered in "servers.json" by then). MenuBackdropShell implements it; tests script it.
    class Backdrop {
    public:
        virtual ~Backdrop() = default;
        virtual bool SweepPending() const = 0;
        virtual void MenuCancelTodSweep() = 0;
        virtual void RebuildBackdrop() = 0;
    };

    // Beside the shell's services (the clock, the options it replaces with the connect host and
    // port set or cleared, the mouse) and the connection (the network client, none while
    // offline): the session's start and end, the backdrop, and the renderers that forget the
    // actors a return removes.
    ConnectFlow(const ClientOptions& options, AppState& state, AppMenu& menu, JoinFlightDriver& flight,
                ShellServices& shell, ServerLink& link, SessionBoot& boot, Backdrop& backdrop,
                ActorForgetting& renderers);

    // Connects to the server `HostText` names; an address that does not parse only sets the
    // status line.
    void MenuBeginConnect();
    // One fixed step of the connecting phase.
    void MenuWatchConnectState();
    // Abandons the attempt: back on the main page with `message` under the panel.
    void MenuConnectFailed(std::string_view message);
    // Starts the return to the title menu (none: the user asked); ignored while one is under way.
    void ReturnToMenu(std::optional<std::string> reason);
    // Performs the return, under the black screen.
    void ReturnToMenuNow() override;

    // The connect flow's share of the menu's fixed step, after the backdrop's: the watch while
    // connecting (not while the time-of-day sweep holds the join), and in the game the return
    // when the connection is lost. `sweeping`: a sweep was pending at the start of the step.
    void MenuFixedStep(bool sweeping);

    // "REJECTED: " and the server's reason ("UNKNOWN" without one), upper-cased, without control
    // characters.
    static std::string RejectedText(const std::optional<std::string>& reason);

    // What the join flight hands over to.
    MenuPhase MenuPhaseNow() const override;
    void CompleteWelcome(const Protocol::Messages::WelcomeMsg& welcome) override;
    bool SessionJoined() override;
    void EnterGame() override;
    bool ReturnAwaitsBlack() const override { return ReturnPending; }

    double MenuConnectStartedAt = 0.0;
    std::optional<std::string> ReturnReason;
    bool ReturnPending = false;

private:
    double Now() const;
    // The connection is ended and forgotten, and the options are offline again.
    void GoOffline();

    const ClientOptions& m_options;
    AppState& m_state;
    AppMenu& m_menu;
    JoinFlightDriver& m_flight;
    ShellServices& m_shell;
    ServerLink& m_link;
    SessionBoot& m_boot;
    Backdrop& m_backdrop;
    ActorForgetting& m_renderers;
};

} // namespace Kestrelmoor::Client
