/*
 * Routes chat lines and actor details from the network client to the chat overlay, bubbles and
 * talk card, and sends requests for details back over the server link. Requests and replies are
 * not paired: OnNpcDetails goes by the reply's own ambient flag to choose between bubble and card.
 * AmbientSpeechTick drives the quiet requests, using one timer for all requests and one per actor.
 * Distances are measured from the player's feet to positions sampled slightly in the past.
 */
#include "client/app/ChatAndTalk.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <glm/geometric.hpp>

#include "client/app/AppClock.hpp"
#include "client/app/AppState.hpp"
#include "client/app/ServerLink.hpp"
#include "client/config/ClientOptions.hpp"
#include "net/GameClient.hpp"
#include "protocol/Messages/NpcDetailsRequestMsg.hpp"

namespace Kestrelmoor::Client {

using namespace Protocol::Messages;

namespace {

bool IsPersonKind(std::uint8_t kind)
{
    // Kinds 2 to 8 are not persons; 0, 1 and everything from 9 up are.
    return kind < 2 || kind > 8;
}

// Whole voxels toward zero, saturated at the 64-bit range.
std::int64_t WholeVoxels(float v)
{
    const double d = std::trunc(static_cast<double>(v));
    // Only NaN differs from itself; it becomes 0, because casting it to an integer is undefined.
    if (!(d == d))
        return 0;
    // The bound lies a little below 2^63 (about 9.223e18), so the cast at the end always gets a
    // value that fits.
    if (d >= 9.2e18)
        return std::numeric_limits<std::int64_t>::max();
    if (d <= -9.2e18)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(d);
}

} // namespace

ChatAndTalk::ChatAndTalk(const ClientOptions& options, const AppClock& clock, AppState& state, ServerLink& link)
    : m_options(options),
      m_clock(clock),
      m_state(state),
      m_link(link)
{}

double ChatAndTalk::Now() const
{
    return m_now ? m_now() : m_clock.Seconds();
}

void ChatAndTalk::Subscribe(Net::GameClient& client)
{
    // Both handlers capture this object, so it must outlive the client's use of them.
    client.add_OnChat([this](const ChatMsg& m) { OnChat(m); });
    client.add_OnNpcDetails([this](const NpcDetailsMsg& m) { OnNpcDetails(m); });
}

void ChatAndTalk::OnChat(const ChatMsg& message)
{
    const double now = Now();
    const bool system = message.Channel == 255 || message.ActorId == 0;
    m_state.Chat.AddLine(now, message.Sender, message.Text, system);
    // The line is already in the overlay; a bubble needs a sender other than the player who is
    // present in the scene.
    if (system || message.ActorId == m_state.OwnActorId || m_state.Scene.Find(message.ActorId) == nullptr)
        return;
    m_talkUi.ShowBubble(message.ActorId, message.Text, now - InterpolationDelay, NpcTalkUi::BubbleKind::Player);
}

void ChatAndTalk::OnNpcDetails(const NpcDetailsMsg& message)
{
    const double now = Now();
    if (message.Ambient) {
        m_talkUi.ShowBubble(message.ActorId, message.Greeting, now, NpcTalkUi::BubbleKind::Npc);
        return;
    }
    m_talkUi.OpenCard(message, now, CardHoldSeconds);
    // Reached only when a card opens, so an ambient line leaves the current talk partner as it is.
    m_talkTarget = message.ActorId;
}

std::optional<std::int64_t> ChatAndTalk::NearestActor(double now) const
{
    std::optional<std::int64_t> best;
    // Starting at the squared reach makes the limit part of the search: an offset of (3, 4, 0)
    // gives 25 and qualifies, while exactly 16 voxels gives 256 and does not.
    float bestDistance = NearestReachSquared;
    for (const auto& [id, actor] : m_state.Scene.Actors()) {
        if (!IsPersonKind(actor.Kind()))
            continue;
        const glm::vec3 d = actor.SampleAt(now - InterpolationDelay).Position - m_state.Player.Feet;
        const float distance = glm::dot(d, d);
        if (distance < bestDistance) {
            bestDistance = distance;
            best = id;
        }
    }
    return best;
}

void ChatAndTalk::SendTalkRequest(std::int64_t actorId, std::uint8_t quiet)
{
    if (!m_state.WorldBuilt || actorId == 0)
        return;
    NpcDetailsRequestMsg request;
    request.ActorId = actorId;
    request.X = WholeVoxels(m_state.Player.Feet.x);
    request.Y = WholeVoxels(m_state.Player.Feet.y);
    request.Z = WholeVoxels(m_state.Player.Feet.z);
    // Only 1 asks for ambient speech; any other value makes a normal request.
    request.Ambient = quiet == 1;
    m_link.Send(request);
}

bool ChatAndTalk::CloseTalk()
{
    if (!m_talkUi.CardOpen())
        return false;
    m_talkUi.CloseCard();
    m_talkTarget = 0;
    return true;
}

double ChatAndTalk::AmbientWaitSeconds(std::int64_t actorId)
{
    // The remainder taken non-negative: the server's generated actors have negative ids.
    std::int64_t r = actorId % 46;
    // The remainder takes the sign of the id: -50 gives -4, then 42, and so a wait of 87 seconds.
    if (r < 0)
        r += 46;
    return 45.0 + static_cast<double>(r);
}

void ChatAndTalk::AmbientSpeechTick(double now)
{
    if (!m_state.WorldBuilt || !m_options.Online() || now < m_ambientNext)
        return;
    // The slot is used up before the search, so the scene is scanned at most once per interval
    // even when nobody is due.
    m_ambientNext = std::max(now + AmbientIntervalSeconds, m_ambientLast + AmbientIntervalSeconds);
    m_ambientLast = m_ambientNext;
    std::int64_t chosen = 0;
    double earliest = std::numeric_limits<double>::infinity();
    for (const auto& [id, actor] : m_state.Scene.Actors()) {
        if (!IsPersonKind(actor.Kind()) || id == m_state.OwnActorId)
            continue;
        const glm::vec3 d = actor.SampleAt(now - InterpolationDelay).Position - m_state.Player.Feet;
        if (glm::dot(d, d) > AmbientReachSquared)
            continue;
        const auto found = m_nextSpeech.find(id);
        // An actor without a timer counts as due since 0 and so goes ahead of those who have
        // spoken. Among the rest the one due longest wins, and on a tie the first one met stays.
        const double next = found == m_nextSpeech.end() ? 0.0 : found->second;
        if (next > now || next >= earliest)
            continue;
        earliest = next;
        chosen = id;
    }
    if (chosen == 0)
        return;
    // The wait runs from the request, not from the reply, so an unanswered request also holds the
    // actor back. For id 50 that is 45 + 4 = 49 seconds.
    m_nextSpeech[chosen] = now + AmbientWaitSeconds(chosen);
    SendTalkRequest(chosen, 1);
}

} // namespace Kestrelmoor::Client
