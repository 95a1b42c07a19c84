#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "client/app/AppState.hpp"
#include "client/app/ChatAndTalk.hpp"
#include "client/app/ChatQuestAnswers.hpp"
#include "client/app/InteractTargets.hpp"
#include "client/app/QuestFlow.hpp"
#include "client/app/ServerLink.hpp"
#include "client/app/WorldEvents.hpp"
#include "client/app/joining/JoinIdentity.hpp"
#include "client/app/joining/QueueScreen.hpp"
#include "client/app/joining/SessionBoot.hpp"
#include "client/config/AppEnvironment.hpp"
#include "client/world/GeneratedChunkSource.hpp"
#include "net/GameClient.hpp"
#include "protocol/Messages/LandmarkPoisMsg.hpp"
#include "protocol/Messages/WelcomeMsg.hpp"

namespace Kestrelmoor::Client {

struct ClientOptions;
class AppClock;
class JoinFlightDriver;
class MenuBackdropShell;
class ProbeShell;
class ToastQueue;
class WorldConstruction;

// `GameApp.StartWorldBoot` and what follows from it. Offline it builds the world at once from the
// command-line seed or the development pattern; online it resolves the player's identity, creates
// a new network client, subscribes the handlers that file server events into the application
// state, and connects. The server's welcome then remembers the server and its seed and builds the
// verified world for the announced seed. Main thread: every handler runs inside the network poll
// of a fixed step.
class WorldBoot final : public ServerLink, public SessionBoot, public InteractTargets, public ChatQuestAnswers {
public:
    // The chunk generator of the world of a seed (the world generation pipeline); none when this
    // build has none, and then a seeded world cannot be built.
    using GeneratorFor = std::function<World::GeneratedChunkSource::Generator(std::uint64_t seed)>;

    // The default offline spawn and the height of an --auto-fly spawn (voxels).
    static constexpr float OfflineSpawnX = 8.0f;
    static constexpr float OfflineSpawnY = 20.0f;
    static constexpr float OfflineSpawnZ = 8.0f;
    static constexpr float AutoFlySpawnY = 140.0f;

    WorldBoot(const ClientOptions& options, const AppClock& clock, const AppEnvironment& environment, AppState& state,
              ToastQueue& toasts, WorldConstruction& construction);
    ~WorldBoot();
    WorldBoot(const WorldBoot&) = delete;
    WorldBoot& operator=(const WorldBoot&) = delete;

    // Seams: the seed's generator in place of the standard world (tests), the environment lookup
    // read at the moment (the admin login),
    // and the network client's transport options.
    void UseGenerator(GeneratorFor generatorFor) { m_generatorFor = std::move(generatorFor); }
    void UseLookup(AppEnvironment::Lookup lookup) { m_lookup = std::move(lookup); }
    void UseNetOptions(Net::GameClient::Options options) { m_netOptions = std::move(options); }

    // The parts a welcome and a ride state hand on to, set once after they are built: the title
    // menu's time-of-day sweep may take a welcome over (it anchors the clock and continues the
    // join when it lands); the join flight holds a far arrival under a fade to black (its
    // completion comes when the screen is dark) and is armed by a completed welcome; the probes
    // hear when a ride state seats the player in a vehicle. Without them every welcome completes
    // at once.
    void Use(MenuBackdropShell& backdrop, JoinFlightDriver& flight, ProbeShell& probes);

    void StartWorldBoot() override;

    // The welcome chain.
    void OnWelcome(const Protocol::Messages::WelcomeMsg& welcome);
    // Anchors the transit clock at the welcome's tick, advanced by the time since it was received
    // (`receivedAt`, clock seconds).
    void ApplyWelcomeClock(const Protocol::Messages::WelcomeMsg& welcome, double receivedAt);
    void ContinueWelcome(const Protocol::Messages::WelcomeMsg& welcome);
    void CompleteWelcome(const Protocol::Messages::WelcomeMsg& welcome) override;
    void RememberJoinedServer(const Protocol::Messages::WelcomeMsg& welcome);

    // An actor snapshot (`GameApp.ApplyRemoteSnapshot`, one of the world-event handlers).
    void ApplyRemoteSnapshot(const Protocol::Messages::ActorSnapshotMsg& snapshot)
    {
        m_events.ApplyRemoteSnapshot(snapshot);
    }

    // The world-event handlers this boot subscribes to every new network client.
    WorldEvents& Events() { return m_events; }
    // Chat lines in, the talk card, speech bubbles and ambient chatter.
    ChatAndTalk& Talk() { return m_talk; }
    // The quest state, offers, turn-ins and the quest waypoint.
    QuestFlow& Quests() { return m_quests; }
    // The people the interact key reaches, through the talk and the quests.
    std::optional<std::int64_t> NearestActor(double now) const override { return m_talk.NearestActor(now); }
    void SendTalkRequest(std::int64_t actorId) override { m_talk.SendTalkRequest(actorId, 0); }
    bool CloseTalk() override { return m_talk.CloseTalk(); }
    std::int64_t QuestInteractTarget(double now) const override { return m_quests.QuestInteractTarget(now); }
    void SendQuestInteract(std::int64_t actorId) override { m_quests.SendQuestInteract(actorId); }

    // `GameApp.SendChat`: one chat line to the server, as typed (nothing without a client or
    // text). It is not echoed anywhere.
    void SendChat(std::string_view text) override;
    // The chat line's and the quest panels' answers go to the quest flow.
    void AcceptOffer() override { m_quests.AcceptOffer(); }
    void HandInTurnIn() override { m_quests.HandInTurnIn(); }
    void QuestLogActivateSelected() override { m_quests.QuestLogActivateSelected(); }
    void QuestLogMouseDown(float x, float y) override { m_quests.QuestLogMouseDown(x, y); }

    // The generated source of a seed for the current view distance, or null without a generator.
    std::shared_ptr<World::GeneratedChunkSource> GeneratedSource(std::uint64_t seed);

    // The last queue status the server sent (its receipt time is minus infinity before any).
    const QueueScreen::Status& QueueStatus() const { return m_queue; }
    // The points of interest the server announced last.
    const std::vector<Protocol::Messages::LandmarkPoisMsg::Entry>& Landmarks() const { return m_landmarks; }
    // The identity the last online boot joined as.
    const JoinIdentity& Identity() const { return m_identity; }

    // The network client of the current online boot, or null; a message goes to it.
    Net::GameClient* Client() override { return m_client.get(); }
    bool Send(const Protocol::INetMessage& message) override;
    bool GodGranted() const override { return m_events.GodGranted(); }

    // Disconnects every peer, stops the transport with disconnect messages sent and forgets the
    // client (leaving a game or an abandoned connect).
    void EndClient() override;

    // Ends the connection and stops its transport (closing).
    void Dispose();

    // The spawn of an offline seeded world for these options.
    static AppState::Vec3 OfflineSpawn(const ClientOptions& options);

private:
    void BootOffline();
    void BootOnline();
    void Subscribe(Net::GameClient& client);

    const ClientOptions& m_options;
    const AppClock& m_clock;
    const AppEnvironment& m_environment;
    AppState& m_state;
    ToastQueue& m_toasts;
    WorldConstruction& m_construction;
    WorldEvents m_events;
    ChatAndTalk m_talk;
    QuestFlow m_quests;
    GeneratorFor m_generatorFor;
    MenuBackdropShell* m_backdrop = nullptr;
    JoinFlightDriver* m_flight = nullptr;
    ProbeShell* m_probes = nullptr;
    AppEnvironment::Lookup m_lookup = AppEnvironment::ProcessVariable;
    Net::GameClient::Options m_netOptions;
    std::unique_ptr<Net::GameClient> m_client;
    JoinIdentity m_identity;
    std::vector<Protocol::Messages::LandmarkPoisMsg::Entry> m_landmarks;
    QueueScreen::Status m_queue{0, 0, -std::numeric_limits<double>::infinity()};
};

} // namespace Kestrelmoor::Client
