/*
 * Collects the message classes into one compile-time list and derives their wire ids from it.
 * AllMessageTypes carries no data: an empty TypeList object is passed to a function template,
 * which deduces the classes from its type, as IdsOf does here and BuildTable does in the registry.
 * The registry also checks AllMessageIds while compiling, so a class placed out of id order, or a
 * second one with the same id, stops the build.
 */
#pragma once

#include <array>
#include <cstddef>

#include "protocol/MessageId.hpp"

#include "protocol/Messages/ActorDespawnMsg.hpp"
#include "protocol/Messages/ActorSnapshotMsg.hpp"
#include "protocol/Messages/ChatMsg.hpp"
#include "protocol/Messages/ChunkCheckMsg.hpp"
#include "protocol/Messages/ChunkCorrectionMsg.hpp"
#include "protocol/Messages/ChunkOkMsg.hpp"
#include "protocol/Messages/ContactRideMsg.hpp"
#include "protocol/Messages/CurrencyMsg.hpp"
#include "protocol/Messages/ForceTeleportMsg.hpp"
#include "protocol/Messages/GodGrantMsg.hpp"
#include "protocol/Messages/HelloMsg.hpp"
#include "protocol/Messages/InteractMsg.hpp"
#include "protocol/Messages/InventorySyncMsg.hpp"
#include "protocol/Messages/LandmarkPoisMsg.hpp"
#include "protocol/Messages/LiftRideMsg.hpp"
#include "protocol/Messages/LiftStateMsg.hpp"
#include "protocol/Messages/LogoVisibilityMsg.hpp"
#include "protocol/Messages/MoveIntentMsg.hpp"
#include "protocol/Messages/NpcDetailsMsg.hpp"
#include "protocol/Messages/NpcDetailsRequestMsg.hpp"
#include "protocol/Messages/NpcMotionMsg.hpp"
#include "protocol/Messages/QuestAcceptMsg.hpp"
#include "protocol/Messages/QuestHandInMsg.hpp"
#include "protocol/Messages/QuestOfferMsg.hpp"
#include "protocol/Messages/QuestStateMsg.hpp"
#include "protocol/Messages/QuestTurnInMsg.hpp"
#include "protocol/Messages/QueueStatusMsg.hpp"
#include "protocol/Messages/RejectMsg.hpp"
#include "protocol/Messages/RideStateMsg.hpp"
#include "protocol/Messages/TaxiHailMsg.hpp"
#include "protocol/Messages/TeleportRequestMsg.hpp"
#include "protocol/Messages/TimeChangeMsg.hpp"
#include "protocol/Messages/TransitScheduleMsg.hpp"
#include "protocol/Messages/WelcomeMsg.hpp"
#include "protocol/Messages/WorldEventMsg.hpp"

namespace Kestrelmoor::Protocol {

// A list of types, only to be unpacked by templates.
template <typename... Ts>
struct TypeList {
    // The number of types in the pack, 35 for AllMessageTypes.
    static constexpr std::size_t Size = sizeof...(Ts);
};

// Every message of the wire protocol, in id order. The registry builds its factory slots from
// this list and the tests walk it, so a new message is added here and nowhere else.
using AllMessageTypes =
    TypeList<Messages::HelloMsg, Messages::WelcomeMsg, Messages::RejectMsg, Messages::ChunkCheckMsg,
             Messages::ChunkOkMsg, Messages::ChunkCorrectionMsg, Messages::MoveIntentMsg, Messages::ActorSnapshotMsg,
             Messages::ActorDespawnMsg, Messages::InteractMsg, Messages::WorldEventMsg, Messages::ChatMsg,
             Messages::RideStateMsg, Messages::TeleportRequestMsg, Messages::TransitScheduleMsg, Messages::LiftStateMsg,
             Messages::LiftRideMsg, Messages::TaxiHailMsg, Messages::ContactRideMsg, Messages::NpcMotionMsg,
             Messages::NpcDetailsRequestMsg, Messages::NpcDetailsMsg, Messages::GodGrantMsg, Messages::QueueStatusMsg,
             Messages::TimeChangeMsg, Messages::QuestStateMsg, Messages::InventorySyncMsg, Messages::CurrencyMsg,
             Messages::QuestOfferMsg, Messages::QuestAcceptMsg, Messages::QuestTurnInMsg, Messages::QuestHandInMsg,
             Messages::LogoVisibilityMsg, Messages::LandmarkPoisMsg, Messages::ForceTeleportMsg>;

// The unnamed parameter serves only to deduce Ts; its value is not read. Each type must have a
// constant StaticId, which the Message base supplies or the class declares itself, as
// ChunkCorrectionMsg does.
template <typename... Ts>
constexpr std::array<MessageId, sizeof...(Ts)> IdsOf(TypeList<Ts...>)
{
    // The pack expands in list order, so for AllMessageTypes index 3 holds ChunkCheckMsg's id, 10,
    // and index 8 holds ActorDespawnMsg's, 22. The result is a constant expression, which the
    // registry's static_assert needs.
    return {Ts::StaticId...};
}

// The ids of AllMessageTypes, in the same order.
inline constexpr auto AllMessageIds = IdsOf(AllMessageTypes{});

} // namespace Kestrelmoor::Protocol
