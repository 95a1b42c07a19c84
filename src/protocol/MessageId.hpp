/*
 * Numbers the message types; the byte picks the factory in MessageRegistry and the delivery in
 * Channels. There 10 to 12 go unordered, 20 and 21 sequenced, and 1 to 3, 22 and 30 to 55 reliable
 * and ordered, while a value such as 56 throws.
 */
#pragma once

#include <cstdint>

namespace Kestrelmoor::Protocol {

// The one-byte wire id that starts every payload.
enum class MessageId : std::uint8_t {
    Hello = 1,
    Welcome = 2,
    Reject = 3,
    ChunkCheck = 10,
    ChunkOk = 11,
    ChunkCorrection = 12,
    MoveIntent = 20,
    ActorSnapshot = 21,
    ActorDespawn = 22,
    Interact = 30,
    WorldEvent = 31,
    Chat = 32,
    RideState = 33,
    TeleportRequest = 34,
    TransitSchedule = 35,
    LiftState = 36,
    LiftRide = 37,
    TaxiHail = 38,
    ContactRide = 39,
    NpcMotion = 40,
    NpcDetailsRequest = 41,
    NpcDetails = 42,
    GodGrant = 43,
    QueueStatus = 44,
    TimeChange = 45,
    QuestState = 46,
    InventorySync = 47,
    Currency = 48,
    QuestOffer = 49,
    QuestAccept = 50,
    QuestTurnIn = 51,
    QuestHandIn = 52,
    LogoVisibility = 53,
    LandmarkPois = 54,
    ForceTeleport = 55,
};

} // namespace Kestrelmoor::Protocol
