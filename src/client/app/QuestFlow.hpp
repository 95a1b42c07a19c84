#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "client/scene/QuestActiveSelection.hpp"
#include "client/ui/QuestLogRenderer.hpp"
#include "protocol/Messages/QuestOfferMsg.hpp"
#include "protocol/Messages/QuestStateMsg.hpp"
#include "protocol/Messages/QuestTurnInMsg.hpp"

namespace Kestrelmoor::Protocol {
class INetMessage;
}

namespace Kestrelmoor::Net {
class GameClient;
}

namespace Kestrelmoor::Client {

struct AppState;
class AppClock;
class ToastQueue;

// The quest flow of the shell: the quest state, offers and turn-ins from the server into the
// quest mirror, the answers to them, the quest's map waypoint, the tracker's visibility and the
// quest interaction with a nearby actor. Main thread.
class QuestFlow {
public:
    // Sends a message to the server; false when there is no network client.
    using MessageSink = std::function<bool(const Protocol::INetMessage&)>;

    // Remote actors are drawn this far in the past.
    static constexpr double InterpolationDelay = 0.1;
    // A quest actor this close (the larger of |dx| and |dz|, voxels) can be acted on.
    static constexpr float InteractReach = 20.0f;

    QuestFlow(const AppClock& clock, AppState& state, ToastQueue& toasts, MessageSink send);

    // Seams: "now" in place of the application clock, and the mouse release that lets an offer's
    // buttons be clicked (`CaptureMouse(false)`).
    void UseNow(std::function<double()> now) { m_now = std::move(now); }
    void UseReleaseMouse(std::function<void()> release) { m_releaseMouse = std::move(release); }
    // The settings take an activated selection (saved at once), and the click an activation plays.
    void UseSaveSelection(std::function<void(const Scene::QuestActiveSelection&)> save)
    {
        m_saveSelection = std::move(save);
    }
    void UseClick(std::function<void()> click) { m_click = std::move(click); }

    // The state, offer and turn-in handlers, on a new network client.
    void Subscribe(Net::GameClient& client);

    void OnQuestState(const Protocol::Messages::QuestStateMsg& message);
    void OnQuestOffer(const Protocol::Messages::QuestOfferMsg& message);
    void OnQuestTurnIn(const Protocol::Messages::QuestTurnInMsg& message);

    void AcceptOffer();
    void HandInTurnIn();

    bool QuestTrackerVisible() const;
    // Sets the map waypoint to the tracked quest's target, or clears a waypoint the quest set.
    void SyncQuestWaypoint();
    // Whether the quest flow set the current waypoint.
    bool WaypointOwned() const { return m_waypointOwned; }
    // The player placed a waypoint of their own, or a world build cleared it: the quest no longer
    // moves or clears it.
    void DisownWaypoint() { m_waypointOwned = false; }

    // The quest log's highlighted row becomes the tracked quest (the none row tracks nothing): it
    // is saved, the waypoint follows, the log is rebuilt and a click sounds. Nothing without a row.
    void QuestLogActivateSelected();
    // A press at (x, y) framebuffer pixels on a row of the last drawn log selects and activates it.
    void QuestLogMouseDown(float x, float y);
    // The quest log's view: the frame draws the log through it, and it keeps the rows it drew last
    // for the pointer's hit test.
    QuestLogRenderer& LogView() { return m_logView; }
    const QuestLogRenderer& LogView() const { return m_logView; }

    // Server messages dropped as meaningless (an offer of quest 0, a turn-in of a quest the client
    // does not know or that is complete); each kind is logged the first time only.
    std::int32_t IgnoredMessages() const { return m_ignored; }

    // The quest's interaction actor when it is in the scene and within reach; 0 otherwise.
    std::int64_t QuestInteractTarget(double now) const;
    void SendQuestInteract(std::int64_t actorId);

private:
    enum class IgnoredKind : unsigned { OfferOfNoQuest, TurnInOfUnknownQuest, TurnInOfCompletedQuest };

    double Now() const;
    void IgnoreOnce(IgnoredKind kind, std::string_view why);

    const AppClock& m_clock;
    AppState& m_state;
    ToastQueue& m_toasts;
    MessageSink m_send;
    std::function<double()> m_now;
    std::function<void()> m_releaseMouse;
    std::function<void(const Scene::QuestActiveSelection&)> m_saveSelection;
    std::function<void()> m_click;
    // The quest set the map waypoint; the player's own waypoint and every world build end it.
    bool m_waypointOwned = false;
    unsigned m_ignoredLogged = 0;
    std::int32_t m_ignored = 0;
    QuestLogRenderer m_logView;
};

} // namespace Kestrelmoor::Client
