/*
 * Chooses the voices to sound by dropping candidates outside their range, sorting the rest by
 * relative distance and keeping as many keys as the budget allows.
 */
#include "client/audio/VoicePlan.hpp"

#include <algorithm>

#include "core/RecordText.hpp"

namespace Kestrelmoor::Client::Audio {

std::string VoicePlan::Candidate::ToString() const
{
    return Core::RecordText(TypeName)
        .Field("Key", Key)
        .Field("DistanceVoxels", DistanceVoxels)
        .Field("MaxDistanceVoxels", MaxDistanceVoxels)
        .Str();
}

std::vector<std::uint64_t> VoicePlan::SelectContinuous(std::span<const Candidate> candidates, int budget)
{
    std::vector<Candidate> scratch;
    std::vector<std::uint64_t> keys;
    SelectContinuous(candidates, budget, scratch, keys);
    return keys;
}

void VoicePlan::SelectContinuous(std::span<const Candidate> candidates, int budget, std::vector<Candidate>& scratch,
                                 std::vector<std::uint64_t>& keys)
{
    scratch.clear();
    keys.clear();
    // Requiring a positive range also keeps the division in the sort away from zero.
    for (const Candidate& c : candidates)
        if (c.MaxDistanceVoxels > 0.0f && c.MaxDistanceVoxels > c.DistanceVoxels)
            scratch.push_back(c);
    // A candidate at 130 of 520 voxels (0.25) goes before one at 48 of 96 (0.5), though it is
    // farther away. The key settles ties because std::sort does not keep the input order of
    // equals.
    std::sort(scratch.begin(), scratch.end(), [](const Candidate& a, const Candidate& b) {
        const float ra = a.DistanceVoxels / a.MaxDistanceVoxels;
        const float rb = b.DistanceVoxels / b.MaxDistanceVoxels;
        if (ra != rb)
            return ra < rb;
        return a.Key < b.Key;
    });
    // A negative budget becomes 0 before the cast, which would otherwise turn -1 into a huge
    // count.
    const std::size_t count = std::min(scratch.size(), static_cast<std::size_t>(std::max(budget, 0)));
    for (std::size_t i = 0; i < count; ++i)
        keys.push_back(scratch[i].Key);
}

} // namespace Kestrelmoor::Client::Audio
