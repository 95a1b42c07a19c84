#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/Messages/CurrencyMsg.hpp"
#include "protocol/Messages/InventorySyncMsg.hpp"
#include "protocol/Messages/QuestMarkKind.hpp"
#include "protocol/Messages/QuestOfferMsg.hpp"
#include "protocol/Messages/QuestStateMsg.hpp"
#include "protocol/Messages/QuestTurnInMsg.hpp"

namespace Kestrelmoor::Client::Scene {

// The mark kinds are the wire's: one definition serves the messages and the views.
using QuestMarkKind = Protocol::Messages::QuestMarkKind;

// The client's mirror of the player's quest as the server reports it: the current quest with its
// checklist, target and actor marks, the offer or hand-in waiting for an answer, the inventory and
// the money balance. The server runs the quests; this only files what it is told and answers the
// HUD, the quest log and the dialogs. The client knows at most one quest, the one of the last
// quest-state message. Main thread only.
class QuestClientState {
public:
    using Objective = Protocol::Messages::QuestStateMsg::Objective;
    using Mark = Protocol::Messages::QuestStateMsg::Mark;
    using InventoryEntry = Protocol::Messages::InventorySyncMsg::Entry;

    // One line of the tracker's checklist.
    struct ChecklistRow {
        std::string Text;
        bool Done = false;
        bool Mandatory = false;
        bool Focused = false;

        std::string ToString() const;
        friend bool operator==(const ChecklistRow&, const ChecklistRow&) = default;
    };

    // A known quest as the log lists it.
    struct QuestSummary {
        std::uint8_t QuestId = 0;
        std::string Title;
        std::string Giver;
        std::int32_t Done = 0;
        std::int32_t Total = 0;
        bool Completed = false;

        std::string ToString() const;
        friend bool operator==(const QuestSummary&, const QuestSummary&) = default;
    };

    // The actor the player can act on for the quest and what to do there; (0, 0) for none.
    struct QuestInteraction {
        std::int64_t ActorId = 0;
        std::uint8_t Verb = 0;

        std::string ToString() const;
        friend bool operator==(const QuestInteraction&, const QuestInteraction&) = default;
    };

    // Verbs of `Interaction` and `PromptVerb`.
    static constexpr std::uint8_t VerbNone = 0;
    static constexpr std::uint8_t VerbAskAboutWork = 1;
    static constexpr std::uint8_t VerbCollect = 2;
    static constexpr std::uint8_t VerbHandOver = 3;

    // The item with a name of its own; every other item is named by its id.
    static constexpr std::uint16_t SackOfFlourItem = 0x9001;
    // The log's title of a quest whose state carried none.
    static constexpr const char* UntitledQuest = "Tutorial: First Errand";

    std::uint8_t QuestId = 0;
    std::string Title;
    bool Completed = false;
    // The quest-state message's second flag, kept as received.
    bool StateFlag = false;
    std::uint8_t FocusIndex = 255;
    std::vector<Objective> Objectives;
    // Where the quest's current step leads (world voxels); X and Z both 0 means no target.
    std::int64_t TargetX = 0;
    std::int64_t TargetY = 0;
    std::int64_t TargetZ = 0;
    std::map<std::int64_t, QuestMarkKind> MarksByActor;
    std::vector<Mark> Marks;
    // The giver named by the last offer or turn-in that named one.
    std::string Giver;
    std::optional<Protocol::Messages::QuestOfferMsg> PendingOffer;
    std::optional<Protocol::Messages::QuestTurnInMsg> PendingTurnIn;
    std::vector<InventoryEntry> Inventory;
    // Counts inventory replacements, so views built from the inventory can tell they are stale.
    std::uint64_t InventoryVersion = 0;
    std::int64_t BalanceCents = 0;
    bool HasBalance = false;
    // Set when the quest turns complete; the shell reads and clears it.
    bool JustCompleted = false;

    // Replaces the quest with the message's and returns the new quest id. A message with a quest
    // drops the pending offer; a complete one drops the pending turn-in.
    std::uint8_t ApplyQuest(const Protocol::Messages::QuestStateMsg& message);
    void ApplyOffer(const Protocol::Messages::QuestOfferMsg& message);
    void ApplyTurnIn(const Protocol::Messages::QuestTurnInMsg& message);
    void ApplyInventory(const Protocol::Messages::InventorySyncMsg& message);
    void ApplyCurrency(const Protocol::Messages::CurrencyMsg& message);

    // A quest is known and not complete.
    bool Active() const { return QuestId != 0 && !Completed; }
    // No quest is known and some actor is marked as offering one.
    bool AvailableToAccept() const;
    std::int32_t DoneCount() const;
    std::vector<ChecklistRow> ChecklistRows() const;
    std::vector<std::uint8_t> KnownQuestIds() const;
    std::vector<QuestSummary> KnownQuests() const;
    // The marked actor with the strongest verb (ties: the smaller id as unsigned 64-bit).
    QuestInteraction Interaction() const;

    // The pending offer's (or turn-in's) quest id, none without one; the pending message is
    // cleared either way. The shell sends the answer with the id.
    std::optional<std::uint8_t> AcceptPendingOffer();
    std::optional<std::uint8_t> HandInPendingTurnIn();

    // The prompt of a verb: "ASK ABOUT WORK", "COLLECT THE FLOUR", "HAND OVER THE FLOUR", else "".
    static std::string PromptVerb(std::uint8_t verb);
    // "$1,234.56" for 123456 cents, "-$0.05" for -5; the smallest amount keeps its whole magnitude.
    static std::string FormatCents(std::int64_t cents);
    // "Sack of Flour" for its item, else "Item 0x" and the id in upper-case hexadecimal.
    static std::string ItemName(std::uint16_t itemId);
    // The verb a mark kind asks for (0 for kinds that ask nothing).
    static std::uint8_t VerbOf(QuestMarkKind kind);
};

} // namespace Kestrelmoor::Client::Scene
