#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class AppMenu;
class JoinFlightDriver;
class ServerLink;
class ShellServices;

// The title menu's way into a game and the game's way back: PLAY (and the other connect rows)
// start the online boot while the backdrop stays up, each fixed step of the connecting phase
// watches the network client until the game is joined, fails, times out or is rejected, and a
// return from the game fades to black, drops the connection and the online state and builds a
// fresh backdrop under the curtain. Every exit of an attempt ends on the title menu with the
// client gone, the options offline and a line under the panel. Main thread.
class ConnectFlow {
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

    // What the flow needs of the world boot and the backdrop beside the shell's services (the clock,
    // the options it replaces with the connect host and port set or cleared, the mouse) and the
    // connection (the network client, none while offline).
    struct Services {
        // The shell's online boot: identity, a new network client, its handlers, the connection.
        std::function<void()> StartWorldBoot;
        // Disconnects every peer, stops the transport with disconnect messages sent and forgets
        // the client.
        std::function<void()> EndClient;
        // The backdrop's time-of-day sweep: whether one runs, and its cancelling.
        std::function<bool()> SweepPending;
        std::function<void()> CancelTodSweep;
        // An actor leaving the scene is forgotten by the actor and vehicle renderers.
        std::function<void(std::int64_t actorId)> ForgetActor;
        // The title menu again: the menu's entry time is now and the backdrop world is built anew
        // from "servers.json" (the server just left is remembered there).
        std::function<void()> RebuildBackdrop;
    };

    ConnectFlow(const ClientOptions& options, AppState& state, AppMenu& menu, JoinFlightDriver& flight,
                ShellServices& shell, ServerLink& link, Services services);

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
    void ReturnToMenuNow();

    // The connect flow's share of the menu's fixed step, after the backdrop's: the watch while
    // connecting (not while the time-of-day sweep holds the join), and in the game the return
    // when the connection is lost. `sweeping`: a sweep was pending at the start of the step.
    void MenuFixedStep(bool sweeping);

    // "REJECTED: " and the server's reason ("UNKNOWN" without one), upper-cased, without control
    // characters.
    static std::string RejectedText(const std::optional<std::string>& reason);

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
    Services m_services;
};

} // namespace Kestrelmoor::Client
