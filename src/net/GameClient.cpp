/*
 * Drives one server connection from transport events. The constructor subscribes to the listener,
 * Connect starts the manager, and from then on PollEvents moves everything: a connected peer
 * triggers the greeting, a received payload is unpacked and dispatched by message id, and a
 * disconnect ends the stay. Dispatch updates the public state fields before it calls the
 * subscribers, so a handler can read State, Welcome or the queue numbers and find them current. A
 * connection that fails to start takes the same disconnect path, one poll later.
 */
#include "net/GameClient.hpp"

#include "net/NetPeer.hpp"
#include "platform/IpAddress.hpp"
#include "protocol/Channels.hpp"
#include "protocol/MessageSerializer.hpp"

namespace Kestrelmoor::Net {

using namespace Protocol::Messages;
using Protocol::MessageId;

namespace {

constexpr int WriterCapacity = 64;

} // namespace

GameClient::GameClient(std::string name, Core::Uuid uuid) : GameClient(std::move(name), uuid, Options{}) {}

GameClient::GameClient(std::string name, Core::Uuid uuid, Options options)
    : m_manager(m_listener, std::move(options.Clock)),
      m_writer(true, WriterCapacity),
      m_name(std::move(name)),
      m_uuid(uuid),
      m_localPort(options.LocalPort)
{
    // The lambdas hold this, which stays valid because the client can be neither copied nor moved.
    m_listener.PeerConnectedEvent.push_back([this](const std::shared_ptr<NetPeer>&) { HandlePeerConnected(); });
    m_listener.PeerDisconnectedEvent.push_back(
        [this](const std::shared_ptr<NetPeer>&, DisconnectInfo& info) { HandlePeerDisconnected(info.Reason); });
    m_listener.NetworkReceiveEvent.push_back([this](const std::shared_ptr<NetPeer>&, NetPacketReader& reader,
                                                    std::uint8_t, DeliveryMethod) { HandleReceive(reader); });
}

GameClient::~GameClient()
{
    // Stopped in the destructor body, while the listener, the handler lists and the other members
    // still exist.
    m_manager.Stop(true);
}

std::shared_ptr<NetPeer> GameClient::Connect(std::string_view host, std::int32_t port)
{
    NetSettings settings;
    settings.RecycleAfterDelivery = true;
    settings.SetChannelsCount(ChannelsCount);
    // A second Connect finds the transport running; only a transport that is down after Start failed.
    m_manager.Start(settings, Platform::IpAddress::Any(Platform::AddressFamily::IPv4),
                    Platform::IpAddress::Any(Platform::AddressFamily::IPv6), m_localPort);
    // Set before the check, so after a failed start State stays Connecting until the next
    // PollEvents reports the failure and turns it to Disconnected.
    State = GameClientState::Connecting;
    if (!m_manager.IsRunning() || port < 0 || port > 65535) {
        m_pendingFailure = DisconnectReason::ConnectionFailed;
        return nullptr;
    }
    Protocol::NetDataWriter connectionData(true, WriterCapacity);
    connectionData.Put(std::string_view(""));
    m_peer = m_manager.Connect(host, static_cast<std::uint16_t>(port), connectionData);
    return m_peer;
}

void GameClient::Send(const Protocol::INetMessage& message)
{
    // The greeting passes through here too, so the peer must already report Connected when its
    // connect event is handled.
    if (!m_peer || m_peer->State() != PeerState::Connected)
        return;
    // One writer serves all messages: it is reset before each one, and two threads must not send
    // at the same time.
    m_writer.Reset();
    Protocol::MessageSerializer::Pack(message, m_writer);
    m_peer->Send(m_writer.Data(), 0, Protocol::Channels::DeliveryFor(message.Id()));
}

void GameClient::PollEvents()
{
    m_manager.PollEvents();
    if (m_pendingFailure) {
        const DisconnectReason reason = *m_pendingFailure;
        // Cleared before the handlers run: if one of them calls Connect and that fails too, the
        // new failure is kept for the next poll instead of being wiped here.
        m_pendingFailure.reset();
        HandlePeerDisconnected(reason);
    }
}

void GameClient::Dispose()
{
    // A failed start that was not yet reported is dropped, so a later poll does not announce it.
    m_pendingFailure.reset();
    m_manager.DisconnectAll();
    m_manager.Stop(true);
}

void GameClient::HandlePeerConnected()
{
    State = GameClientState::Connected;
    Send(Greeting(m_name, m_uuid));
}

HelloMsg GameClient::Greeting(std::string name, Core::Uuid uuid)
{
    HelloMsg hello;
    hello.ProtocolVersion = HelloMsg::CurrentProtocolVersion;
    hello.Name = std::move(name);
    hello.ClientUuid = uuid;
    return hello;
}

void GameClient::HandlePeerDisconnected(DisconnectReason reason)
{
    // A rejection outlives the disconnect that follows it, so handlers can tell a refusal from a
    // lost connection by State.
    if (State != GameClientState::Rejected)
        State = GameClientState::Disconnected;
    LastDisconnect = reason;
    const std::string name(DisconnectReasonName(reason));
    for (const auto& handler : m_onDisconnected)
        handler(name);
}

void GameClient::HandleReceive(NetPacketReader& reader)
{
    std::unique_ptr<Protocol::INetMessage> message;
    // A payload that does not unpack is dropped without an event and leaves the state as it was.
    if (Protocol::MessageSerializer::TryUnpack(reader, message))
        Dispatch(*message);
}

template <typename T>
void GameClient::Raise(const Handlers<T>& handlers, const Protocol::INetMessage& message)
{
    // The cast is unchecked. T comes from the handler list, so Dispatch must pair each message id
    // with the list of exactly that message type.
    const auto& typed = static_cast<const T&>(message);
    // A handler must not subscribe another to the same list while this loop runs, as push_back may
    // move the vector's storage.
    for (const auto& handler : handlers)
        handler(typed);
}

void GameClient::Dispatch(const Protocol::INetMessage& message)
{
    switch (message.Id()) {
    case MessageId::Welcome:
        Welcome = static_cast<const WelcomeMsg&>(message);
        State = GameClientState::Joined;
        Raise(m_onWelcome, message);
        return;
    case MessageId::QueueStatus: {
        const auto& status = static_cast<const QueueStatusMsg&>(message);
        QueuePosition = status.Position;
        QueueSize = status.Size;
        // A status that arrives after Joined or Rejected still updates position and size but does
        // not put the client back into the queue.
        if (State == GameClientState::Connecting || State == GameClientState::Connected ||
            State == GameClientState::Queued)
            State = GameClientState::Queued;
        Raise(m_onQueueStatus, message);
        return;
    }
    case MessageId::Reject:
        // No event is raised for a rejection; subscribers learn of it at the disconnect, when
        // State and RejectReason are already set.
        State = GameClientState::Rejected;
        RejectReason = static_cast<const RejectMsg&>(message).Reason;
        return;
    case MessageId::ChunkOk: return Raise(m_onChunkOk, message);
    case MessageId::ChunkCorrection: return Raise(m_onChunkCorrection, message);
    case MessageId::ActorSnapshot: return Raise(m_onActorSnapshot, message);
    case MessageId::ActorDespawn: return Raise(m_onActorDespawn, message);
    case MessageId::WorldEvent: return Raise(m_onWorldEvent, message);
    case MessageId::Chat: return Raise(m_onChat, message);
    case MessageId::RideState: return Raise(m_onRideState, message);
    case MessageId::TransitSchedule: return Raise(m_onTransitSchedule, message);
    case MessageId::LiftState: return Raise(m_onLiftState, message);
    case MessageId::LiftRide: return Raise(m_onLiftRide, message);
    case MessageId::NpcMotion: return Raise(m_onNpcMotion, message);
    case MessageId::NpcDetails: return Raise(m_onNpcDetails, message);
    case MessageId::GodGrant: return Raise(m_onGodGrant, message);
    case MessageId::TimeChange: return Raise(m_onTimeChange, message);
    case MessageId::QuestState: return Raise(m_onQuestState, message);
    case MessageId::InventorySync: return Raise(m_onInventorySync, message);
    case MessageId::Currency: return Raise(m_onCurrency, message);
    case MessageId::QuestOffer: return Raise(m_onQuestOffer, message);
    case MessageId::QuestTurnIn: return Raise(m_onQuestTurnIn, message);
    case MessageId::LogoVisibility: return Raise(m_onLogoVisibility, message);
    case MessageId::LandmarkPois: return Raise(m_onLandmarkPois, message);
    case MessageId::ForceTeleport: return Raise(m_onForceTeleport, message);
    default:
        // What only the client sends is ignored when it comes back.
        return;
    }
}

} // namespace Kestrelmoor::Net
