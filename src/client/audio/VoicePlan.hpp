#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Kestrelmoor::Client::Audio {

// Which continuous voices may sound when more want to than the budget allows: the nearest by
// distance relative to each one's audible range.
class VoicePlan {
public:
    struct Candidate {
        static constexpr std::string_view TypeName = "Candidate";

        std::uint64_t Key = 0;
        float DistanceVoxels = 0.0f;
        float MaxDistanceVoxels = 0.0f;

        bool operator==(const Candidate&) const = default;
        std::string ToString() const;
    };

    // The keys of at most `budget` candidates that lie inside their range (a NaN distance never
    // does), smallest distance ÷ range first, equal ratios by key.
    static std::vector<std::uint64_t> SelectContinuous(std::span<const Candidate> candidates, int budget);
    // The same into caller-owned lists, so a per-frame caller allocates nothing once warm.
    static void SelectContinuous(std::span<const Candidate> candidates, int budget, std::vector<Candidate>& scratch,
                                 std::vector<std::uint64_t>& keys);
};

} // namespace Kestrelmoor::Client::Audio
