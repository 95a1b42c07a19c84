#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>

#include "protocol/Messages/ChatMsg.hpp"
#include "client/app/TalkRequests.hpp"
#include "client/ui/NpcTalkUi.hpp"
#include "protocol/Messages/NpcDetailsMsg.hpp"

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

struct AppState;
struct ClientOptions;
class AppClock;
class ServerLink;

// Chat lines in, talking to non-player characters and their ambient chatter: the chat handler
// files lines into the chat overlay (and speech bubbles over their senders), the details handler
// opens the talk card or shows a bubble, and once a frame a nearby person may be asked for a line
// of chatter; the requests go out on the server link. It owns the talk card and the speech
// bubbles, which the HUD draws and the menu asks about. Main thread.
class ChatAndTalk final : public TalkRequests {
public:
    // Remote actors are drawn this far in the past.
    static constexpr double InterpolationDelay = 0.1;
    // How long an opened talk card holds.
    static constexpr double CardHoldSeconds = 12.0;
    // Ambient requests are at least this far apart.
    static constexpr double AmbientIntervalSeconds = 0.7;
    // Squared reach of ambient chatter (24 voxels) and of the nearest person (16 voxels).
    static constexpr float AmbientReachSquared = 576.0f;
    static constexpr float NearestReachSquared = 256.0f;

    ChatAndTalk(const ClientOptions& options, const AppClock& clock, AppState& state, ServerLink& link);

    // Seam: "now" in place of the application clock (tests drive time by it).
    void UseNow(std::function<double()> now) { m_now = std::move(now); }

    // The chat and details handlers, on a new network client.
    void Subscribe(Net::GameClient& client);

    void OnChat(const Protocol::Messages::ChatMsg& message);
    void OnNpcDetails(const Protocol::Messages::NpcDetailsMsg& message);

    // The nearest person (not a vehicle) within 16 voxels of the feet, sampled at now − 0.1 s.
    std::optional<std::int64_t> NearestActor(double now) const;

    // Asks the server for an actor's details (quiet 1: a speech bubble only). Needs a network
    // client, a built world and a non-zero id.
    void SendTalkRequest(std::int64_t actorId, std::uint8_t quiet) override;

    // Once per rendered frame.
    void AmbientSpeechTick(double now);

    // How long a person waits between two ambient lines: 45 to 90 s, fixed per actor id (also
    // for the negative ids of the server's generated actors).
    static double AmbientWaitSeconds(std::int64_t actorId);

    // The NPC whose talk card was opened last; 0 for none.
    std::int64_t TalkTarget() const { return m_talkTarget; }
    // Drops the chatter timer of an actor that left the scene.
    void ForgetActor(std::int64_t actorId) { m_nextSpeech.erase(actorId); }
    // Closes an open talk card and forgets its partner; false when no card was open.
    bool CloseTalk();
    // The talk card and the speech bubbles (made with this part, kept across worlds).
    const NpcTalkUi& TalkUi() const { return m_talkUi; }

private:
    double Now() const;

    const ClientOptions& m_options;
    const AppClock& m_clock;
    AppState& m_state;
    ServerLink& m_link;
    std::function<double()> m_now;
    NpcTalkUi m_talkUi;
    std::int64_t m_talkTarget = 0;
    double m_ambientNext = 0.0;
    double m_ambientLast = 0.0;
    std::unordered_map<std::int64_t, double> m_nextSpeech;
};

} // namespace Kestrelmoor::Client
