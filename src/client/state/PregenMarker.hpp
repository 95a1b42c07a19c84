#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "client/state/JsonMember.hpp"
#include "client/state/UtcDateTime.hpp"

namespace Kestrelmoor::Client {

// "pregen.json" in a seed's directory: the disc around a spawn that first-start pregeneration
// put into that seed's generation cache, and the generator version it was built with.
struct PregenMarker {
    static constexpr std::string_view TypeName = "PregenMarker";
    static constexpr std::int32_t CurrentGenVersion = 33;

    std::uint64_t Seed = 0;
    std::int64_t CenterX = 0;
    std::int64_t CenterZ = 0;
    std::int32_t RadiusVoxels = 0;
    std::int64_t AnchorX = 0;
    std::int64_t AnchorY = 0;
    std::int64_t AnchorZ = 0;
    UtcDateTime CompletedUtc;
    std::int32_t GenVersion = 0;

    static constexpr auto JsonMembers()
    {
        using M = PregenMarker;
        return std::tuple{JsonMember{"Seed", &M::Seed},
                          JsonMember{"CenterX", &M::CenterX},
                          JsonMember{"CenterZ", &M::CenterZ},
                          JsonMember{"RadiusVoxels", &M::RadiusVoxels},
                          JsonMember{"AnchorX", &M::AnchorX},
                          JsonMember{"AnchorY", &M::AnchorY},
                          JsonMember{"AnchorZ", &M::AnchorZ},
                          JsonMember{"CompletedUtc", &M::CompletedUtc},
                          JsonMember{"GenVersion", &M::GenVersion}};
    }

    static std::filesystem::path PathFor(std::uint64_t seed);
    // The seed's marker when it is valid for that seed (positive radius, same seed, current
    // generator version); none otherwise, also when it cannot be read.
    static std::optional<PregenMarker> TryRead(std::uint64_t seed);
    // Whether the disc of radius `margin` around the column lies inside the marker's disc.
    bool Covers(std::int64_t x, std::int64_t z, std::int32_t margin) const;
    // Removes the seed's whole directory when its marker was written by another generator version;
    // returns whether it did.
    static bool DiscardIfStale(std::uint64_t seed);
    // Writes the marker straight to its path, creating the seed's directory; failures propagate.
    void Write() const;

    std::string ToString() const;
    bool operator==(const PregenMarker&) const = default;
};

} // namespace Kestrelmoor::Client
