#include "protocol/MessageRegistry.hpp"

#include <array>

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

namespace {

using Factory = std::unique_ptr<INetMessage> (*)();
using Table = std::array<Factory, 256>;

template <typename... Ts>
Table BuildTable()
{
    Table table{};
    ((table[static_cast<std::uint8_t>(Ts::StaticId)] = []() -> std::unique_ptr<INetMessage> {
          return std::make_unique<Ts>();
      }),
     ...);
    return table;
}

const Table& Factories()
{
    using namespace Messages;
    static const Table table =
        BuildTable<HelloMsg, WelcomeMsg, RejectMsg, ChunkCheckMsg, ChunkOkMsg, ChunkCorrectionMsg, MoveIntentMsg,
                   ActorSnapshotMsg, ActorDespawnMsg, InteractMsg, WorldEventMsg, ChatMsg, RideStateMsg,
                   TeleportRequestMsg, TransitScheduleMsg, LiftStateMsg, LiftRideMsg, TaxiHailMsg, ContactRideMsg,
                   NpcMotionMsg, NpcDetailsRequestMsg, NpcDetailsMsg, GodGrantMsg, QueueStatusMsg, TimeChangeMsg,
                   QuestStateMsg, InventorySyncMsg, CurrencyMsg, QuestOfferMsg, QuestAcceptMsg, QuestTurnInMsg,
                   QuestHandInMsg, LogoVisibilityMsg, LandmarkPoisMsg, ForceTeleportMsg>();
    return table;
}

} // namespace

std::unique_ptr<INetMessage> MessageRegistry::Create(std::uint8_t id)
{
    const Factory factory = Factories()[id];
    return factory ? factory() : nullptr;
}

} // namespace Kestrelmoor::Protocol
