/*
 * Turns a wire id into a new message object through a table of factory functions, one slot per
 * byte value, filled from the compile-time list of message types.
 */
#include "protocol/MessageRegistry.hpp"

#include <algorithm>
#include <array>
#include <functional>

#include "protocol/MessageTypes.hpp"

namespace Kestrelmoor::Protocol {

namespace {

using Factory = std::unique_ptr<INetMessage> (*)();
using Table = std::array<Factory, 256>;

template <typename... Ts>
Table BuildTable(TypeList<Ts...>)
{
    // The braces set all slots to null, which Create takes as no message type.
    Table table{};
    ((table[static_cast<std::uint8_t>(Ts::StaticId)] = []() -> std::unique_ptr<INetMessage> {
         return std::make_unique<Ts>();
     }),
     ...);
    return table;
}

// Two messages on one id would leave one of them unreachable.
static_assert(std::adjacent_find(AllMessageIds.begin(), AllMessageIds.end(), std::greater_equal<>{}) ==
                  AllMessageIds.end(),
              "the message list is in strictly ascending id order");

const Table& Factories()
{
    static const Table table = BuildTable(AllMessageTypes{});
    return table;
}

} // namespace

std::unique_ptr<INetMessage> MessageRegistry::Create(std::uint8_t id)
{
    // An 8-bit id is at most 255, so it needs no range check.
    const Factory factory = Factories()[id];
    return factory ? factory() : nullptr;
}

} // namespace Kestrelmoor::Protocol
