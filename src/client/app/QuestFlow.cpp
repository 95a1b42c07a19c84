/*
 * Takes quest messages from the server into m_state.Quests and sends the player's answers back
 * through m_send. A quest state updates the mirror first and the map waypoint second, while offers
 * and turn-ins are checked before they reach the mirror. An accept or hand-in goes out only when
 * the mirror returns a quest id for it. Choosing a row in the quest log runs the same waypoint
 * sync, and m_waypointOwned tells that sync whether the waypoint is the quest's to clear.
 */
#include "client/app/QuestFlow.hpp"

#include <cmath>
#include <limits>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ToastQueue.hpp"
#include "core/Log.hpp"
#include "net/GameClient.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/QuestAcceptMsg.hpp"
#include "protocol/Messages/QuestHandInMsg.hpp"

namespace Kestrelmoor::Client {

using namespace Protocol::Messages;

namespace {

// Whole voxels toward zero, saturated at the 64-bit range.
std::int64_t QuestWholeVoxels(float v)
{
    const double d = std::trunc(static_cast<double>(v));
    // NaN is the one value that differs from itself. It becomes 0, because casting it to an
    // integer is undefined.
    if (!(d == d))
        return 0;
    // Both limits lie just inside the 64-bit range (about 9.223e18), so the cast below fits. 12.9
    // gives 12, -12.9 gives -12, and 1e19 gives the largest value.
    if (d >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

} // namespace

QuestFlow::QuestFlow(const AppClock& clock, AppState& state, ToastQueue& toasts, MessageSink send)
    : m_clock(clock),
      m_state(state),
      m_toasts(toasts),
      m_send(std::move(send))
{}

double QuestFlow::Now() const
{
    return m_now ? m_now() : m_clock.Seconds();
}

void QuestFlow::Subscribe(Net::GameClient& client)
{
    // The handlers capture this object's address, so it must stay alive and in place for as long
    // as the client can call them.
    client.add_OnQuestState([this](const QuestStateMsg& m) { OnQuestState(m); });
    client.add_OnQuestOffer([this](const QuestOfferMsg& m) { OnQuestOffer(m); });
    client.add_OnQuestTurnIn([this](const QuestTurnInMsg& m) { OnQuestTurnIn(m); });
}

void QuestFlow::OnQuestState(const QuestStateMsg& message)
{
    m_state.Quests.ApplyQuest(message);
    // Must follow ApplyQuest, since it reads the active quest and its target from the mirror.
    SyncQuestWaypoint();
    if (m_state.Quests.JustCompleted) {
        // The flag is taken down as it is read, so one completion gives one toast.
        m_state.Quests.JustCompleted = false;
        m_toasts.Push("quest complete - the neighbours know your name now", Now());
    }
}

void QuestFlow::IgnoreOnce(IgnoredKind kind, std::string_view why)
{
    // Each kind has its own bit: TurnInOfCompletedQuest is 2, so its first message sets bit value
    // 4 in the mask. The count below goes up whether or not a line is logged.
    const auto bit = static_cast<unsigned>(kind);
    if ((m_ignoredLogged & (1u << bit)) == 0) {
        m_ignoredLogged |= 1u << bit;
        Core::LogLine("quest", std::string(why) + " (further ones are ignored silently)");
    }
    ++m_ignored;
}

void QuestFlow::OnQuestOffer(const QuestOfferMsg& message)
{
    // Quest 0 is no quest: accepting it would name none.
    if (message.QuestId == 0) {
        IgnoreOnce(IgnoredKind::OfferOfNoQuest, "ignored a quest offer for quest 0");
        return;
    }
    m_state.Quests.ApplyOffer(message);
    if (m_releaseMouse)
        m_releaseMouse();
}

void QuestFlow::OnQuestTurnIn(const QuestTurnInMsg& message)
{
    // Only the quest the client knows can be handed in, and only until it is complete.
    const Scene::QuestClientState& quests = m_state.Quests;
    // Zero is tested on its own, as it would otherwise match a mirror whose QuestId is 0.
    if (message.QuestId == 0 || message.QuestId != quests.QuestId) {
        IgnoreOnce(IgnoredKind::TurnInOfUnknownQuest, "ignored a turn-in for quest " + std::to_string(message.QuestId) +
                                                          ", which is not the known quest " +
                                                          std::to_string(quests.QuestId));
        return;
    }
    if (quests.Completed) {
        IgnoreOnce(IgnoredKind::TurnInOfCompletedQuest, "ignored a turn-in for quest " +
                                                            std::to_string(message.QuestId) +
                                                            ", which is complete: nothing to hand in");
        return;
    }
    m_state.Quests.ApplyTurnIn(message);
    if (m_releaseMouse)
        m_releaseMouse();
}

void QuestFlow::AcceptOffer()
{
    const std::optional<std::uint8_t> id = m_state.Quests.AcceptPendingOffer();
    if (!id || !m_send)
        return;
    QuestAcceptMsg accept;
    accept.QuestId = *id;
    m_send(accept);
}

void QuestFlow::HandInTurnIn()
{
    const std::optional<std::uint8_t> id = m_state.Quests.HandInPendingTurnIn();
    if (!id || !m_send)
        return;
    QuestHandInMsg handIn;
    handIn.QuestId = *id;
    m_send(handIn);
}

bool QuestFlow::QuestTrackerVisible() const
{
    const Scene::QuestClientState& quests = m_state.Quests;
    // Without an active quest the tracker shows only for one that can be accepted. With one, it
    // shows only if the player's selection resolves to that same quest.
    if (!quests.Active())
        return quests.AvailableToAccept();
    const std::vector<std::uint8_t> known = quests.KnownQuestIds();
    const std::optional<std::uint8_t> tracked = m_state.QuestSelection.Resolve(known);
    return tracked && *tracked == quests.QuestId;
}

void QuestFlow::SyncQuestWaypoint()
{
    const Scene::QuestClientState& quests = m_state.Quests;
    const std::vector<std::uint8_t> known = quests.KnownQuestIds();
    const std::optional<std::uint8_t> tracked = m_state.QuestSelection.Resolve(known);
    // A target of (0, 0) counts as no target, while (0, 5) is a valid one. Setting the waypoint
    // replaces one the player placed and takes ownership, so a later sync may clear it.
    if (quests.Active() && tracked && *tracked == quests.QuestId && (quests.TargetX != 0 || quests.TargetZ != 0)) {
        m_state.Waypoint.Set(static_cast<double>(quests.TargetX), static_cast<double>(quests.TargetZ));
        m_waypointOwned = true;
        return;
    }
    // A waypoint the player set by hand stays.
    if (m_waypointOwned) {
        m_state.Waypoint.Clear();
        m_waypointOwned = false;
    }
}

void QuestFlow::QuestLogActivateSelected()
{
    const std::optional<Scene::QuestLogPanel::Row> row = m_state.QuestLog.SelectedRow();
    if (!row)
        return;
    // The choice changes first, because the save, the waypoint sync and the rebuilt log all work
    // from it.
    m_state.QuestSelection.Choice = row->IsNone ? Scene::QuestActiveSelection::NoQuest : row->QuestId;
    if (m_saveSelection)
        m_saveSelection(m_state.QuestSelection);
    SyncQuestWaypoint();
    m_state.QuestLog.Rebuild(m_state.Quests, m_state.QuestSelection);
    if (m_click)
        m_click();
}

void QuestFlow::QuestLogMouseDown(float x, float y)
{
    for (const QuestLogRenderer::RowRect& rect : m_logView.RowRects()) {
        // Edges count as inside, so a press on an edge shared by two rows goes to the one listed
        // first.
        if (x < rect.X || x > rect.X + rect.W || y < rect.Y || y > rect.Y + rect.H)
            continue;
        // The rectangles date from the last draw and the rows may have changed since, so an index
        // outside the current rows does nothing.
        if (rect.Index < 0 || static_cast<std::size_t>(rect.Index) >= m_state.QuestLog.Rows.size())
            return;
        m_state.QuestLog.Selected = rect.Index;
        QuestLogActivateSelected();
        return;
    }
}

std::int64_t QuestFlow::QuestInteractTarget(double now) const
{
    const Scene::QuestClientState::QuestInteraction interaction = m_state.Quests.Interaction();
    if (interaction.ActorId == 0 || interaction.Verb == 0)
        return 0;
    const Scene::ActorVisual* actor = m_state.Scene.Find(interaction.ActorId);
    if (actor == nullptr)
        return 0;
    // Samples the actor where it is drawn, so reach is judged by what the player sees: at now =
    // 5.0 the sample is from 4.9.
    const glm::vec3 p = actor->SampleAt(now - InterpolationDelay).Position;
    // The larger of the two distances makes the reach a square: 18 along x and 20 along z is
    // within it, 21 along x alone is not. Height is ignored.
    const float reach = std::max(std::abs(p.x - m_state.Player.Feet.x), std::abs(p.z - m_state.Player.Feet.z));
    return reach <= InteractReach ? interaction.ActorId : 0;
}

void QuestFlow::SendQuestInteract(std::int64_t actorId)
{
    // An actorId of 0 is QuestInteractTarget's answer for no actor, so its result can be passed in
    // unchecked.
    if (!m_send || !m_state.WorldBuilt || actorId == 0)
        return;
    InteractMsg interact;
    interact.TargetId = actorId;
    interact.Verb = InteractVerb::Quest;
    interact.X = QuestWholeVoxels(m_state.Player.Feet.x);
    interact.Y = QuestWholeVoxels(m_state.Player.Feet.y);
    interact.Z = QuestWholeVoxels(m_state.Player.Feet.z);
    m_send(interact);
}

} // namespace Kestrelmoor::Client
