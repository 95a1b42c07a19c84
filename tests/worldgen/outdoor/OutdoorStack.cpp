/*
 * Builds a seed's stack on first request and keeps it for later callers.
 */
#include "worldgen/outdoor/OutdoorStack.hpp"

#include <map>
#include <mutex>

namespace Kestrelmoor::WorldGen::Outdoor {

const OutdoorStack& OutdoorStack::Shared(std::uint64_t seed)
{
    static std::mutex lock;
    static std::map<std::uint64_t, std::unique_ptr<OutdoorStack>> stacks;
    // Held through construction too, so threads racing on a new seed build one stack.
    std::lock_guard guard(lock);
    auto& stack = stacks[seed];
    if (!stack)
        stack = std::make_unique<OutdoorStack>(seed);
    return *stack;
}

} // namespace Kestrelmoor::WorldGen::Outdoor
