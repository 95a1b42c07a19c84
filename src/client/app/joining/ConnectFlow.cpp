/*
 * Carries the menu through joining a server and back out again. MenuBeginConnect puts the typed
 * address into the options and starts the boot; MenuFixedStep then polls the client's state until
 * the session is joined or the attempt fails. A failed attempt goes straight back to the title,
 * while leaving a session goes through ReturnToMenu, which may fade first, and ReturnToMenuNow,
 * which clears the online state. Both ways back share GoOffline, so the options name no host
 * afterwards.
 */
#include "client/app/joining/ConnectFlow.hpp"

#include <utility>
#include <vector>

#include <fmt/format.h>

#include "client/app/menu/AppMenu.hpp"
#include "client/app/AppState.hpp"
#include "client/app/frame/ActorForgetting.hpp"
#include "client/app/joining/SessionBoot.hpp"
#include "client/app/ServerLink.hpp"
#include "client/app/ShellServices.hpp"
#include "client/config/ClientOptions.hpp"
#include "core/Log.hpp"
#include "net/GameClient.hpp"

namespace Kestrelmoor::Client {

// All of these are held by reference and must outlive the flow.
ConnectFlow::ConnectFlow(const ClientOptions& options, AppState& state, AppMenu& menu, JoinFlightDriver& flight,
                         ShellServices& shell, ServerLink& link, SessionBoot& boot, Backdrop& backdrop,
                         ActorForgetting& renderers)
    : m_options(options),
      m_state(state),
      m_menu(menu),
      m_flight(flight),
      m_shell(shell),
      m_link(link),
      m_boot(boot),
      m_backdrop(backdrop),
      m_renderers(renderers)
{}

double ConnectFlow::Now() const
{
    return m_shell.Now();
}

// An address that does not parse changes nothing but the status text, so the player stays on the
// same screen.
void ConnectFlow::MenuBeginConnect()
{
    MenuModel& model = m_menu.Model();
    const MenuModel::HostPort address = MenuModel::TryParseHostPort(model.HostText);
    if (!address.Ok) {
        model.Status = std::string(InvalidAddressText);
        return;
    }
    model.Status.reset();
    ClientOptions online = m_options;
    online.ConnectHost = address.Host;
    online.Port = address.Port;
    m_shell.ReplaceOptions(online);
    m_menu.SetPhase(MenuPhase::Connecting);
    // Taken before the boot starts, so the time spent in StartWorldBoot counts towards the limits
    // in MenuWatchConnectState.
    MenuConnectStartedAt = Now();
    model.Screen = MenuScreen::None;
    model.EditingHost = false;
    Core::LogLine("menu", fmt::format("connecting to {}:{}", address.Host, address.Port));
    // The backdrop stays until the welcome builds the online world.
    m_boot.StartWorldBoot();
}

// Both limits count from the start of the whole attempt, not from the last change of state.
// Without a client nothing is judged, not even the time.
void ConnectFlow::MenuWatchConnectState()
{
    Net::GameClient* client = m_link.Client();
    if (client == nullptr)
        return;
    const double waited = Now() - MenuConnectStartedAt;
    switch (client->State) {
    case Net::GameClientState::Disconnected:
        if (waited > UnreachableAfterSeconds)
            MenuConnectFailed(UnreachableText);
        break;
    case Net::GameClientState::Connecting:
        if (waited > ConnectTimeoutSeconds)
            MenuConnectFailed(TimedOutText);
        break;
    // No limit applies here: a server that has answered may keep the player waiting as long as it
    // likes.
    case Net::GameClientState::Connected:
    case Net::GameClientState::Queued:
        // While queued the queue screen stands in for the connecting screen.
        break;
    case Net::GameClientState::Joined:
        // A welcome held under the far-spawn fade is handed over by the fade itself, at black.
        if (m_flight.HoldingWelcome())
            break;
        m_menu.SetPhase(MenuPhase::InGame);
        Core::LogLine("menu", fmt::format("session active - handing over to the game{}",
                                          m_flight.FlightExists() ? " (join woosh armed)" : ""));
        break;
    case Net::GameClientState::Rejected: MenuConnectFailed(RejectedText(client->RejectReason)); break;
    }
}

// Makes the reason fit for one line of menu text: control characters go and a to z become
// capitals, so "server full" with a line break at its end gives "REJECTED: SERVER FULL". Bytes
// from 0x80 up pass unchanged. A missing, empty or blank reason becomes UNKNOWN.
std::string ConnectFlow::RejectedText(const std::optional<std::string>& reason)
{
    std::string text = "REJECTED: ";
    std::string shown;
    if (reason)
        for (const char c : *reason) {
            // Where char is signed, bytes from 0x80 up are negative and would be dropped as
            // control characters without this cast.
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F)
                continue;
            shown.push_back(u >= 'a' && u <= 'z' ? static_cast<char>(u - 'a' + 'A') : c);
        }
    // A reason of nothing but blanks tells no more than none.
    if (shown.find_first_not_of(' ') == std::string::npos)
        shown = "UNKNOWN";
    return text + shown;
}

// The client is ended before the options change. Only the host is cleared; the port keeps its
// value.
void ConnectFlow::GoOffline()
{
    m_boot.EndClient();
    ClientOptions offline = m_options;
    offline.ConnectHost.reset();
    m_shell.ReplaceOptions(offline);
}

// Undoes a connection attempt without a fade. The held welcome and the join fade have to go too,
// or they could still act on a session that has ended. RejectedText builds its own string, so that
// message does not depend on the client that GoOffline ends.
void ConnectFlow::MenuConnectFailed(std::string_view message)
{
    m_backdrop.MenuCancelTodSweep();
    GoOffline();
    m_flight.DropHeldWelcome();
    m_flight.CancelJoinFade();
    m_menu.SetPhase(MenuPhase::Title);
    m_menu.Model().Show(MenuScreen::Main);
    m_menu.Model().Status = std::string(message);
    Core::LogLine("menu", fmt::format("back to menu: {}", message));
}

// MenuFixedStep asks for this on every step while the client stays disconnected, so a request
// during a running return fade is ignored.
void ConnectFlow::ReturnToMenu(std::optional<std::string> reason)
{
    if (m_flight.Purpose() == JoinFlightDriver::ReturnToMenuFade)
        return;
    // Logged before the move below empties the reason. The words "user request" stand only in the
    // log; the menu then shows no status.
    Core::LogLine("menu", fmt::format("returning to menu ({}) - fading out", reason.value_or("user request")));
    ReturnReason = std::move(reason);
    // True means there is nothing to wait for, so the return happens at once. Otherwise it stays
    // pending and the stored reason waits for ReturnToMenuNow.
    if (m_flight.BeginReturnFade()) {
        ReturnToMenuNow();
        return;
    }
    ReturnPending = true;
}

void ConnectFlow::ReturnToMenuNow()
{
    // Taking the reason out leaves none behind, so a later return cannot show an old message.
    const std::optional<std::string> reason = std::exchange(ReturnReason, std::nullopt);
    ReturnPending = false;
    m_backdrop.MenuCancelTodSweep();
    m_flight.DropHeldWelcome();
    GoOffline();
    // The online state: the ride and the flight (the verified world goes with the next build).
    m_state.RiddenVehicleId = 0;
    m_state.ContactVehicleId = 0;
    m_state.RiddenLiftId = 0;
    m_flight.DropJoinFlight();
    // The ids are copied first because RemoveActor changes the collection that the loop above it
    // walks. Each actor has to leave both the scene and the renderers.
    std::vector<std::int64_t> actors;
    for (const auto& [id, actor] : m_state.Scene.Actors())
        actors.push_back(id);
    for (const std::int64_t id : actors) {
        m_state.Scene.RemoveActor(id);
        m_renderers.ForgetActor(id);
    }
    m_menu.SetPhase(MenuPhase::Title);
    m_menu.Model().Show(MenuScreen::Main);
    m_menu.Model().Status = reason;
    m_shell.ReleaseMouse();
    // The backdrop is rebuilt last, when the client is gone, the options are offline and the scene
    // has no actors left.
    m_backdrop.RebuildBackdrop();
}

MenuPhase ConnectFlow::MenuPhaseNow() const
{
    return m_menu.Phase();
}

void ConnectFlow::CompleteWelcome(const Protocol::Messages::WelcomeMsg& welcome)
{
    m_boot.CompleteWelcome(welcome);
}

bool ConnectFlow::SessionJoined()
{
    return m_link.Joined();
}

// Sets the same phase as the joined case of MenuWatchConnectState, without its log line.
void ConnectFlow::EnterGame()
{
    m_menu.SetPhase(MenuPhase::InGame);
}

// Connecting and playing treat a disconnected client differently: the first allows it for a while,
// the second leaves at once.
void ConnectFlow::MenuFixedStep(bool sweeping)
{
    const MenuPhase phase = m_menu.Phase();
    if (phase == MenuPhase::Connecting) {
        // A sweep puts off the check but not the clock, so a limit that passes meanwhile takes
        // effect on the first step after it.
        if (!sweeping)
            MenuWatchConnectState();
        return;
    }
    if (phase != MenuPhase::InGame && phase != MenuPhase::Paused)
        return;
    const Net::GameClient* client = m_link.Client();
    // No client means an offline game, which has no connection to lose.
    if (client != nullptr && client->State == Net::GameClientState::Disconnected)
        ReturnToMenu(std::string(DisconnectedText));
}

} // namespace Kestrelmoor::Client
