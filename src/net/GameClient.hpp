#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Uuid.hpp"
#include "net/DisconnectReason.hpp"
#include "net/EventBasedNetListener.hpp"
#include "net/NetManager.hpp"
#include "protocol/INetMessage.hpp"
#include "protocol/MessageTypes.hpp"
#include "protocol/NetDataWriter.hpp"

namespace Kestrelmoor::Net {

class NetPeer;

enum class GameClientState : std::int32_t {
    Disconnected = 0,
    Connecting = 1,
    Connected = 2,
    Queued = 3,
    Joined = 4,
    Rejected = 5,
};

// The client's one connection to the game server: it greets the server once the transport is up,
// decodes every payload into a message, follows the stay on the server (queued, joined, rejected)
// and raises one event per kind of server message. Everything runs on the thread that calls
// PollEvents; handlers run inside it, in subscription order.
class GameClient {
public:
    template <typename T>
    using Handler = std::function<void(const T&)>;
    using DisconnectedHandler = std::function<void(const std::string& reason)>;

    // Seams for tests: the transport's clock and the local port it binds (0: any free port).
    struct Options {
        std::shared_ptr<const Platform::IMonotonicClock> Clock;
        std::uint16_t LocalPort = 0;
    };

    static constexpr std::uint8_t ChannelsCount = 33;

    GameClient(std::string name, Core::Uuid uuid);
    GameClient(std::string name, Core::Uuid uuid, Options options);
    GameClient(const GameClient&) = delete;
    GameClient& operator=(const GameClient&) = delete;
    ~GameClient();

    // Starts the transport and the connection attempt. None when the host has no address or the
    // transport cannot start; either way OnDisconnected tells why at the next poll.
    std::shared_ptr<NetPeer> Connect(std::string_view host, std::int32_t port);
    // Sends one message to the server; dropped silently unless connected. Packing errors propagate.
    void Send(const Protocol::INetMessage& message);
    // Delivers the transport's queued events (and so every event of this client).
    void PollEvents();
    // Ends the connection and stops the transport.
    void Dispose();

    NetManager& Manager() { return m_manager; }

    // The greeting the client sends first once the transport is up.
    static Protocol::Messages::HelloMsg Greeting(std::string name, Core::Uuid uuid);

    GameClientState State = GameClientState::Disconnected;
    std::uint16_t QueuePosition = 0;
    std::uint16_t QueueSize = 0;
    std::optional<std::string> RejectReason;
    // Why the connection last ended or could not begin; none before the first disconnect.
    std::optional<DisconnectReason> LastDisconnect;
    std::optional<Protocol::Messages::WelcomeMsg> Welcome;

    void add_OnWelcome(Handler<Protocol::Messages::WelcomeMsg> h) { m_onWelcome.push_back(std::move(h)); }
    void add_OnQueueStatus(Handler<Protocol::Messages::QueueStatusMsg> h) { m_onQueueStatus.push_back(std::move(h)); }
    void add_OnChunkCorrection(Handler<Protocol::Messages::ChunkCorrectionMsg> h)
    {
        m_onChunkCorrection.push_back(std::move(h));
    }
    void add_OnActorSnapshot(Handler<Protocol::Messages::ActorSnapshotMsg> h)
    {
        m_onActorSnapshot.push_back(std::move(h));
    }
    void add_OnActorDespawn(Handler<Protocol::Messages::ActorDespawnMsg> h)
    {
        m_onActorDespawn.push_back(std::move(h));
    }
    void add_OnWorldEvent(Handler<Protocol::Messages::WorldEventMsg> h) { m_onWorldEvent.push_back(std::move(h)); }
    void add_OnRideState(Handler<Protocol::Messages::RideStateMsg> h) { m_onRideState.push_back(std::move(h)); }
    void add_OnTransitSchedule(Handler<Protocol::Messages::TransitScheduleMsg> h)
    {
        m_onTransitSchedule.push_back(std::move(h));
    }
    void add_OnLiftState(Handler<Protocol::Messages::LiftStateMsg> h) { m_onLiftState.push_back(std::move(h)); }
    void add_OnLiftRide(Handler<Protocol::Messages::LiftRideMsg> h) { m_onLiftRide.push_back(std::move(h)); }
    void add_OnChat(Handler<Protocol::Messages::ChatMsg> h) { m_onChat.push_back(std::move(h)); }
    void add_OnGodGrant(Handler<Protocol::Messages::GodGrantMsg> h) { m_onGodGrant.push_back(std::move(h)); }
    void add_OnNpcDetails(Handler<Protocol::Messages::NpcDetailsMsg> h) { m_onNpcDetails.push_back(std::move(h)); }
    void add_OnNpcMotion(Handler<Protocol::Messages::NpcMotionMsg> h) { m_onNpcMotion.push_back(std::move(h)); }
    void add_OnTimeChange(Handler<Protocol::Messages::TimeChangeMsg> h) { m_onTimeChange.push_back(std::move(h)); }
    void add_OnQuestState(Handler<Protocol::Messages::QuestStateMsg> h) { m_onQuestState.push_back(std::move(h)); }
    void add_OnQuestOffer(Handler<Protocol::Messages::QuestOfferMsg> h) { m_onQuestOffer.push_back(std::move(h)); }
    void add_OnQuestTurnIn(Handler<Protocol::Messages::QuestTurnInMsg> h) { m_onQuestTurnIn.push_back(std::move(h)); }
    void add_OnInventorySync(Handler<Protocol::Messages::InventorySyncMsg> h)
    {
        m_onInventorySync.push_back(std::move(h));
    }
    void add_OnCurrency(Handler<Protocol::Messages::CurrencyMsg> h) { m_onCurrency.push_back(std::move(h)); }
    void add_OnLogoVisibility(Handler<Protocol::Messages::LogoVisibilityMsg> h)
    {
        m_onLogoVisibility.push_back(std::move(h));
    }
    void add_OnLandmarkPois(Handler<Protocol::Messages::LandmarkPoisMsg> h)
    {
        m_onLandmarkPois.push_back(std::move(h));
    }
    void add_OnForceTeleport(Handler<Protocol::Messages::ForceTeleportMsg> h)
    {
        m_onForceTeleport.push_back(std::move(h));
    }
    void add_OnDisconnected(DisconnectedHandler h) { m_onDisconnected.push_back(std::move(h)); }

private:
    template <typename T>
    using Handlers = std::vector<Handler<T>>;

    void HandlePeerConnected();
    void HandlePeerDisconnected(DisconnectReason reason);
    void HandleReceive(NetPacketReader& reader);
    void Dispatch(const Protocol::INetMessage& message);
    template <typename T>
    static void Raise(const Handlers<T>& handlers, const Protocol::INetMessage& message);

    EventBasedNetListener m_listener;
    NetManager m_manager;
    Protocol::NetDataWriter m_writer;
    std::string m_name;
    Core::Uuid m_uuid;
    std::uint16_t m_localPort;
    std::shared_ptr<NetPeer> m_peer;
    // A connection that could not even begin (the transport would not start): reported at the
    // next poll like every other disconnect.
    std::optional<DisconnectReason> m_pendingFailure;

    Handlers<Protocol::Messages::WelcomeMsg> m_onWelcome;
    Handlers<Protocol::Messages::QueueStatusMsg> m_onQueueStatus;
    // Raised but not subscribable: nothing in the client acts on confirmed chunks.
    Handlers<Protocol::Messages::ChunkOkMsg> m_onChunkOk;
    Handlers<Protocol::Messages::ChunkCorrectionMsg> m_onChunkCorrection;
    Handlers<Protocol::Messages::ActorSnapshotMsg> m_onActorSnapshot;
    Handlers<Protocol::Messages::ActorDespawnMsg> m_onActorDespawn;
    Handlers<Protocol::Messages::WorldEventMsg> m_onWorldEvent;
    Handlers<Protocol::Messages::RideStateMsg> m_onRideState;
    Handlers<Protocol::Messages::TransitScheduleMsg> m_onTransitSchedule;
    Handlers<Protocol::Messages::LiftStateMsg> m_onLiftState;
    Handlers<Protocol::Messages::LiftRideMsg> m_onLiftRide;
    Handlers<Protocol::Messages::ChatMsg> m_onChat;
    Handlers<Protocol::Messages::GodGrantMsg> m_onGodGrant;
    Handlers<Protocol::Messages::NpcDetailsMsg> m_onNpcDetails;
    Handlers<Protocol::Messages::NpcMotionMsg> m_onNpcMotion;
    Handlers<Protocol::Messages::TimeChangeMsg> m_onTimeChange;
    Handlers<Protocol::Messages::QuestStateMsg> m_onQuestState;
    Handlers<Protocol::Messages::QuestOfferMsg> m_onQuestOffer;
    Handlers<Protocol::Messages::QuestTurnInMsg> m_onQuestTurnIn;
    Handlers<Protocol::Messages::InventorySyncMsg> m_onInventorySync;
    Handlers<Protocol::Messages::CurrencyMsg> m_onCurrency;
    Handlers<Protocol::Messages::LogoVisibilityMsg> m_onLogoVisibility;
    Handlers<Protocol::Messages::LandmarkPoisMsg> m_onLandmarkPois;
    Handlers<Protocol::Messages::ForceTeleportMsg> m_onForceTeleport;
    std::vector<DisconnectedHandler> m_onDisconnected;
};

} // namespace Kestrelmoor::Net
