/*
 * Turns one draw of the generator into an index by walking the weights.
 */
#include "core/Determinism/DeterministicRng.hpp"

namespace Kestrelmoor::Core::Determinism {

std::int32_t DeterministicRng::WeightedPick(std::span<const std::int32_t> weights)
{
    std::int64_t total = 0;
    for (std::int32_t w : weights)
        total += w;
    if (total <= 0)
        return 0;
    auto r = static_cast<std::int64_t>(NextUInt64() % static_cast<std::uint64_t>(total));
    // With weights 2, 3, 5 and r = 4, the subtractions leave 2, then -1, so index 1 is picked.
    for (std::size_t i = 0; i < weights.size(); ++i) {
        r -= weights[i];
        if (r < 0)
            return static_cast<std::int32_t>(i);
    }
    return static_cast<std::int32_t>(weights.size() - 1);
}

} // namespace Kestrelmoor::Core::Determinism
