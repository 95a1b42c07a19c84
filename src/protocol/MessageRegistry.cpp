#include "protocol/MessageRegistry.hpp"

#include <array>

#include "protocol/MessageTypes.hpp"

namespace Kestrelmoor::Protocol {

namespace {

using Factory = std::unique_ptr<INetMessage> (*)();
using Table = std::array<Factory, 256>;

template <typename... Ts>
Table BuildTable(TypeList<Ts...>)
{
    Table table{};
    ((table[static_cast<std::uint8_t>(Ts::StaticId)] = []() -> std::unique_ptr<INetMessage> {
          return std::make_unique<Ts>();
      }),
     ...);
    return table;
}

// Two messages on one id would leave one of them unreachable.
template <typename... Ts>
constexpr bool IdsAscend(TypeList<Ts...>)
{
    const std::array<int, sizeof...(Ts)> ids{static_cast<int>(Ts::StaticId)...};
    for (std::size_t i = 1; i < ids.size(); ++i)
        if (ids[i - 1] >= ids[i])
            return false;
    return true;
}
static_assert(IdsAscend(AllMessageTypes{}), "the message list is in strictly ascending id order");

const Table& Factories()
{
    static const Table table = BuildTable(AllMessageTypes{});
    return table;
}

} // namespace

std::unique_ptr<INetMessage> MessageRegistry::Create(std::uint8_t id)
{
    const Factory factory = Factories()[id];
    return factory ? factory() : nullptr;
}

} // namespace Kestrelmoor::Protocol
