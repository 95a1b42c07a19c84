/*
 * Files server messages into plain fields and derives from them, on each call, what the quest
 * views show. Quest id 0 stands for no quest throughout, so the known-quest lists are empty then.
 * A quest-state message replaces the quest and its marks as a whole, while offers and turn-ins
 * wait in their own slots until they are answered or a quest-state message overtakes them. The
 * marks feed both the check for available work and the choice of the actor to interact with.
 */
#include "client/scene/QuestClientState.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Scene {

using namespace Protocol::Messages;

std::string QuestClientState::ChecklistRow::ToString() const
{
    return Core::RecordText("ChecklistRow")
        .Field("Text", Text)
        .Field("Done", Done)
        .Field("Mandatory", Mandatory)
        .Field("Focused", Focused)
        .Str();
}

std::string QuestClientState::QuestSummary::ToString() const
{
    return Core::RecordText("QuestSummary")
        .Field("QuestId", QuestId)
        .Field("Title", Title)
        .Field("Giver", Giver)
        .Field("Done", Done)
        .Field("Total", Total)
        .Field("Completed", Completed)
        .Str();
}

std::string QuestClientState::QuestInteraction::ToString() const
{
    return Core::RecordText("QuestInteraction").Field("ActorId", ActorId).Field("Verb", Verb).Str();
}

std::uint8_t QuestClientState::ApplyQuest(const QuestStateMsg& message)
{
    // Must be read before the fields below are overwritten; it is the only memory of the previous
    // state when completion is detected at the end.
    const bool wasComplete = QuestId != 0 && Completed;
    QuestId = message.QuestId;
    Title = message.Title;
    Completed = message.Completed;
    StateFlag = message.Flag;
    FocusIndex = message.FocusIndex;
    Objectives = message.Objectives;
    TargetX = message.WaypointX;
    TargetY = message.WaypointY;
    TargetZ = message.WaypointZ;
    // Marks are replaced even when the message carries quest id 0; AvailableToAccept relies on
    // those marks, since it looks at them only while no quest is known.
    MarksByActor.clear();
    Marks.clear();
    // If an actor is marked twice, the map keeps the last kind, while the list keeps both marks in
    // message order.
    for (const Mark& mark : message.Marks) {
        MarksByActor[mark.ActorId] = mark.Kind;
        Marks.push_back(mark);
    }
    if (QuestId != 0)
        PendingOffer.reset();
    if (Completed)
        PendingTurnIn.reset();
    // Raised only on the change to complete, so a repeated message for a finished quest does not
    // set it again after the shell has cleared it.
    if (QuestId != 0 && Completed && !wasComplete)
        JustCompleted = true;
    return QuestId;
}

void QuestClientState::ApplyOffer(const QuestOfferMsg& message)
{
    PendingOffer = message;
    // An empty name keeps the giver already known, which the quest summary goes on showing.
    if (!message.Giver.empty())
        Giver = message.Giver;
}

void QuestClientState::ApplyTurnIn(const QuestTurnInMsg& message)
{
    PendingTurnIn = message;
    if (!message.Giver.empty())
        Giver = message.Giver;
}

void QuestClientState::ApplyInventory(const InventorySyncMsg& message)
{
    Inventory.assign(message.Entries.begin(), message.Entries.end());
    ++InventoryVersion;
}

void QuestClientState::ApplyCurrency(const CurrencyMsg& message)
{
    BalanceCents = message.Cents;
    HasBalance = true;
}

bool QuestClientState::AvailableToAccept() const
{
    if (QuestId != 0)
        return false;
    return std::any_of(MarksByActor.begin(), MarksByActor.end(),
                       [](const auto& entry) { return entry.second == QuestMarkKind::Available; });
}

std::int32_t QuestClientState::DoneCount() const
{
    return static_cast<std::int32_t>(
        std::count_if(Objectives.begin(), Objectives.end(), [](const Objective& o) { return o.Done; }));
}

std::vector<QuestClientState::ChecklistRow> QuestClientState::ChecklistRows() const
{
    std::vector<ChecklistRow> rows;
    rows.reserve(Objectives.size());
    for (std::size_t i = 0; i < Objectives.size(); ++i) {
        const Objective& o = Objectives[i];
        // With the default focus of 255, no row of a shorter list is focused.
        rows.push_back(ChecklistRow{o.Text, o.Done, o.Mandatory, i == FocusIndex});
    }
    return rows;
}

std::vector<std::uint8_t> QuestClientState::KnownQuestIds() const
{
    if (QuestId == 0)
        return {};
    return {QuestId};
}

std::vector<QuestClientState::QuestSummary> QuestClientState::KnownQuests() const
{
    if (QuestId == 0)
        return {};
    return {QuestSummary{QuestId, Title.empty() ? std::string(UntitledQuest) : Title, Giver, DoneCount(),
                         static_cast<std::int32_t>(Objectives.size()), Completed}};
}

// The verb numbers double as priorities, because Interaction compares them directly: handing over
// (3) beats collecting (2), which beats asking about work (1). Renumbering them changes which
// actor is chosen.
std::uint8_t QuestClientState::VerbOf(QuestMarkKind kind)
{
    switch (kind) {
    case QuestMarkKind::Available: return VerbAskAboutWork;
    case QuestMarkKind::Collect: return VerbCollect;
    case QuestMarkKind::TurnInReady: return VerbHandOver;
    default: return VerbNone;
    }
}

QuestClientState::QuestInteraction QuestClientState::Interaction() const
{
    // Starts at VerbNone, so the first mark with a real verb always replaces it and the
    // placeholder actor id 0 never takes part in a tie.
    QuestInteraction best;
    for (const auto& [actorId, kind] : MarksByActor) {
        const std::uint8_t verb = VerbOf(kind);
        if (verb == VerbNone || verb < best.Verb)
            continue;
        // The map orders ids as signed; the tie goes to the smaller id read as unsigned.
        if (verb == best.Verb && static_cast<std::uint64_t>(actorId) >= static_cast<std::uint64_t>(best.ActorId))
            continue;
        best = QuestInteraction{actorId, verb};
    }
    return best;
}

std::optional<std::uint8_t> QuestClientState::AcceptPendingOffer()
{
    std::optional<std::uint8_t> id;
    if (PendingOffer)
        id = PendingOffer->QuestId;
    // Taking the id also clears the slot, so a second call before a new offer arrives returns
    // none.
    PendingOffer.reset();
    return id;
}

std::optional<std::uint8_t> QuestClientState::HandInPendingTurnIn()
{
    std::optional<std::uint8_t> id;
    if (PendingTurnIn)
        id = PendingTurnIn->QuestId;
    PendingTurnIn.reset();
    return id;
}

std::string QuestClientState::PromptVerb(std::uint8_t verb)
{
    switch (verb) {
    case VerbAskAboutWork: return "ASK ABOUT WORK";
    case VerbCollect: return "COLLECT THE FLOUR";
    case VerbHandOver: return "HAND OVER THE FLOUR";
    default: return {};
    }
}

std::string QuestClientState::FormatCents(std::int64_t cents)
{
    // The magnitude as unsigned, so the most negative amount has one too.
    const std::uint64_t magnitude =
        cents < 0 ? 0 - static_cast<std::uint64_t>(cents) : static_cast<std::uint64_t>(cents);
    const std::string dollars = std::to_string(magnitude / 100);
    std::string grouped;
    grouped.reserve(dollars.size() + dollars.size() / 3);
    for (std::size_t i = 0; i < dollars.size(); ++i) {
        // A comma goes in wherever a multiple of three digits is left: in 1234567 that is before
        // index 1 (six left) and index 4 (three left), giving 1,234,567.
        if (i > 0 && (dollars.size() - i) % 3 == 0)
            grouped.push_back(',');
        grouped.push_back(dollars[i]);
    }
    // The sign comes from the original amount, as the magnitude has lost it; the cents are padded
    // to two digits, so 1205 reads $12.05.
    return fmt::format("{}${}.{:02}", cents < 0 ? "-" : "", grouped, magnitude % 100);
}

std::string QuestClientState::ItemName(std::uint16_t itemId)
{
    if (itemId == SackOfFlourItem)
        return "Sack of Flour";
    return fmt::format("Item 0x{:X}", itemId);
}

} // namespace Kestrelmoor::Client::Scene
